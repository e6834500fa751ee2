package reef.plugins;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.Executors;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import reef.engine.Host;
import reef.engine.ReefPlayer;

/**
 * The common half of the store plugin stand-ins. A plugin method records its
 * call and asks its script what to do: answer later (on the answer thread,
 * after the rule's delay, through the player class's message mechanism, as a
 * real plugin answers from its SDK's threads), answer nothing, or throw.
 *
 * The script is the plugin's default rules, except for methods that the file
 * "store_plugins.txt" of the data directory gives rules for. One rule a line,
 * "#" starts a comment:
 *
 *     PLUGIN METHOD DELAY_MS ANSWER
 *
 * PLUGIN is the plugin's class name, its last part (hwpay, oppopay, fbplus,
 * googlepayplus) or "*". ANSWER is the rest of the line: the callback text
 * ("event=payload"; "{0}", "{1}" … become the call's arguments), "-" for no
 * answer, or "throw TEXT" to make the method throw IllegalStateException.
 * Several rules for one method answer in order. For a method that returns a
 * value (hwpay's f_test1) the answer is the returned text. The file is read at
 * every call, so it can be changed while the game runs.
 */
public abstract class ScriptedPlugin {
    public static final String SCRIPT_FILE = "store_plugins.txt";
    /** The default rules' delay: short, as an SDK answers from its own threads. */
    protected static final long DEFAULT_DELAY_MS = 40;

    private static final ScheduledExecutorService answers = Executors.newSingleThreadScheduledExecutor(r -> {
        Thread t = new Thread(r, "store-plugin-answers");
        t.setDaemon(true);
        return t;
    });
    private static final Map<String, AtomicInteger> instances = new ConcurrentHashMap<>();
    private static final AtomicInteger pending = new AtomicInteger();

    /** One rule: what a method answers, and when. */
    protected record Rule(String method, long delayMillis, String answer) {}

    private final String name;
    private final String receiver;
    private final int instance;
    private final List<Rule> defaults;

    /** receiver: the scene object the answers are addressed to. */
    protected ScriptedPlugin(String name, String receiver, List<Rule> defaults) {
        this.name = name;
        this.receiver = receiver;
        this.instance = instances.computeIfAbsent(name, k -> new AtomicInteger()).incrementAndGet();
        this.defaults = defaults;
        record("new", new Object[0]);
    }

    /** Answers scheduled and not yet handed to the engine (tests wait for 0). */
    public static int pendingAnswers() { return pending.get(); }

    protected static Rule rule(String method, long delayMillis, String answer) {
        return new Rule(method, delayMillis, answer);
    }

    /** Records the call and schedules its scripted answers. */
    protected final void handle(String method, Object... args) { respond(method, args, false); }

    /** For a method that returns its answer instead of sending it; null without one. */
    protected final String handleReturning(String method, Object... args) {
        List<String> texts = respond(method, args, true);
        return texts.isEmpty() ? null : texts.get(0);
    }

    /**
     * Records the call and answers it with text instead of its rules (the
     * plugin's own checks failed), after the delay of its first rule.
     */
    protected final void handleRefused(String method, String text, Object... args) {
        record(method, args);
        List<Rule> rs = rules(method);
        schedule(text, rs.isEmpty() ? DEFAULT_DELAY_MS : rs.get(0).delayMillis());
    }

    private void record(String method, Object[] args) {
        String line = name + "#" + instance + " " + method + (method.equals("new") ? "" : describe(args));
        PluginCalls.record(line);
        Host.logInfo("store plugin: " + line);
    }

    private List<String> respond(String method, Object[] args, boolean returning) {
        record(method, args);
        List<String> returned = new ArrayList<>();
        for (Rule r : rules(method)) {
            String answer = r.answer();
            if (answer.equals("-"))
                continue;
            if (answer.equals("throw") || answer.startsWith("throw "))
                throw new IllegalStateException(answer.substring(Math.min(6, answer.length())));
            String text = substitute(answer, args);
            if (returning)
                returned.add(text);
            else
                schedule(text, r.delayMillis());
        }
        return returned;
    }

    private void schedule(String text, long delayMillis) {
        pending.incrementAndGet();
        answers.schedule(() -> {
            try {
                Host.logInfo("store plugin: " + name + "#" + instance + " answers " + receiver + ": " + text);
                ReefPlayer.sendMessage(receiver, "f_callback", text);
            } finally {
                pending.decrementAndGet();
            }
        }, delayMillis, TimeUnit.MILLISECONDS);
    }

    private List<Rule> rules(String method) {
        List<Rule> fromFile = fileRules(method);
        if (!fromFile.isEmpty())
            return fromFile;
        List<Rule> out = new ArrayList<>();
        for (Rule r : defaults)
            if (r.method().equals(method))
                out.add(r);
        return out;
    }

    private List<Rule> fileRules(String method) {
        List<Rule> out = new ArrayList<>();
        String dir = Host.dataDir();
        if (dir.isEmpty())
            return out;
        List<String> lines;
        try {
            lines = Files.readAllLines(Path.of(dir, SCRIPT_FILE), StandardCharsets.UTF_8);
        } catch (NoSuchFileException e) {
            return out;
        } catch (IOException e) {
            Host.logError("store plugin: cannot read " + SCRIPT_FILE + ": " + e.getMessage());
            return out;
        }
        int number = 0;
        for (String raw : lines) {
            ++number;
            String l = raw.strip();
            if (l.isEmpty() || l.startsWith("#"))
                continue;
            String[] f = l.split("\\s+", 4);
            if (f.length < 4) {
                Host.logError("store plugin: " + SCRIPT_FILE + " line " + number
                    + ": want PLUGIN METHOD DELAY_MS ANSWER, got \"" + l + "\"");
                continue;
            }
            if (!matches(f[0]) || !f[1].equals(method))
                continue;
            long delay;
            try {
                delay = Long.parseLong(f[2]);
            } catch (NumberFormatException e) {
                delay = -1;
            }
            if (delay < 0 || delay > 60_000) {
                Host.logError("store plugin: " + SCRIPT_FILE + " line " + number + ": delay \"" + f[2]
                    + "\" is not 0..60000 ms");
                continue;
            }
            out.add(new Rule(method, delay, f[3]));
        }
        return out;
    }

    private boolean matches(String plugin) {
        return plugin.equals("*") || plugin.equals(name) || plugin.equals(getClass().getName());
    }

    private static String substitute(String answer, Object[] args) {
        String out = answer;
        for (int i = 0; i < args.length; ++i)
            out = out.replace("{" + i + "}", String.valueOf(args[i]));
        return out;
    }

    private static String describe(Object[] args) {
        StringBuilder b = new StringBuilder("(");
        for (int i = 0; i < args.length; ++i) {
            if (i > 0)
                b.append(", ");
            Object a = args[i];
            if (a == null)
                b.append("null");
            else if (a instanceof String s)
                b.append('"').append(s).append('"');
            else if (a instanceof Integer n)
                b.append(n);
            else
                b.append(a.getClass().getSimpleName());
        }
        return b.append(')').toString();
    }
}
