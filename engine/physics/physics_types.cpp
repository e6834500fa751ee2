/*
 * Lets physics components be built from JSON objects. Each add() call registers a factory that
 * makes a default component, has a fill function copy the fields it knows through a Reader, and
 * returns the component only if finish() finds no problem. The Reader notes the keys asked for and
 * keeps the first error, so the result is either a filled component or null with one message.
 */
#include "engine/physics/physics_types.hpp"

#include "engine/physics/collider_2d.hpp"
#include "engine/physics/collider_3d.hpp"
#include "engine/physics/rigid_body_2d.hpp"
#include "engine/scene/component_types.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace reef {
namespace {

using json = nlohmann::json;

// Reads one component's fields; the first problem is kept and names the field.
class Reader {
public:
    Reader(json const& j, char const* type, std::string& error) : m_json(j), m_type(type), m_error(error) {}

    // Marks the key as seen even when it is absent or an error is already set. Null means the
    // default stays, so after the first problem later reads change nothing.
    json const* field(char const* key)
    {
        m_seen.insert(key);
        auto it = m_json.find(key);
        return it == m_json.end() || !m_error.empty() ? nullptr : &*it;
    }
    void read(char const* key, bool& out)
    {
        if (auto* v = field(key))
            v->is_boolean() ? void(out = v->get<bool>()) : fail(key, "a boolean");
    }
    void read(char const* key, float& out)
    {
        if (auto* v = field(key))
            v->is_number() ? void(out = v->get<float>()) : fail(key, "a number");
    }
    // Elements are written as they are checked, so [1, "x"] fails with the first one already
    // stored; the factory then discards the component.
    template <int N, class V> void read_vec(char const* key, V& out)
    {
        auto* v = field(key);
        if (!v)
            return;
        if (!v->is_array() || v->size() != N)
            return fail(key, N == 2 ? "[x, y]" : "[x, y, z]");
        for (int i = 0; i < N; ++i) {
            if (!(*v)[i].is_number())
                return fail(key, N == 2 ? "[x, y]" : "[x, y, z]");
            out[i] = (*v)[i].template get<float>();
        }
    }
    void read(char const* key, glm::vec2& out) { read_vec<2>(key, out); }
    void read(char const* key, glm::vec3& out) { read_vec<3>(key, out); }
    void read_enabled(Component& c)
    {
        bool on = true;
        read("enabled", on);
        c.set_enabled(on);
    }
    void fail(char const* key, char const* kind)
    {
        if (m_error.empty())
            m_error = std::string(m_type) + "." + key + " must be " + kind;
    }
    // Has to come after the reads, since a key not asked for by then counts as unknown: "sise" in
    // a BoxCollider gives BoxCollider: unknown field "sise". The type key is let through because
    // no fill function reads it.
    bool finish()
    {
        if (!m_error.empty())
            return false;
        for (auto const& [key, value] : m_json.items())
            if (key != "type" && !m_seen.count(key)) {
                m_error = std::string(m_type) + ": unknown field \"" + key + "\"";
                return false;
            }
        return true;
    }

private:
    json const& m_json;
    char const* m_type;
    std::string& m_error;
    std::set<std::string, std::less<>> m_seen;
};

// The callback keeps the type pointer itself, so the text must live as long as the registration,
// as string literals do. The error string must arrive empty, or the reads are skipped and the
// result is null.
template <class T, class Fill> void add(char const* type, Fill fill)
{
    register_component_type(type, [type, fill](json const& j, std::string& error) -> std::unique_ptr<Component> {
        auto c = std::make_unique<T>();
        Reader r(j, type, error);
        fill(*c, r);
        if (!r.finish())
            return nullptr;
        return c;
    });
}

} // namespace

void register_physics_component_types()
{
    add<BoxCollider2D>("BoxCollider2D", [](BoxCollider2D& c, Reader& r) {
        r.read("offset", c.offset);
        r.read("size", c.size);
        r.read("is_trigger", c.is_trigger);
        r.read_enabled(c);
    });
    add<CircleCollider2D>("CircleCollider2D", [](CircleCollider2D& c, Reader& r) {
        r.read("offset", c.offset);
        r.read("radius", c.radius);
        r.read("is_trigger", c.is_trigger);
        r.read_enabled(c);
    });
    add<RigidBody2D>("RigidBody2D", [](RigidBody2D& c, Reader& r) {
        if (auto* v = r.field("body_type")) {
            // A value that is not a string matches none of the names and ends in fail(), like a
            // misspelt one.
            std::string t = v->is_string() ? v->get<std::string>() : "";
            if (t == "dynamic")
                c.body_type = BodyType2D::dynamic;
            else if (t == "kinematic")
                c.body_type = BodyType2D::kinematic;
            else if (t == "static")
                c.body_type = BodyType2D::static_body;
            else
                r.fail("body_type", "\"dynamic\", \"kinematic\" or \"static\"");
        }
        r.read("gravity_scale", c.gravity_scale);
        // A missing velocity sets zero. There is no read_enabled() here, so an "enabled" key on a
        // RigidBody2D is reported as unknown.
        glm::vec2 v{0, 0};
        r.read("velocity", v);
        c.set_velocity(v);
    });
    add<BoxCollider>("BoxCollider", [](BoxCollider& c, Reader& r) {
        r.read("center", c.center);
        r.read("size", c.size);
        r.read("is_trigger", c.is_trigger);
        r.read_enabled(c);
    });
    add<SphereCollider>("SphereCollider", [](SphereCollider& c, Reader& r) {
        r.read("center", c.center);
        r.read("radius", c.radius);
        r.read("is_trigger", c.is_trigger);
        r.read_enabled(c);
    });
}

} // namespace reef
