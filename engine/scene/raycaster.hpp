#pragma once
// Pointer targets. The engine asks its raycasters from the topmost layer down
// and the first object found receives the pointer; the renderer draws the same
// layers bottom-up, so what is on top is what receives the click. UI
// rectangles are a layer of every engine (ui_layer); systems add theirs (2D
// colliders through the camera, below the UI). Main thread.
#include <glm/vec2.hpp>

#include <string_view>

namespace reef {

class Engine;
class SceneObject;

// Higher layers are on top.
enum class RaycastLayer : int { ui_behind_world = -100, world = 0, ui = 100 };

class Raycaster {
public:
    virtual ~Raycaster() = default;
    virtual std::string_view raycaster_name() const = 0;
    // The topmost live object of this layer under a screen point (pixels,
    // origin top-left), or null.
    virtual SceneObject* raycast(Engine const& engine, glm::vec2 screen) const = 0;
};

} // namespace reef
