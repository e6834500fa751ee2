package reef.plugins;

import java.util.ArrayList;
import java.util.List;

/**
 * Every instance the store plugin stand-ins make and every call they receive,
 * in arrival order, one line each: "<plugin>#<instance> new" and
 * "<plugin>#<instance> <method>(<arguments>)", texts quoted, an int bare,
 * an object by its class's simple name. Tests take the lines; the engine log
 * gets each one too. Any thread.
 */
public final class PluginCalls {
    private PluginCalls() {}

    private static final List<String> calls = new ArrayList<>();

    static synchronized void record(String line) { calls.add(line); }

    /** The lines recorded since the last take, joined by "\n"; clears them. */
    public static synchronized String take() {
        String all = String.join("\n", calls);
        calls.clear();
        return all;
    }
}
