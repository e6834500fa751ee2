/*
 * Writes the settings of 3D colliders into a Dict as text and finds the colliders of a scene. Both
 * lookups share one walk over the engine's objects, so they agree on which colliders count and in
 * what order.
 */
#include "engine/physics/collider_3d.hpp"

#include "engine/base/dict.hpp"
#include "engine/physics/physics_text.hpp"
#include "engine/scene/engine.hpp"

namespace reef {

void Collider3D::describe(Dict& out) const
{
    out.set("center", vec_text(center));
    out.set("trigger", is_trigger ? "true" : "false");
    out.set("enabled", enabled() ? "true" : "false");
}

void BoxCollider::describe(Dict& out) const
{
    Collider3D::describe(out);
    out.set("size", vec_text(size));
}

void SphereCollider::describe(Dict& out) const
{
    Collider3D::describe(out);
    out.set("radius", number_text(radius));
}

namespace {

template <class F> void each_collider_3d(Engine const& engine, F&& f)
{
    engine.for_each_object([&](SceneObject& o) {
        // Only the object's activity is tested; a disabled collider on an active object is still
        // passed on.
        if (!o.active_in_hierarchy())
            return;
        for (auto* c : o.get_components<Collider3D>())
            f(c);
    });
}

} // namespace

Collider3D* first_collider_3d(Engine const& engine)
{
    Collider3D* first = nullptr;
    // The walk has no early exit, so later colliders are visited but ignored.
    each_collider_3d(engine, [&](Collider3D* c) {
        if (!first)
            first = c;
    });
    return first;
}

std::vector<Collider3D*> all_colliders_3d(Engine const& engine)
{
    std::vector<Collider3D*> out;
    each_collider_3d(engine, [&](Collider3D* c) { out.push_back(c); });
    return out;
}

} // namespace reef
