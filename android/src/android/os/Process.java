package android.os;

import reef.engine.Host;

/** Desktop stand-in: the app's own process is the host process. */
public class Process {
    public static int myPid() {
        return (int) ProcessHandle.current().pid();
    }

    public static void killProcess(int pid) {
        Host.logInfo("android.os.Process.killProcess(" + pid + ")");
        Host.killProcess(pid);
    }
}
