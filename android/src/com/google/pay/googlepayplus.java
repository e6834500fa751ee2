package com.google.pay;

import android.app.Activity;
import java.security.KeyFactory;
import java.security.interfaces.RSAPublicKey;
import java.security.spec.X509EncodedKeySpec;
import java.util.Base64;
import java.util.List;
import reef.plugins.ScriptedPlugin;

/**
 * Desktop stand-in of the Google Play payment plugin. f_ini checks the store
 * key as the store would (Base64 of an X.509 RSA public key) and then signs the
 * player in; a bad key is answered with "登陆失败" and the reason. Answers go
 * to the scene object "googlepay". Script: see ScriptedPlugin.
 */
public class googlepayplus extends ScriptedPlugin {
    public static final String RECEIVER = "googlepay";

    private static final List<Rule> DEFAULTS = List.of(
        rule("f_ini", DEFAULT_DELAY_MS, "登陆成功=g-20001,GP玩家"),
        rule("f_query", DEFAULT_DELAY_MS, "查询结果={0},6.00"),
        rule("f_buy", DEFAULT_DELAY_MS, "购买结果=ok,{0}"));

    public googlepayplus() { super("googlepayplus", RECEIVER, DEFAULTS); }

    public void f_set_context(Activity activity) { handle("f_set_context", activity); }

    public void f_ini(String storeKey) {
        String bad = checkKey(storeKey);
        if (bad != null)
            handleRefused("f_ini", "登陆失败=" + bad, storeKey);
        else
            handle("f_ini", storeKey);
    }

    public void f_query(String productId) { handle("f_query", productId); }
    public void f_buy(String productId) { handle("f_buy", productId); }

    /** null when the key is usable, else why not. */
    static String checkKey(String key) {
        if (key == null || key.isEmpty())
            return "no store key (setting store_key)";
        try {
            byte[] der = Base64.getDecoder().decode(key);
            if (!(KeyFactory.getInstance("RSA").generatePublic(new X509EncodedKeySpec(der)) instanceof RSAPublicKey))
                return "store key is not an RSA public key";
            return null;
        } catch (IllegalArgumentException e) {
            return "store key is not Base64";
        } catch (java.security.GeneralSecurityException e) {
            return "store key is not an X.509 RSA public key";
        }
    }
}
