package android.content;

import android.content.pm.PackageManager;

/** Desktop stand-in of the app's context: the part the client calls. */
public abstract class Context {
    public static final String ALARM_SERVICE = "alarm";

    public abstract PackageManager getPackageManager();
    public abstract Object getSystemService(String name);
    public abstract void startActivity(Intent intent);
    public abstract String getPackageName();
}
