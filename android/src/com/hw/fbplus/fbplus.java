package com.hw.fbplus;

import android.app.Activity;
import java.util.List;
import reef.plugins.ScriptedPlugin;

/**
 * Desktop stand-in of the Facebook login plugin. Answers go to the scene
 * object "facebook"; by default the login succeeds. Script: see ScriptedPlugin.
 */
public class fbplus extends ScriptedPlugin {
    public static final String RECEIVER = "facebook";

    private static final List<Rule> DEFAULTS = List.of(
        rule("f_login", DEFAULT_DELAY_MS, "登陆成功=100001,FB玩家"));

    public fbplus() { super("fbplus", RECEIVER, DEFAULTS); }

    public void f_set_context(Activity activity) { handle("f_set_context", activity); }
    public void f_ini() { handle("f_ini"); }
    public void f_login() { handle("f_login"); }
}
