package reef.probe;

import android.app.Activity;
import reef.engine.ReefPlayer;

/** Takes the player's activity away and gives it back, as before an app has one. */
public final class ActivitySlot {
    private ActivitySlot() {}

    private static Activity saved;

    public static void clear() {
        if (ReefPlayer.currentActivity != null)
            saved = ReefPlayer.currentActivity;
        ReefPlayer.currentActivity = null;
    }

    public static void restore() {
        if (saved != null)
            ReefPlayer.currentActivity = saved;
    }
}
