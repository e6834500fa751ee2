#pragma once
// googlepay: the Google Pay bridge of the Login screen. Its plugin comes with
// the payment work; until then Init only says so in the engine log.
#include "core/callbacks.hpp"
#include "engine/engine.hpp"
#include "engine/ui_elements.hpp"

class googlepay : public reef::Component {
public:
    reef::Text* text = nullptr;

    void Init(d_callback cb);
};
