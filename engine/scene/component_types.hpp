#pragma once
// Component types by name, for objects described as data (templates). A type
// registers a factory that builds the component from its JSON fields; an
// unknown field or a value of the wrong kind is an error that names it. The
// engine's own types (Text, Image, Slider, Button, Canvas, Animator,
// SoundSource, SpriteRenderer, SpriteAnimation, Camera) are always there; subsystems register
// theirs at start-up. Main thread.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace reef {

class Component;

// Null with a message in error when the fields do not fit the type.
using ComponentFactory = std::function<std::unique_ptr<Component>(nlohmann::json const& fields, std::string& error)>;

void register_component_type(std::string type, ComponentFactory factory);
std::unique_ptr<Component> make_component(std::string const& type, nlohmann::json const& fields, std::string& error);
std::vector<std::string> component_type_names();

} // namespace reef
