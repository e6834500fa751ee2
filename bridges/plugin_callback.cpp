/*
 * Turns plugin answers into dictionaries and failed plugin calls into log lines. take_answer
 * traces an answer and splits it into event and payload, login_success reads a login payload, and
 * hand_over passes a dictionary to a callback. start_plugin runs its Java work through java_step,
 * so a JavaError ends in log_java_failure and a false return.
 */
#include "bridges/plugin_callback.hpp"

#include "engine/base/log.hpp"

namespace reef::store {

void trace(Text* text, std::string_view v)
{
    if (text)
        text->set_text(text->text() + std::string(v));
}

std::optional<PluginAnswer> take_answer(Text* text, std::string const& s1)
{
    trace(text, "\r\n回调内容：" + s1);
    auto eq = s1.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    auto end = s1.find('=', eq + 1);
    // For "a=b=c", eq is 1 and end is 3, so the payload is one character long. Without a second
    // "=", npos as length takes the rest.
    return PluginAnswer{s1.substr(0, eq), s1.substr(eq + 1, end == std::string::npos ? end : end - eq - 1)};
}

Dict login_success(std::string const& payload)
{
    auto comma = payload.find(',');
    if (comma == std::string::npos)
        return {};
    auto end = payload.find(',', comma + 1);
    return Dict{{"ret", "ok"},
                {"id", payload.substr(0, comma)},
                {"name", payload.substr(comma + 1, end == std::string::npos ? end : end - comma - 1)}};
}

void hand_over(d_callback const& cb, Dict d)
{
    if (!cb)
        return;
    d_callback copy = cb;
    copy(std::move(d));
}

void log_java_failure(std::string_view where, JavaError const& e)
{
    std::string line(where);
    line += ": ";
    if (!e.java_class().empty())
        line += e.java_class() + ": ";
    line += e.message();
    log_error(line);
}

JavaObject current_activity() { return JavaClass(java_player_class).get_static<JavaObject>("currentActivity"); }

bool start_plugin(std::string_view who, Text* text, std::string const& plugin_class, JavaObject& instance,
                  JavaObject& activity)
{
    trace(text, "\r\n开始初始化");
    std::string const init = std::string(who) + ".Init: ";
    if (!java_step(init + "currentActivity", [&] { activity = current_activity(); }))
        return false;
    // Released only once the activity is found: a failure there keeps the old instance, a failure
    // after this does not.
    instance.release();
    return java_step(init + "plugin " + plugin_class, [&] { instance = JavaClass(plugin_class).new_object(); });
}

} // namespace reef::store
