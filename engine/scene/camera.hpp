#pragma once
// An orthographic camera: screen pixels (origin top-left, y down) to world
// units and back. The view is centred on the camera's object; its half height
// is orthographic_size world units, its width follows the screen's aspect.
// Main thread.
#include "engine/scene/component.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace reef {

class Camera : public Cloneable<Camera> {
public:
    float orthographic_size = 5;

    glm::vec3 screen_to_world(glm::vec2 screen) const;
    glm::vec2 world_to_screen(glm::vec3 world) const;
    void describe(Dict& out) const override;
};

// The first active camera in the scene, or null.
Camera* main_camera(Engine const& engine);

} // namespace reef
