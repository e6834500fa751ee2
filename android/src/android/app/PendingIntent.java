package android.app;

import android.content.Context;
import android.content.Intent;

/** Desktop stand-in: an intent kept for a later start by its context. */
public class PendingIntent {
    public static final int FLAG_ONE_SHOT = 0x40000000;
    public static final int FLAG_NO_CREATE = 0x20000000;
    public static final int FLAG_CANCEL_CURRENT = 0x10000000;
    public static final int FLAG_UPDATE_CURRENT = 0x08000000;
    public static final int FLAG_IMMUTABLE = 0x04000000;

    private final Context context;
    private final int requestCode;
    private final Intent intent;
    private final int flags;

    private PendingIntent(Context context, int requestCode, Intent intent, int flags) {
        this.context = context;
        this.requestCode = requestCode;
        this.intent = new Intent(intent);
        this.flags = flags;
    }

    public static PendingIntent getActivity(Context context, int requestCode, Intent intent, int flags) {
        if (context == null || intent == null)
            throw new NullPointerException("context and intent are required");
        return new PendingIntent(context, requestCode, intent, flags);
    }

    public void send() { context.startActivity(new Intent(intent)); }

    Intent intent() { return intent; }

    @Override
    public String toString() {
        return "PendingIntent { req=" + requestCode + " flg=0x" + Integer.toHexString(flags) + " " + intent + " }";
    }
}
