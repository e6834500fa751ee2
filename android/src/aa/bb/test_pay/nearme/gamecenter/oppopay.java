package aa.bb.test_pay.nearme.gamecenter;

import android.app.Activity;
import java.util.List;
import reef.plugins.ScriptedPlugin;

/**
 * Desktop stand-in of the game-centre account and payment plugin (channel
 * 53). Answers go to the scene object "huawei_callback"; doPay takes the
 * amount in hundredths. Script: see ScriptedPlugin.
 */
public class oppopay extends ScriptedPlugin {
    public static final String RECEIVER = "huawei_callback";

    private static final List<Rule> DEFAULTS = List.of(
        rule("f_ini", DEFAULT_DELAY_MS, "初始化返回=ok"),
        rule("f_login", DEFAULT_DELAY_MS, "登陆返回=ok"),
        rule("f_currentPlayerInfo", DEFAULT_DELAY_MS, "玩家信息返回=ok,20053,OPPO玩家"),
        rule("f_exit", DEFAULT_DELAY_MS, "登出返回=ok"),
        rule("doPay", DEFAULT_DELAY_MS, "支付结果=ok,{0}"));

    public oppopay() { super("oppopay", RECEIVER, DEFAULTS); }

    public void f_set_context(Activity activity) { handle("f_set_context", activity); }
    public void f_ini() { handle("f_ini"); }
    public void f_login() { handle("f_login"); }
    public void f_currentPlayerInfo() { handle("f_currentPlayerInfo"); }
    public void f_exit() { handle("f_exit"); }
    public void doPay(int hundredths) { handle("doPay", hundredths); }
}
