/*
 * Runs login as a chain in which each plugin answer triggers the next call: f_call_login starts
 * f_ini, its answer leads to f_login, and that one's answer to f_get_player_info. The first answer
 * that is not "ok" ends the chain and goes to the login callback, as does the player information
 * at the end. Logout, payment and restoring purchases are single calls, each with a callback of
 * its own. All share javaClass and path_id, so f_ini has to create the plugin before they do
 * anything.
 */
#include "bridges/huawei_callback.hpp"

#include "bridges/plugin_callback.hpp"
#include "engine/base/log.hpp"

#include <limits>
#include <vector>

using namespace reef;

namespace {

constexpr std::int32_t huawei_channel = 52;
constexpr std::int32_t oppo_channel = 53;

} // namespace

huawei_callback::huawei_callback()
{
    add_operation("f_callback", &huawei_callback::f_callback);
    add_operation("f_ini", &huawei_callback::f_ini);
    add_operation("f_login", &huawei_callback::f_login);
    add_operation("f_get_player_info", &huawei_callback::f_get_player_info);
    add_operation("f_clear", &huawei_callback::f_clear);
    add_operation("f_test1", &huawei_callback::f_test1);
}

// Makes one plugin call under a label naming both sides, such as "huawei_callback.f_logout: plugin
// method f_revokeAccess". The result is dropped, since nothing follows the call here. Callers make
// sure that javaClass is not null.
void huawei_callback::call_plugin(char const* operation, char const* method, JavaArgs args)
{
    store::java_step(std::string("huawei_callback.") + operation + ": plugin method " + method,
                     [&] { javaClass.call(method, args); });
}

void huawei_callback::f_call_login(std::int32_t pid, d_callback f_callback)
{
    path_id = pid;
    // An empty callback keeps the one stored before; the other operations treat theirs the same
    // way.
    if (f_callback)
        f_call_login_callback = std::move(f_callback);
    f_ini();
}

void huawei_callback::f_ini()
{
    store::trace(text, "\r\n开始初始化");
    JavaObject activity;
    // Fetched before the plugin is touched, so a failure here leaves the old plugin in place.
    if (!store::java_step("huawei_callback.f_ini: currentActivity", [&] { activity = store::current_activity(); }))
        return;
    // Channels 52 and 53 get a new plugin on each call. Any other channel goes on with the plugin
    // already there, and is an error only when there is none.
    if (path_id == huawei_channel || path_id == oppo_channel) {
        std::string const& cls = path_id == huawei_channel ? huawei_class : oppo_class;
        // The old plugin goes even when the new one cannot be made: it belongs
        // to the channel before, whose methods differ.
        javaClass.release();
        if (!store::java_step("huawei_callback.f_ini: plugin " + cls, [&] { javaClass = JavaClass(cls).new_object(); }))
            return;
    } else if (javaClass.is_null()) {
        log_error("huawei_callback.f_ini: no plugin for channel " + std::to_string(path_id) +
                  " (52 or 53), login not started");
        return;
    }
    // The plugin gets its activity before f_ini is called; if that step fails, the login ends
    // here.
    if (store::java_step("huawei_callback.f_ini: plugin method f_set_context",
                         [&] { javaClass.call("f_set_context", {activity}); }))
        call_plugin("f_ini", "f_ini");
}

// Reached from f_callback with the plugin's text under "ret". Only exactly "ok" continues to the
// login; other text goes unchanged to the login callback.
void huawei_callback::f_ini_callback(Dict d)
{
    if (d.value_or_empty("ret") != "ok") {
        store::hand_over(f_call_login_callback, std::move(d));
        return;
    }
    f_login();
}

void huawei_callback::f_login()
{
    if (!javaClass.is_null())
        call_plugin("f_login", "f_login");
}

// Same rule as after initialisation: "ok" moves on to the player information, anything else ends
// the login.
void huawei_callback::f_login_callback(Dict d)
{
    if (d.value_or_empty("ret") != "ok") {
        store::hand_over(f_call_login_callback, std::move(d));
        return;
    }
    f_get_player_info();
}

void huawei_callback::f_get_player_info()
{
    if (!javaClass.is_null())
        call_plugin("f_get_player_info", "f_currentPlayerInfo");
}

