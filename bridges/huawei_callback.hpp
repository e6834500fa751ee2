#pragma once
// huawei_callback: login, logout, payment and restoring purchases through the
// app store plugin of channel path_id (52 the phone maker's store, 53 the game
// centre). Each operation makes one plugin call; the plugin's answer arrives
// later through f_callback (see plugin_callback.hpp) and goes to the callback
// stored for that kind of operation, which stays until the next operation of
// the kind replaces it. Main thread.
//
// Failures of the Java bridge (a missing plugin class, a plugin method that
// throws) are engine-log error lines; the operation then ends without a
// callback. The plugin addresses its answers to the object of this
// component by name, so an answer for a destroyed one finds nobody.
#include "core/callbacks.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <cstdint>
#include <string>

class huawei_callback : public reef::Component {
public:
    reef::Text* text = nullptr; // on-screen trace of the bridge; may be absent
    reef::JavaObject javaClass; // the plugin; null until f_ini creates one
    std::int32_t path_id = 0;
    d_callback f_call_login_callback;
    d_callback f_logout_callback;
    d_callback f_buy_goods_callback;
    d_callback f_clear_goods_callback;

    // The plugins' Java classes. A build for another store changes them.
    std::string huawei_class = "aa.bb.test_pay.huawei.hwpay";
    std::string oppo_class = "aa.bb.test_pay.nearme.gamecenter.oppopay";

    // "ret" of a player information that begins with "ok" but lacks the user
    // or the name, followed by the plugin's text.
    static constexpr char const* incomplete_player_info = "玩家信息不完整: ";

    huawei_callback();

    void f_call_login(std::int32_t pid, d_callback f_callback);
    void f_ini();
    void f_ini_callback(reef::Dict d);
    void f_login();
    void f_login_callback(reef::Dict d);
    void f_get_player_info();
    void f_get_player_info_callback(reef::Dict d);
    void f_logout(d_callback f_callback);
    void f_buy_goods(std::string const& goods_id, std::int32_t money, d_callback f_callback);
    void f_clear_goods(d_callback f_callback);
    void f_clear();
    void f_test1();
    void f_callback(std::string const& s1);

private:
    void call_plugin(char const* operation, char const* method, reef::JavaArgs args = {});
};
