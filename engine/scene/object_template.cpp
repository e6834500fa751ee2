/*
 * Builds a tree of scene objects from JSON, outside the scene, and copies it into the scene on
 * demand through the engine's clone calls. from_json checks the top name, creates the template and
 * hands its root to fill, which sets one object's fields, attaches its components and calls itself
 * for each child. The path used in messages grows on the way down, as in A/B. The first bad value
 * ends the build, and the half-filled tree is dropped with the template.
 */
#include "engine/scene/object_template.hpp"

#include "engine/scene/component_types.hpp"
#include "engine/scene/engine.hpp"

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include <set>

namespace reef {
namespace {

using json = nlohmann::json;

// Reads [x, y] or [x, y, z] into out; false when the value has another form.
template <int N> bool read_vec(json const& j, char const* key, float* out, std::string const& where, std::string& error)
{
    // A missing key counts as success and leaves out untouched, so the object keeps the value it
    // already had.
    auto it = j.find(key);
    if (it == j.end())
        return true;
    // The size and every element are checked before anything is written, so a refused value never
    // leaves a vector half changed.
    bool ok = it->is_array() && it->size() == N;
    for (int i = 0; ok && i < N; ++i)
        ok = (*it)[i].is_number();
    if (!ok) {
        error = where + ": \"" + key + "\" must be " + (N == 2 ? "[x, y]" : "[x, y, z]");
        return false;
    }
    // out points at the x of a glm vector, whose components lie next to each other, so N must not
    // exceed that vector's length.
    for (int i = 0; i < N; ++i)
        out[i] = (*it)[i].get<float>();
    return true;
}

// Fills o from j; where names the object for messages.
bool fill(Engine& engine, SceneObject& o, json const& j, std::string const& where, std::string& error)
{
    static std::set<std::string, std::less<>> const known{"name",  "tag",  "active",     "position", "rotation",
                                                          "scale", "rect", "components", "children"};
    // j is an object here: from_json and the child loop both find a name in it before calling. The
    // name is listed as known but not read again, as the object was created with it.
    for (auto const& [key, value] : j.items())
        if (!known.count(key)) {
            error = where + ": unknown field \"" + key + "\"";
            return false;
        }
    if (auto it = j.find("tag"); it != j.end()) {
        if (!it->is_string()) {
            error = where + ": \"tag\" must be a text";
            return false;
        }
        o.set_tag(it->get<std::string>());
    }
    if (!read_vec<3>(j, "position", &o.local_position.x, where, error) ||
        !read_vec<3>(j, "scale", &o.local_scale.x, where, error))
        return false;
    glm::vec3 euler{0, 0, 0};
    if (!read_vec<3>(j, "rotation", &euler.x, where, error))
        return false;
    // Without a rotation the angles stay 0 and this is the identity. [0, 0, 90] turns the x axis
    // onto the y axis.
    o.local_rotation = glm::quat(glm::radians(euler));
    if (auto it = j.find("rect"); it != j.end()) {
        if (!it->is_object()) {
            error = where + ": \"rect\" must be an object with \"position\" and \"size\"";
            return false;
        }
        // The presence of the key makes this a UI object, even when the rect is empty and keeps
        // its default position and size.
        o.rect.is_ui = true;
        if (!read_vec<2>(*it, "position", &o.rect.anchored_position.x, where + ".rect", error) ||
            !read_vec<2>(*it, "size", &o.rect.size_delta.x, where + ".rect", error))
            return false;
    }
    if (auto it = j.find("components"); it != j.end()) {
        if (!it->is_array()) {
            error = where + ": \"components\" must be a list";
            return false;
        }
        for (auto const& cj : *it) {
            // The fallback is the end of cj itself, because iterators may only be compared within
            // one JSON value; an entry that is not an object then gives the same message as a
            // missing type.
            auto type = cj.is_object() ? cj.find("type") : cj.end();
            if (type == cj.end() || !type->is_string()) {
                error = where + ": each component needs a \"type\"";
                return false;
            }
            // make_component explains what it refused; the object's path is put in front, as in A:
            // Text.text must be a text.
            std::string why;
            auto c = make_component(type->get<std::string>(), cj, why);
            if (!c) {
                error = where + ": " + why;
                return false;
            }
            o.attach_component(std::move(c));
        }
    }
    if (auto it = j.find("children"); it != j.end()) {
        if (!it->is_array()) {
            error = where + ": \"children\" must be a list";
            return false;
        }
        for (auto const& cj : *it) {
            auto name = cj.is_object() ? cj.find("name") : cj.end();
            if (name == cj.end() || !name->is_string()) {
                error = where + ": each child needs a \"name\"";
                return false;
            }
            // The child joins the tree before it is filled, so it belongs to the template even if
            // its own data is then refused.
            SceneObject& child = engine.create_object(name->get<std::string>(), &o);
            if (!fill(engine, child, cj, where + "/" + child.name(), error))
                return false;
        }
    }
    // Last, so an inactive object's children are built like the others.
    if (auto it = j.find("active"); it != j.end()) {
        if (!it->is_boolean()) {
            error = where + ": \"active\" must be true or false";
            return false;
        }
        o.set_active(it->get<bool>());
    }
    return true;
}

} // namespace

ObjectTemplate::ObjectTemplate(Engine& engine, std::string name)
    : m_engine(engine), m_root(engine.create_detached_object(std::move(name)))
{
}

// Defined here because the header only declares SceneObject, and unique_ptr needs the complete
// type to delete the root.
ObjectTemplate::~ObjectTemplate() = default;

SceneObject& ObjectTemplate::instantiate(SceneObject* parent) const { return m_engine.clone(*m_root, parent); }

SceneObject& ObjectTemplate::instantiate_at(glm::vec3 position, glm::quat rotation, SceneObject* parent) const
{
    return m_engine.clone_at(*m_root, position, rotation, parent);
}

std::unique_ptr<ObjectTemplate> ObjectTemplate::from_json(Engine& engine, json const& data, std::string& error)
{
    auto name = data.is_object() ? data.find("name") : data.end();
    if (name == data.end() || !name->is_string()) {
        error = "template: the top object needs a \"name\"";
        return nullptr;
    }
    auto t = std::make_unique<ObjectTemplate>(engine, name->get<std::string>());
    // On failure t goes out of scope and takes the partly built tree with it; error already holds
    // the message.
    if (!fill(engine, t->root(), data, t->root().name(), error))
        return nullptr;
    return t;
}

} // namespace reef
