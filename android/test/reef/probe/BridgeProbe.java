package reef.probe;

import reef.engine.ReefPlayer;

/** Calls of every argument and result kind for the engine's bridge tests. */
public class BridgeProbe {
    public static String label = "probe";
    public static BridgeProbe shared = new BridgeProbe("shared", 7);
    public static BridgeProbe none = null;
    public static int notAnObject = 3;

    private static String remembered = "";

    private final String name;
    private int count;

    public BridgeProbe(String name, int count) {
        this.name = name;
        this.count = count;
    }

    public BridgeProbe() { this("default", 0); }

    public String getName() { return name; }
    public int add(int delta) { return count += delta; }
    public BridgeProbe copyNamed(String newName) { return new BridgeProbe(newName, count); }

    // Which overload the bridge picks tells which kind arrived.
    public static String pick(int v) { return "int " + v; }
    public static String pick(long v) { return "long " + v; }
    public static String pick(float v) { return "float " + v; }
    public static String pick(double v) { return "double " + v; }
    public static String pick(boolean v) { return "boolean " + v; }
    public static String pick(String v) { return "String " + v; }
    public static String pick(String[] v) { return "String[] " + String.join("|", v); }
    public static String pick(BridgeProbe v) { return "BridgeProbe " + (v == null ? "null" : v.name); }

    public static long widen(long a, double b) { return a + (long) b; }
    public static boolean isNull(Object o) { return o == null; }
    public static String echo(String s) { return s; }
    public static int utf16Length(String s) { return s.length(); }
    public static String nothing() { return null; }
    public static BridgeProbe noProbe() { return null; }
    public static void remember(String s) { remembered = s; }
    public static String remembered() { return remembered; }

    public static void fail(String message) { throw new IllegalStateException(message); }

    /** Sends from a Java thread of its own and waits for that thread to end. */
    public static void sendFromThread(String object, String operation, String arg) throws InterruptedException {
        Thread t = new Thread(() -> ReefPlayer.sendMessage(object, operation, arg), "probe-sender");
        t.start();
        t.join();
    }
}