// Last step of the login. Text that does not begin with "ok" is passed on as it came.
void huawei_callback::f_get_player_info_callback(Dict d)
{
    std::string const payload = d.value_or_empty("ret");
    if (payload.starts_with("ok")) {
        std::vector<std::string> parts;
        // Splits at commas: "ok,7,Ann" gives "ok" (comma at 2), "7" (comma at 4) and, with no
        // comma left, the rest "Ann". The count passed to substr is then larger than what remains,
        // and substr stops at the end.
        for (std::size_t start = 0;;) {
            auto comma = payload.find(',', start);
            parts.push_back(payload.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        if (parts.size() >= 3) {
            d = Dict{{"ret", "ok"}, {"user", parts[1]}, {"realname", parts[2]}};
        } else {
            // Without a user and a name this is no login, though the text begins with "ok".
            log_error("huawei_callback: player information \"" + payload + "\" lacks the user or the name");
            d = Dict{{"ret", incomplete_player_info + payload}};
        }
    }
    store::hand_over(f_call_login_callback, std::move(d));
}

void huawei_callback::f_logout(d_callback f_callback)
{
    if (javaClass.is_null())
        return;
    if (f_callback)
        f_logout_callback = std::move(f_callback);
    // The two plugins name their logout differently; on any other channel nothing is called.
    if (path_id == huawei_channel)
        call_plugin("f_logout", "f_revokeAccess");
    else if (path_id == oppo_channel)
        call_plugin("f_logout", "f_exit");
}

void huawei_callback::f_buy_goods(std::string const& goods_id, std::int32_t money, d_callback f_callback)
{
    if (javaClass.is_null())
        return;
    if (f_callback)
        f_buy_goods_callback = std::move(f_callback);
    // Channel 52 is given the goods and not the amount; channel 53 is given the amount and not the
    // goods.
    if (path_id == huawei_channel) {
        call_plugin("f_buy_goods", "f_buy_goods", {goods_id});
    } else if (path_id == oppo_channel) {
        // Widened before multiplying, so the product itself cannot overflow. 21474836 gives
        // 2147483600 and still fits 32 bits; 21474837 gives 2147483700, above the limit of
        // 2147483647, and is refused.
        std::int64_t hundredths = std::int64_t{money} * 100;
        if (hundredths > std::numeric_limits<std::int32_t>::max() ||
            hundredths < std::numeric_limits<std::int32_t>::min()) {
            // The plugin takes a 32-bit amount; a wrapped one would charge another sum.
            log_error("huawei_callback.f_buy_goods: amount " + std::to_string(money) +
                      " does not fit the plugin's amount in hundredths, not paid");
            // No plugin call is made, so no answer would come; the caller is told here instead.
            store::hand_over(f_buy_goods_callback, Dict{{"ret", "amount " + std::to_string(money) + " too large"}});
            return;
        }
        call_plugin("f_buy_goods", "doPay", {static_cast<int>(hundredths)});
    }
}

void huawei_callback::f_clear_goods(d_callback f_callback)
{
    if (javaClass.is_null())
        return;
    if (f_callback)
        f_clear_goods_callback = std::move(f_callback);
    // Only channel 52 has a plugin call for this.
    if (path_id == huawei_channel)
        call_plugin("f_clear_goods", "f_getPurchases");
}

void huawei_callback::f_clear()
{
    if (text)
        text->set_text("");
}

void huawei_callback::f_test1()
{
    if (text)
        text->set_text("开始调用f_test1");
    // A separate plugin object of huawei_class, whatever the channel, so the one in javaClass is
    // not disturbed.
    JavaObject plugin;
    if (!store::java_step("huawei_callback.f_test1: plugin " + huawei_class,
                          [&] { plugin = JavaClass(huawei_class).new_object(); }))
        return;
    // Checked after the creation, so a missing plugin class shows up as a failed step even without
    // an on-screen text.
    if (!text)
        return;
    store::java_step("huawei_callback.f_test1: plugin method f_test1", [&] {
        store::trace(text, plugin.call<std::optional<std::string>>("f_test1", {"aaa"}).value_or(""));
    });
}

void huawei_callback::f_callback(std::string const& s1)
{
    auto answer = store::take_answer(text, s1);
    if (!answer)
        return;
    // Each answer is wrapped as {"ret": payload}, the form the step handlers and stored callbacks
    // expect. An event not named below reaches no callback.
    Dict d{{"ret", answer->payload}};
    if (answer->event == "初始化返回")
        f_ini_callback(std::move(d));
    else if (answer->event == "登陆返回")
        f_login_callback(std::move(d));
    else if (answer->event == "玩家信息返回")
        f_get_player_info_callback(std::move(d));
    else if (answer->event == "登出返回")
        store::hand_over(f_logout_callback, std::move(d));
    else if (answer->event == "支付结果")
        store::hand_over(f_buy_goods_callback, std::move(d));
    else if (answer->event == "商品补单")
        store::hand_over(f_clear_goods_callback, std::move(d));
}
