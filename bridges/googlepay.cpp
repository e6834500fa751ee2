/*
 * Sets up the payment plugin and forwards its login events. Init prepares the plugin in two steps
 * and stops there; f_query and f_buy are separate calls that do nothing until Init has created it,
 * and answers return later through f_callback.
 */
#include "bridges/googlepay.hpp"

#include "bridges/plugin_callback.hpp"

using namespace reef;

googlepay::googlepay()
{
    add_operation("f_callback", &googlepay::f_callback);
    add_operation("f_query", &googlepay::f_query);
    add_operation("f_buy", &googlepay::f_buy);
}

void googlepay::Init(d_callback cb)
{
    f_login_callback = std::move(cb);
    JavaObject activity;
    if (!store::start_plugin("googlepay", text, plugin_class, javaClass, activity))
        return;
    // The store key is passed only after the activity was handed over; a failed first step skips
    // f_ini and the closing trace.
    bool done = store::java_step("googlepay.Init: plugin method f_set_context",
                                 [&] { javaClass.call("f_set_context", {activity}); }) &&
                store::java_step("googlepay.Init: plugin method f_ini", [&] { javaClass.call("f_ini", {store_key}); });
    if (done)
        store::trace(text, "\r\n  调用完成");
}

void googlepay::f_query()
{
    if (!javaClass.is_null())
        store::java_step("googlepay.f_query: plugin method f_query", [&] { javaClass.call("f_query", {product_id}); });
}

void googlepay::f_buy()
{
    if (!javaClass.is_null())
        store::java_step("googlepay.f_buy: plugin method f_buy", [&] { javaClass.call("f_buy", {product_id}); });
}

void googlepay::f_callback(std::string const& s1)
{
    auto answer = store::take_answer(text, s1);
    if (!answer)
        return;
    if (answer->event == "登陆成功")
        store::hand_over(f_login_callback, store::login_success(answer->payload));
    else if (answer->event == "登陆失败")
        store::hand_over(f_login_callback, Dict{});
}
