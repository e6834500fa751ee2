package reef.engine;

import android.app.Activity;

/**
 * The engine's player class: holds the running activity and lets Java code
 * (plugins, stand-ins) call an operation of a scene object's components with
 * one string. Messages are delivered on the engine's main thread at the next
 * frame, whichever thread sends them.
 */
public final class ReefPlayer {
    private ReefPlayer() {}

    public static Activity currentActivity = new Activity();

    public static void sendMessage(String objectName, String operation, String message) {
        Host.sendMessage(objectName, operation, message);
    }
}
