#pragma once
// googlepay: the Google Play payment bridge. Init stores the login callback
// (may be absent), creates the plugin and initialises it with the store key;
// f_query and f_buy ask about and buy the product "fish_goods1". Answers
// arrive through f_callback (see plugin_callback.hpp): the login events go to
// the callback, everything else is only traced. Main thread. Java bridge
// failures are engine-log error lines.
#include "core/callbacks.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <string>

class googlepay : public reef::Component {
public:
    reef::Text* text = nullptr; // on-screen trace of the bridge; may be absent
    reef::JavaObject javaClass; // the plugin; null until Init
    d_callback f_login_callback;

    // Given by the scene from the settings of the build: the Base64 text of
    // the store's X.509 RSA public key.
    std::string store_key;
    std::string plugin_class = "com.google.pay.googlepayplus";
    static constexpr char const* product_id = "fish_goods1";

    googlepay();

    void Init(d_callback cb);
    void f_query();
    void f_buy();
    void f_callback(std::string const& s1);
};
