#pragma once
// The UI layer: objects with a UI rectangle, in the order they are drawn — by
// the sorting order of their canvas, then in tree order — and the raycaster
// that tests the same list from the top. Canvases with a negative sorting
// order lie behind the world (backgrounds), the others in front of it; each
// part has its raycaster in its layer. Main thread.
#include "engine/scene/raycaster.hpp"

#include <vector>

namespace reef {

enum class UiPart { all, behind_world, in_front };

// Active objects with a UI rectangle, first drawn first.
std::vector<SceneObject*> ui_draw_order(Engine const& engine, UiPart part = UiPart::all);

// Objects with a component that receives the pointer, by their rectangle.
class UiRaycaster final : public Raycaster {
public:
    explicit UiRaycaster(UiPart part = UiPart::in_front) : m_part(part) {}
    std::string_view raycaster_name() const override { return m_part == UiPart::behind_world ? "ui behind" : "ui"; }
    SceneObject* raycast(Engine const& engine, glm::vec2 screen) const override;

private:
    UiPart m_part;
};

} // namespace reef
