/*
 * Converts between screen pixels and world units and finds the camera to view through. Both
 * conversions use one factor taken from the screen's height, so they undo each other in x and y.
 * Only the camera object's position counts, not its rotation or scale.
 */
#include "engine/scene/camera.hpp"

#include "engine/base/dict.hpp"
#include "engine/scene/engine.hpp"

#include <string>

namespace reef {
namespace {

// World units per screen pixel.
float scale(Camera const& c) { return 2.0f * c.orthographic_size / c.engine().screen_size().y; }

} // namespace

glm::vec3 Camera::screen_to_world(glm::vec2 screen) const
{
    glm::vec2 const size = engine().screen_size();
    glm::vec3 const centre = object().world_position();
    float const k = scale(*this);
    // The y term is reversed because screen y grows downwards. At 0.01 units a pixel, 100 pixels
    // above the centre is 1 unit up; z comes out as 0.
    return {centre.x + (screen.x - size.x / 2) * k, centre.y + (size.y / 2 - screen.y) * k, 0};
}

glm::vec2 Camera::world_to_screen(glm::vec3 world) const
{
    glm::vec2 const size = engine().screen_size();
    glm::vec3 const centre = object().world_position();
    float const k = scale(*this);
    return {size.x / 2 + (world.x - centre.x) / k, size.y / 2 - (world.y - centre.y) / k};
}

void Camera::describe(Dict& out) const { out.set("orthographic_size", std::to_string(orthographic_size)); }

Camera* main_camera(Engine const& engine)
{
    Camera* found = nullptr;
    std::vector<SceneObject*> stack;
    // Pushed in reverse, so the first root is popped first and the search goes depth first in tree
    // order.
    for (auto it = engine.roots().rbegin(); it != engine.roots().rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty() && !found) {
        SceneObject* o = stack.back();
        stack.pop_back();
        // Skipping here also leaves out the children, which are pushed only below.
        if (o->destroyed() || !o->active_in_hierarchy())
            continue;
        if (auto* c = o->get_component<Camera>(); c && c->enabled())
            found = c;
        for (auto it = o->children().rbegin(); it != o->children().rend(); ++it)
            stack.push_back(it->get());
    }
    return found;
}

} // namespace reef
