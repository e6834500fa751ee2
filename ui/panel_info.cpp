/*
 * Runs the panel's closing logic: direct, timed and button closes meet in f_hide_me, which disarms
 * the watchdog, records the root and calls the callback. Both forms of f_close first set
 * user_can_close, so they get past a block that stops a plain hide. die_id links hides and
 * watchdogs: both raise it, and a watchdog that wakes to a different number ends quietly.
 */
#include "ui/panel_info.hpp"

#include "engine/base/log.hpp"
#include "core/bootstrap.hpp"

#include <charconv>

using namespace reef;

Panel_info::Panel_info()
{
    add_operation("wait_long_to_die", &Panel_info::wait_long_to_die);
    // The cast picks the overload without arguments; f_close(int) is a routine of the same name.
    add_operation("f_close", static_cast<void (Panel_info::*)()>(&Panel_info::f_close));
    add_operation("f_hide_me", &Panel_info::f_hide_me);
    add_operation("f_set_text", &Panel_info::f_set_text);
    add_operation("f_auto_close", &Panel_info::f_auto_close_text);
}

void Panel_info::on_created()
{
    if (!text1_path.empty()) {
        SceneObject* o = object().find_path(text1_path);
        // A failed lookup leaves text1 null, so a pointer copied from the template is not kept.
        text1 = o ? o->get_component<Text>() : nullptr;
        if (!text1)
            log_error("Panel_info on " + object().path() + ": no text at \"" + text1_path + "\"");
    }
    if (!close_button_path.empty()) {
        SceneObject* o = object().find_path(close_button_path);
        if (auto* button = o ? o->get_component<Button>() : nullptr)
            button->add_target(this, "f_hide_me");
        else
            log_error("Panel_info on " + object().path() + ": no button at \"" + close_button_path + "\"");
    }
}

void Panel_info::on_start() { show_time = now_local(); }

void Panel_info::wait_long_to_die() { start_routine(wait_long_to_die2()); }

Routine Panel_info::wait_long_to_die2()
{
    // Armed twice on a new panel, the ids are 1 and 2: the first wakes, finds die_id at 2 and
    // stops, and only the second can exit the app.
    int my_id = ++die_id;
    co_await game_seconds(watchdog_seconds);
    if (die_id != my_id)
        co_return;
    log_info("触发退出手机");
    Bootstrap::kill_me();
}

void Panel_info::f_auto_close(int auto_close_second) { start_routine(f_close(auto_close_second)); }

void Panel_info::f_auto_close_text(std::string const& seconds)
{
    int n = 0;
    auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), n);
    if (ec != std::errc{} || end != seconds.data() + seconds.size()) {
        log_error("Panel_info.f_auto_close: \"" + seconds + "\" is not a whole number of seconds; closing at once");
        // "5s" parses as 5 with text left over, so n has to be cleared.
        n = 0;
    }
    f_auto_close(n);
}

Routine Panel_info::f_close(int auto_close_second)
{
    co_await game_seconds(auto_close_second);
    user_can_close = true;
    f_hide_me();
}

void Panel_info::f_close()
{
    user_can_close = true;
    f_hide_me();
}

void Panel_info::f_hide_me()
{
    if (!user_can_close)
        return;
    // Raised only past the user_can_close check, so a blocked hide leaves the watchdog armed.
    ++die_id;
    // The root is only identified; found first, as the callback may take the panel away.
    m_hidden_root = root();
    if (f_callback) {
        d_callback callback = f_callback; // the callback may replace f_callback
        callback(Dict{});
    }
}

void Panel_info::f_set_text(std::string const& s1)
{
    if (text1)
        text1->set_text(s1);
    else
        log_error("Panel_info.f_set_text on " + object().path() + ": the panel has no text1");
}

SceneObject* Panel_info::root() const
{
    if (object().name() == "Panel_info(Clone)")
        return &object();
    return object().parent();
}
