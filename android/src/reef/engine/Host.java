package reef.engine;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;

/**
 * What the desktop host offers the Java side: the engine log, the device's data
 * directory and package, the process and the main-thread queue. The natives are
 * registered by the engine when it starts the VM; any thread may call them.
 */
public final class Host {
    private Host() {}

    public static void logInfo(String text) { log(false, utf8(text)); }
    public static void logError(String text) { log(true, utf8(text)); }

    /** Empty when the host has no data directory. */
    public static String dataDir() { return text(dataDirUtf8()); }
    public static String packageName() { return text(packageNameUtf8()); }

    /** Sends SIGKILL; only this process may be ended. */
    public static void killProcess(int pid) {
        if (pid != (int) ProcessHandle.current().pid()) {
            logError("android.os.Process.killProcess(" + pid + "): not this app's process, ignored");
            return;
        }
        killSelf();
    }

    /** Starts the host again, with the arguments it was started with, after delayMillis. */
    public static void relaunchAfter(long delayMillis) { relaunch(Math.max(0, delayMillis)); }

    public static void requestQuit() { quit(); }

    /** Posted to the main thread; the engine tells its components at the next frame. */
    public static void focusChanged(boolean focused) { focus(focused); }

    /** The app loses focus now and regains it a frame later. */
    public static void leaveAndReturn() { leave(); }

    public static void sendMessage(String objectName, String operation, String message) {
        message(utf8(objectName), utf8(operation), utf8(message));
    }

    /** Appends one line to a file of the data directory; false without one or on failure. */
    public static boolean appendLine(String fileName, String line) {
        String dir = dataDir();
        if (dir.isEmpty())
            return false;
        try {
            Files.write(Path.of(dir, fileName), (line + "\n").getBytes(StandardCharsets.UTF_8),
                StandardOpenOption.CREATE, StandardOpenOption.APPEND);
            return true;
        } catch (IOException e) {
            logError("cannot append to " + fileName + ": " + e.getMessage());
            return false;
        }
    }

    private static byte[] utf8(String s) { return s == null ? null : s.getBytes(StandardCharsets.UTF_8); }
    private static String text(byte[] b) { return b == null ? "" : new String(b, StandardCharsets.UTF_8); }

    private static native void log(boolean error, byte[] text);
    private static native byte[] dataDirUtf8();
    private static native byte[] packageNameUtf8();
    private static native void killSelf();
    private static native void relaunch(long delayMillis);
    private static native void quit();
    private static native void focus(boolean focused);
    private static native void leave();
    private static native void message(byte[] objectName, byte[] operation, byte[] message);
}
