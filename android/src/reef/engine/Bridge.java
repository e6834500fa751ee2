package reef.engine;

import java.lang.reflect.Constructor;
import java.lang.reflect.Executable;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.concurrent.ConcurrentHashMap;

/**
 * The reflection half of the engine's Java bridge. The engine passes boxed
 * arguments (Integer, Long, Float, Double, Boolean, String, String[], any object
 * or null) and a method name; this class picks the overload a Java caller with
 * those argument types would get and invokes it. Exceptions thrown by the
 * target reach the engine unwrapped. Callable from any attached thread.
 */
public final class Bridge {
    private Bridge() {}

    public static Class<?> findClass(byte[] name) throws ClassNotFoundException {
        return Class.forName(text(name), true, ClassLoader.getSystemClassLoader());
    }

    public static Object construct(Class<?> cls, Object[] args) throws Throwable {
        Constructor<?> best = (Constructor<?>) CONSTRUCTORS.get(cls).pick(args);
        if (best == null)
            throw new NoSuchMethodException(cls.getName() + ".<init>" + describe(args));
        try {
            return best.newInstance(args);
        } catch (InvocationTargetException e) {
            throw e.getCause();
        }
    }

    /**
     * Overloads of one name (or a class's constructors), made accessible, with
     * their parameter types: getMethods() and getParameterTypes() copy on every
     * call, which cost more than the call itself.
     */
    private static final class Candidates {
        final Executable[] all;
        final Class<?>[][] params;

        Candidates(Executable[] all) {
            this.all = all;
            this.params = new Class<?>[all.length][];
            for (int i = 0; i < all.length; ++i) {
                all[i].trySetAccessible();
                params[i] = all[i].getParameterTypes();
            }
        }

        Candidates statics() {
            int n = 0;
            Executable[] kept = new Executable[all.length];
            for (Executable e : all) {
                if (Modifier.isStatic(e.getModifiers()))
                    kept[n++] = e;
            }
            return new Candidates(Arrays.copyOf(kept, n));
        }

        Executable pick(Object[] args) {
            Executable best = null;
            int bestCost = NO_MATCH;
            for (int k = 0; k < all.length; ++k) {
                Class<?>[] p = params[k];
                if (p.length != args.length)
                    continue;
                int cost = 0;
                for (int i = 0; i < p.length && cost != NO_MATCH; ++i) {
                    int c = cost(p[i], args[i]);
                    cost = c == NO_MATCH ? NO_MATCH : cost + c;
                }
                if (cost < bestCost) {
                    best = all[k];
                    bestCost = cost;
                }
            }
            return best;
        }
    }

    private static final ClassValue<Candidates> CONSTRUCTORS = new ClassValue<>() {
        @Override
        protected Candidates computeValue(Class<?> type) {
            return new Candidates(type.getConstructors());
        }
    };

    /** The public methods of one name: all of them, and the static ones alone. */
    private static final class Named {
        final Candidates any;
        final Candidates statics;

        Named(Candidates any) {
            this.any = any;
            this.statics = any.statics();
        }
    }

    private static final ClassValue<ConcurrentHashMap<String, Named>> METHODS = new ClassValue<>() {
        @Override
        protected ConcurrentHashMap<String, Named> computeValue(Class<?> type) {
            return new ConcurrentHashMap<>();
        }
    };

    private static Named named(Class<?> cls, String method) {
        return METHODS.get(cls).computeIfAbsent(method, name -> {
            Method[] all = cls.getMethods();
            int n = 0;
            for (Method m : all) {
                if (m.getName().equals(name))
                    all[n++] = m;
            }
            return new Named(new Candidates(Arrays.copyOf(all, n)));
        });
    }

    /** target == null asks for a static method of cls. */
    public static Object invoke(Class<?> cls, Object target, byte[] name, Object[] args) throws Throwable {
        String method = text(name);
        Named named = named(cls, method);
        Method best = (Method) (target == null ? named.statics : named.any).pick(args);
        if (best == null)
            throw new NoSuchMethodException(cls.getName() + "." + method + describe(args)
                + (target == null ? " (static)" : ""));
        try {
            return best.invoke(Modifier.isStatic(best.getModifiers()) ? null : target, args);
        } catch (InvocationTargetException e) {
            throw e.getCause();
        }
    }

    public static Object getStatic(Class<?> cls, byte[] name) throws Throwable {
        Field f = cls.getField(text(name));
        if (!Modifier.isStatic(f.getModifiers()))
            throw new NoSuchFieldException(cls.getName() + "." + f.getName() + " is not static");
        return f.get(null);
    }

    // Result conversions: a wrong kind or a null where a value is needed throws,
    // which the engine turns into its own error.
    public static int toInt(Object o) { return ((Number) o).intValue(); }
    public static long toLong(Object o) { return ((Number) o).longValue(); }
    public static float toFloat(Object o) { return ((Number) o).floatValue(); }
    public static double toDouble(Object o) { return ((Number) o).doubleValue(); }
    public static boolean toBool(Object o) { return (Boolean) o; }
    /** null stays null; the engine tells absent from empty. */
    public static byte[] toUtf8(Object o) { return o == null ? null : ((String) o).getBytes(StandardCharsets.UTF_8); }

    // The engine speaks UTF-8; JNI's own string calls use modified UTF-8, which
    // differs for characters outside the BMP and for NUL.
    public static String text(byte[] utf8) { return utf8 == null ? null : new String(utf8, StandardCharsets.UTF_8); }

    public static String[] texts(Object[] utf8) {
        String[] out = new String[utf8.length];
        for (int i = 0; i < utf8.length; ++i)
            out[i] = text((byte[]) utf8[i]);
        return out;
    }

    public static String className(Throwable t) { return t.getClass().getName(); }

    public static byte[] message(Throwable t) {
        String m = t.getMessage();
        return (m == null ? "" : m).getBytes(StandardCharsets.UTF_8);
    }

    private static final int NO_MATCH = Integer.MAX_VALUE;

    // 0 = exact, small = widening or a supertype, NO_MATCH = not callable.
    private static int cost(Class<?> param, Object arg) {
        if (param.isPrimitive()) {
            if (arg == null)
                return NO_MATCH;
            int from = rank(arg.getClass());
            int to = rank(param);
            if (from < 0 || to < 0)
                return param == boolean.class && arg instanceof Boolean ? 0 : NO_MATCH;
            return to >= from ? to - from : NO_MATCH;
        }
        if (arg == null)
            return 1;
        if (!param.isInstance(arg))
            return NO_MATCH;
        if (param == arg.getClass())
            return 0;
        int depth = 1;
        for (Class<?> c = arg.getClass().getSuperclass(); c != null && !c.equals(param); c = c.getSuperclass())
            ++depth;
        return param == Object.class ? 10 + depth : depth;
    }

    // Widening order of the numeric kinds the engine passes.
    private static int rank(Class<?> c) {
        if (c == int.class || c == Integer.class) return 0;
        if (c == long.class || c == Long.class) return 1;
        if (c == float.class || c == Float.class) return 2;
        if (c == double.class || c == Double.class) return 3;
        return -1;
    }

    private static String describe(Object[] args) {
        StringBuilder b = new StringBuilder("(");
        for (int i = 0; i < args.length; ++i) {
            if (i > 0)
                b.append(", ");
            b.append(args[i] == null ? "null" : args[i].getClass().getSimpleName());
        }
        return b.append(')').toString();
    }
}
