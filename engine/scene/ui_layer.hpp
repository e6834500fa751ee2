#pragma once
// The UI layer: objects with a UI rectangle, in the order they are drawn — by
// the sorting order of their canvas, then in tree order — and the raycaster
// that tests the same list from the top. Main thread.
#include "engine/scene/raycaster.hpp"

#include <vector>

namespace reef {

// Active objects with a UI rectangle, first drawn first.
std::vector<SceneObject*> ui_draw_order(Engine const& engine);

// Objects with a component that receives the pointer, by their rectangle.
class UiRaycaster final : public Raycaster {
public:
    std::string_view raycaster_name() const override { return "ui"; }
    SceneObject* raycast(Engine const& engine, glm::vec2 screen) const override;
};

} // namespace reef
