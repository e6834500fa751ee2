package android.app;

import android.content.Context;
import android.content.Intent;
import android.content.pm.PackageManager;
import reef.engine.Host;

/**
 * Desktop stand-in of the client's one activity. Starting another app records
 * it in "opened_apps.txt" of the data directory (one line per start) and in the
 * engine log; a share chooser is recorded likewise and the app loses focus and
 * regains it a frame later, as when the user comes back from the chooser.
 */
public class Activity extends Context {
    public static final String OPENED_APPS_FILE = "opened_apps.txt";

    private final PackageManager packageManager = new PackageManager();
    private final AlarmManager alarmManager = new AlarmManager(this);

    @Override
    public PackageManager getPackageManager() { return packageManager; }

    @Override
    public String getPackageName() { return Host.packageName(); }

    @Override
    public Object getSystemService(String name) {
        if (ALARM_SERVICE.equals(name))
            return alarmManager;
        Host.logInfo("Activity.getSystemService(" + name + "): no such service on this host");
        return null;
    }

    @Override
    public void startActivity(Intent intent) {
        if (intent == null)
            throw new NullPointerException("intent");
        if (Intent.ACTION_CHOOSER.equals(intent.getAction())) {
            Object target = intent.getParcelableExtra(Intent.EXTRA_INTENT);
            String line = "chooser \"" + intent.getStringExtra(Intent.EXTRA_TITLE) + "\" " + target;
            Host.logInfo("Activity.startActivity: " + line);
            Host.appendLine(OPENED_APPS_FILE, line);
            Host.leaveAndReturn();
            return;
        }
        String pkg = intent.getPackage();
        if (pkg != null && pkg.equals(getPackageName())) {
            Host.logInfo("Activity.startActivity: " + pkg + " is already in front");
            return;
        }
        String line = pkg != null ? pkg : intent.toString();
        Host.logInfo("Activity.startActivity: opened " + line);
        Host.appendLine(OPENED_APPS_FILE, line);
    }

    /** The activity is the whole app here: finishing it ends the frame loop. */
    public void finish() {
        Host.logInfo("Activity.finish()");
        Host.requestQuit();
    }
}
