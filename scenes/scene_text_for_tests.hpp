#pragma once
// The text a scene's label shows, by the object's path; "" when there is no
// such object or it has no text. Main thread (tests).
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <string>

namespace reef::test {

inline std::string text_of(Engine& e, char const* path)
{
    auto* object = e.find(path);
    auto* text = object ? object->get_component<Text>() : nullptr;
    return text ? text->text() : "";
}

} // namespace reef::test
