package android.content;

import android.os.Parcelable;
import java.util.LinkedHashMap;
import java.util.Map;

/** Desktop stand-in: an action, a target package, a type, flags and extras. */
public class Intent implements Parcelable {
    public static final String ACTION_MAIN = "android.intent.action.MAIN";
    public static final String ACTION_SEND = "android.intent.action.SEND";
    public static final String ACTION_CHOOSER = "android.intent.action.CHOOSER";
    public static final String CATEGORY_LAUNCHER = "android.intent.category.LAUNCHER";
    public static final String EXTRA_STREAM = "android.intent.extra.STREAM";
    public static final String EXTRA_TEXT = "android.intent.extra.TEXT";
    public static final String EXTRA_INTENT = "android.intent.extra.INTENT";
    public static final String EXTRA_TITLE = "android.intent.extra.TITLE";
    public static final int FLAG_ACTIVITY_CLEAR_TASK = 0x00008000;
    public static final int FLAG_ACTIVITY_CLEAR_TOP = 0x04000000;
    public static final int FLAG_ACTIVITY_NEW_TASK = 0x10000000;

    private String action;
    private String pkg;
    private String type;
    private int flags;
    private final Map<String, Object> extras = new LinkedHashMap<>();

    public Intent() {}

    public Intent(String action) { this.action = action; }

    public Intent(Intent other) {
        action = other.action;
        pkg = other.pkg;
        type = other.type;
        flags = other.flags;
        extras.putAll(other.extras);
    }

    public Intent setAction(String action) { this.action = action; return this; }
    public String getAction() { return action; }
    public Intent setPackage(String packageName) { pkg = packageName; return this; }
    public String getPackage() { return pkg; }
    public Intent setType(String type) { this.type = type; return this; }
    public String getType() { return type; }
    public Intent setFlags(int flags) { this.flags = flags; return this; }
    public Intent addFlags(int flags) { this.flags |= flags; return this; }
    public int getFlags() { return flags; }

    public Intent putExtra(String name, String value) { extras.put(name, value); return this; }
    public Intent putExtra(String name, CharSequence value) { extras.put(name, value); return this; }
    public Intent putExtra(String name, Parcelable value) { extras.put(name, value); return this; }
    public Intent putExtra(String name, int value) { extras.put(name, value); return this; }
    public Intent putExtra(String name, long value) { extras.put(name, value); return this; }
    public Intent putExtra(String name, boolean value) { extras.put(name, value); return this; }

    public boolean hasExtra(String name) { return extras.containsKey(name); }

    public String getStringExtra(String name) {
        Object v = extras.get(name);
        return v == null ? null : v.toString();
    }

    public Object getParcelableExtra(String name) {
        Object v = extras.get(name);
        return v instanceof Parcelable ? v : null;
    }

    public static Intent createChooser(Intent target, CharSequence title) {
        Intent chooser = new Intent(ACTION_CHOOSER);
        chooser.putExtra(EXTRA_INTENT, target);
        if (title != null)
            chooser.putExtra(EXTRA_TITLE, title);
        return chooser;
    }

    @Override
    public String toString() {
        StringBuilder b = new StringBuilder("Intent {");
        if (action != null) b.append(" act=").append(action);
        if (pkg != null) b.append(" pkg=").append(pkg);
        if (type != null) b.append(" typ=").append(type);
        if (flags != 0) b.append(" flg=0x").append(Integer.toHexString(flags));
        if (!extras.isEmpty()) b.append(" extras=").append(extras);
        return b.append(" }").toString();
    }
}
