/*
 * Writes the settings of 2D colliders into a Dict as text; a box or circle first lets the base
 * class write the shared entries, then adds its own size or radius.
 */
#include "engine/physics/collider_2d.hpp"

#include "engine/base/dict.hpp"
#include "engine/physics/physics_text.hpp"
#include "engine/scene/scene_object.hpp"

namespace reef {

std::string const& Collider2D::tag() const { return object().tag(); }

void Collider2D::describe(Dict& out) const
{
    out.set("offset", vec_text(offset));
    out.set("trigger", is_trigger ? "true" : "false");
    out.set("enabled", enabled() ? "true" : "false");
}

void BoxCollider2D::describe(Dict& out) const
{
    Collider2D::describe(out);
    out.set("size", vec_text(size));
}

void CircleCollider2D::describe(Dict& out) const
{
    Collider2D::describe(out);
    out.set("radius", number_text(radius));
}

} // namespace reef
