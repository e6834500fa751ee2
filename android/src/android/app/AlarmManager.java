package android.app;

import java.util.Timer;
import java.util.TimerTask;
import reef.engine.Host;

/**
 * Desktop stand-in. At the trigger time the pending intent's app is started:
 * for the client's own package the host is relaunched as a new process with the
 * arguments it was started with (scheduled now, so it survives this process
 * being killed); another app is started through the activity, which records it.
 */
public class AlarmManager {
    public static final int RTC_WAKEUP = 0;
    public static final int RTC = 1;
    public static final int ELAPSED_REALTIME_WAKEUP = 2;
    public static final int ELAPSED_REALTIME = 3;

    private final Activity owner;
    private Timer timer;

    AlarmManager(Activity owner) { this.owner = owner; }

    public void set(int type, long triggerAtMillis, PendingIntent operation) {
        if (operation == null)
            throw new NullPointerException("operation");
        Host.logInfo("AlarmManager.set(" + type + ", " + triggerAtMillis + ", " + operation + ")");
        if (type != RTC && type != RTC_WAKEUP) {
            Host.logError("AlarmManager.set: alarm type " + type + " is not supported on this host");
            return;
        }
        long delay = Math.max(0, triggerAtMillis - System.currentTimeMillis());
        String pkg = operation.intent().getPackage();
        if (pkg != null && pkg.equals(owner.getPackageName())) {
            Host.relaunchAfter(delay);
            return;
        }
        synchronized (this) {
            if (timer == null)
                timer = new Timer("reef-alarm", true);
            timer.schedule(new TimerTask() {
                @Override
                public void run() { operation.send(); }
            }, delay);
        }
    }
}
