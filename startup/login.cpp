#include "startup/login.hpp"

#include "bridges/facebook.hpp"
#include "bridges/googlepay.hpp"
#include "core/json_text.hpp"
#include "core/pf_files.hpp"
#include "engine/base/log.hpp"
#include "net/fun.hpp"
#include "core/bootstrap.hpp"
#include "startup/version_settor.hpp"

#include <filesystem>

namespace {

// Process-wide: each reload makes a new gate.
std::optional<std::chrono::steady_clock::time_point> g_last_check;
bool g_been_in_hall = false;

} // namespace

login::login()
{
    add_operation("in_game", &login::in_game);
    add_operation("enter", &login::enter);
    add_operation("f_test", &login::f_test);
    add_operation("f_googlepay_btn", &login::f_googlepay_btn);
    add_operation("f_facebook_login", &login::f_facebook_login);
    add_operation("f_hot_update", &login::f_hot_update);
    add_operation("kill_me", &login::kill_me);
    add_operation("f_install_apk", &login::f_install_apk);
}

void login::on_start()
{
    // A failed read counts as an empty dictionary, so the id is then seen as missing and written.
    auto ini = pf::f_read_ini_to_dic().value_or(reef::Dict{});
    std::string id = std::to_string(pack_up_id);
    auto stored = ini.get("pack_up_id");
    if (!stored || *stored != id) {
        ini.set("pack_up_id", id);
        pf::f_write_dic_to_ini(ini);
    }
    if (text_ver)
        text_ver->set_text(now_ver);
    start_routine(start_version_check());
}

reef::Routine login::start_version_check()
{
    auto now = std::chrono::steady_clock::now();
    // Only the rest of the interval is waited: with an interval of 5 s and a check 2 s ago, that
    // is 3 s. The first check of the process goes out at once.
    if (g_last_check) {
        auto since = now - *g_last_check;
        if (since < min_check_interval)
            co_await reef::real_seconds(std::chrono::duration<double>(min_check_interval - since).count());
    }
    // The clock is read again because now dates from before the wait; storing it would let the
    // next check start too early.
    g_last_check = std::chrono::steady_clock::now();
    if (!av::fun) {
        reef::log_error("login: no fun component in the scene, the version check cannot start");
        co_return;
    }
    reef::WeakRef<login> self(this);
    start_routine(av::fun->f_http(
        true, av::link, av::url_base + "/admin/apibase/base_ver?key=23",
        [self](reef::Dict d) {
            if (auto* gate = self.get())
                gate->f_update_callback(std::move(d));
        },
        "get", ""));
}

void login::f_update_callback(reef::Dict d)
{
    auto ret = d.get("ret");
    if (!ret || *ret != "ok") {
        // fun logged a failed transfer or an unreadable reply already.
        std::string msg = d.value_or_empty("msg").substr(0, 200);
        reef::log_error("login: the version check failed: ret \"" + ret.value_or("(none)") + "\"" +
                        (msg.empty() ? std::string() : " (" + msg + ")") + "; checking again");
        engine().load_scene("Login");
        return;
    }
    // Any failure from here on ends the decision silently.
    namespace fs = std::filesystem;
    std::error_code ec;
    for (char const* leftover : {"/hw_hot_update23.zip", "/hw.apk"}) {
        fs::path p = av::path + leftover;
        if (fs::exists(p, ec) && !fs::remove(p, ec))
            return;
        if (ec)
            return;
    }
    auto ver = d.get("ver");
    if (!ver)
        return;
    patch_sha256 = d.get("patch_sha256");
    auto up = d.get("up_apk_url");
    if (*ver != now_ver && up) {
        if (is_hot_patch(now_ver, *ver) && patch_sha256) {
            // A patch whose core could not run would be offered, fetched and
            // set aside again at every start.
            if (auto reason = Bootstrap::set_aside_reason(*patch_sha256)) {
                reef::log_error("login: the offered patch to " + *ver + " (" + *patch_sha256 +
                                ") was set aside before (" + *reason + "); staying on " + now_ver);
                go_on_to_hall();
                return;
            }
        }
        if (update_attempts(*ver) >= max_update_attempts) {
            reef::log_error("login: the update to " + *ver + " failed " + std::to_string(max_update_attempts) +
                            " times in this run; staying on " + now_ver);
            go_on_to_hall();
            return;
        }
        start_routine(f_auto_up_apk(now_ver, *ver, *up));
    } else {
        go_on_to_hall();
    }
}

void login::go_on_to_hall()
{
    if (!hold_after_return || !g_been_in_hall) {
        in_game();
        return;
    }
    m_waiting_for_player = true;
    if (notice)
        notice->set_text("版本已是最新, 点「进入大厅」继续");
}

void login::enter()
{
    if (m_waiting_for_player) {
        in_game();
        return;
    }
    if (notice)
        notice->set_text("正在检查版本, 请稍候…");
}

void login::in_game()
{
    g_been_in_hall = true;
    // This run got past the gate: a hot patch on trial has proved itself.
    Bootstrap::mark_healthy();
    engine().load_scene("init");
}

void login::f_test()
{
    if (facebook && facebook->text)
        facebook->text->set_text(av::path);
}

void login::f_googlepay_btn()
{
    if (google_pay)
        google_pay->Init(nullptr);
}

void login::f_facebook_login()
{
    if (!facebook)
        return;
    reef::WeakRef<login> self(this);
    facebook->Init([self](reef::Dict d) {
        if (auto* gate = self.get())
            gate->f_facebook_callback(std::move(d));
    });
}

void login::f_facebook_callback(reef::Dict d)
{
    reef::Text* text = facebook ? facebook->text : nullptr;
    if (text)
        text->set_text(text->text() + " --- 收到回调 " + reef::dict_to_json(d, reef::InvalidUtf8::replace));
    // On success this replaces the raw reply appended above, for example with "Ann  id=42"; after
    // a failure the raw reply stays visible.
    auto ret = d.get("ret");
    if (ret && *ret == "ok" && text)
        text->set_text(d.value_or_empty("name") + "  id=" + d.value_or_empty("id"));
}

void login::f_hot_update()
{
    if (!hot_update)
        return;
    hot_update->patch_sha256 = patch_sha256;
    reef::WeakRef<login> self(this);
    // The button: the outcome is shown, the gate's own check carries on.
    std::error_code ec;
    bool const downloaded = std::filesystem::exists(av::path + "/hw_hot_update23.zip", ec);
    hot_update->on_done = [self, downloaded](bool ok, std::string const&) {
        auto* gate = self.get();
        if (!gate)
            return;
        // Nothing retries after a press: the failure is said as it is.
        if (ok || !gate->notice)
            gate->show_update_outcome(ok);
        else
            gate->notice->set_text(downloaded ? "更新包无法使用 (原因见引擎日志)" : "没有可用的更新包");
    };
    hot_update->OnClickSetVersion();
}

void login::kill_me() { Bootstrap::kill_me(); }
