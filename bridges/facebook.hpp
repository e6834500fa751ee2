#pragma once
// facebook: the Facebook login bridge of the Login screen. Its plugin comes
// with the store-login work; until then Init only says so in the engine log.
// Main thread.
#include "core/callbacks.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

class facebook : public reef::Component {
public:
    reef::Text* text = nullptr; // on-screen trace of the bridge; may be absent
    d_callback f_login_callback;

    void Init(d_callback cb);
};
