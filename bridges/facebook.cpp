/*
 * Drives the login plugin and turns its answers into one callback. Init runs the plugin's set-up
 * calls in order and goes on to Login only if both succeed; the outcome comes back later as text
 * through f_callback, which passes on a success or a failure.
 */
#include "bridges/facebook.hpp"

#include "bridges/plugin_callback.hpp"

using namespace reef;

facebook::facebook()
{
    add_operation("f_callback", &facebook::f_callback);
    add_operation("Login", &facebook::Login);
    add_operation("Log", &facebook::Log);
}

void facebook::Init(d_callback cb)
{
    f_login_callback = std::move(cb);
    JavaObject activity;
    if (!store::start_plugin("facebook", text, plugin_class, javaClass, activity))
        return;
    // The && keeps f_ini from being called when the activity could not be handed over.
    bool ready = store::java_step("facebook.Init: plugin method f_set_context",
                                  [&] { javaClass.call("f_set_context", {activity}); }) &&
                 store::java_step("facebook.Init: plugin method f_ini", [&] { javaClass.call("f_ini"); });
    if (ready)
        Login();
}

void facebook::Login()
{
    if (!javaClass.is_null())
        store::java_step("facebook.Login: plugin method f_login", [&] { javaClass.call("f_login"); });
}

void facebook::Log(std::string const& v) { store::trace(text, "\r\n" + v); }

void facebook::f_callback(std::string const& s1)
{
    auto answer = store::take_answer(text, s1);
    if (!answer)
        return;
    if (answer->event == "登陆成功")
        store::hand_over(f_login_callback, store::login_success(answer->payload));
    else if (answer->event == "登陆失败")
        store::hand_over(f_login_callback, Dict{});
}
