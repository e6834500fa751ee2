#pragma once
// What the store bridges (huawei_callback, facebook, googlepay) share: the
// plugin callback convention, the login result of the account plugins, and
// plugin calls that turn the Java bridge's failures into engine-log lines.
// Main thread.
//
// Plugins answer by sending "<event>=<payload>" to the operation "f_callback"
// of the scene object that holds the bridge; each stand-in under android/
// names its object (the component's own name). A bridge must therefore be the
// only component with "f_callback" on its object.
#include "core/callbacks.hpp"
#include "engine/base/dict.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/scene/ui_elements.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace reef::store {

struct PluginAnswer {
    std::string event;
    std::string payload;
};

// Appends v to the trace, if there is one.
void trace(Text* text, std::string_view v);

// The common steps of every f_callback: the trace line "\r\n回调内容：" + s1,
// then the text split at every "=": the first part is the event, the second
// the payload, later parts are dropped. Fewer than two parts: nullopt.
std::optional<PluginAnswer> take_answer(Text* text, std::string const& s1);

// "登陆成功" of the Facebook and Google Pay plugins: "<id>,<name>[,…]" gives
// "ret" = "ok", "id", "name"; fewer than two parts give an empty dictionary.
Dict login_success(std::string const& payload);

// Calls cb, if present, through a copy: the callback may store another in
// the field it came from while it runs.
void hand_over(d_callback const& cb, Dict d);

// Runs one step of plugin work. A JavaError (no VM, a missing class or
// method, an exception thrown by the plugin) becomes the engine-log error
// line "<where>: <java class>: <message>" and false.
template <class F> bool java_step(std::string_view where, F&& step);

void log_java_failure(std::string_view where, JavaError const& e);

// The current activity: the static field "currentActivity" of the player class.
JavaObject current_activity();

// The first steps of a login plugin's Init: the trace "\r\n开始初始化", the
// current activity, the old instance dropped and a new one of plugin_class
// made. False (with its log line) when a step fails; `who` names the caller.
bool start_plugin(std::string_view who, Text* text, std::string const& plugin_class, JavaObject& instance,
                  JavaObject& activity);

template <class F> bool java_step(std::string_view where, F&& step)
{
    try {
        step();
        return true;
    } catch (JavaError const& e) {
        log_java_failure(where, e);
        return false;
    }
}

} // namespace reef::store
