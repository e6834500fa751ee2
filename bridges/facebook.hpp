#pragma once
// facebook: the Facebook login bridge. Init stores the result's callback,
// creates the plugin, gives it the activity, initialises it and logs in; the
// plugin answers "登陆成功" or "登陆失败" through f_callback (see
// plugin_callback.hpp). Main thread. Java bridge failures are engine-log
// error lines and end Init without a callback.
#include "core/callbacks.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <string>

class facebook : public reef::Component {
public:
    reef::Text* text = nullptr; // on-screen trace of the bridge; may be absent
    reef::JavaObject javaClass; // the plugin; null until Init
    d_callback f_login_callback;

    // The plugin's Java class.
    std::string plugin_class = "com.hw.fbplus.fbplus";

    facebook();

    void Init(d_callback cb);
    void Login();
    void Log(std::string const& v);
    void f_callback(std::string const& s1);
};
