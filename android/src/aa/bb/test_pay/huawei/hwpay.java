package aa.bb.test_pay.huawei;

import android.app.Activity;
import java.util.List;
import reef.plugins.ScriptedPlugin;

/**
 * Desktop stand-in of the phone maker's account and payment plugin (channel
 * 52). Answers go to the scene object "huawei_callback"; what they say is the
 * script of ScriptedPlugin, by default a player who logs in and pays.
 */
public class hwpay extends ScriptedPlugin {
    public static final String RECEIVER = "huawei_callback";

    private static final List<Rule> DEFAULTS = List.of(
        rule("f_ini", DEFAULT_DELAY_MS, "初始化返回=ok"),
        rule("f_login", DEFAULT_DELAY_MS, "登陆返回=ok"),
        rule("f_currentPlayerInfo", DEFAULT_DELAY_MS, "玩家信息返回=ok,10052,华为玩家"),
        rule("f_revokeAccess", DEFAULT_DELAY_MS, "登出返回=ok"),
        rule("f_buy_goods", DEFAULT_DELAY_MS, "支付结果=ok,{0}"),
        rule("f_getPurchases", DEFAULT_DELAY_MS, "商品补单=ok"),
        rule("f_test1", 0, "hwpay f_test1 ok {0}"));

    public hwpay() { super("hwpay", RECEIVER, DEFAULTS); }

    public void f_set_context(Activity activity) { handle("f_set_context", activity); }
    public void f_ini() { handle("f_ini"); }
    public void f_login() { handle("f_login"); }
    public void f_currentPlayerInfo() { handle("f_currentPlayerInfo"); }
    public void f_revokeAccess() { handle("f_revokeAccess"); }
    public void f_buy_goods(String goodsId) { handle("f_buy_goods", goodsId); }
    public void f_getPurchases() { handle("f_getPurchases"); }
    public String f_test1(String text) { return handleReturning("f_test1", text); }
}
