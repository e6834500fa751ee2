#pragma once
// googlepay: the Google Pay bridge of the Login screen. Its plugin comes with
// the payment work; until then Init only says so in the engine log.
#include "core/callbacks.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

class googlepay : public reef::Component {
public:
    reef::Text* text = nullptr;

    void Init(d_callback cb);
};
