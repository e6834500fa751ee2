#pragma once
// 3D colliders as data: a box or a sphere around a centre in the object's
// own space, placed by the object's transform. The 3D contact system
// (physics_world_3d.hpp) reports their overlaps; the world raycaster finds
// them under the pointer. Main thread.
#include "engine/scene/component.hpp"

#include <glm/vec3.hpp>

#include <vector>

namespace reef {

class Collider3D : public Component {
public:
    glm::vec3 center{0, 0, 0};
    bool is_trigger = false;

    void describe(Dict& out) const override;
};

class BoxCollider : public Cloneable<BoxCollider, Collider3D> {
public:
    glm::vec3 size{1, 1, 1};
    void describe(Dict& out) const override;
};

class SphereCollider : public Cloneable<SphereCollider, Collider3D> {
public:
    float radius = 0.5f;
    void describe(Dict& out) const override;
};

// The 3D colliders on active objects of the scene, enabled or not, in tree
// order (the first is null when there is none).
Collider3D* first_collider_3d(Engine const& engine);
std::vector<Collider3D*> all_colliders_3d(Engine const& engine);

} // namespace reef
