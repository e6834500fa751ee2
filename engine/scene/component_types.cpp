/*
 * Turns a type name and a JSON object into a component. make_component finds the name in the
 * registry and calls the factory stored there. A factory made by the template here creates a
 * default component, lets a fill function pull values through Fields, and hands the component over
 * only if finish() accepts it. Failures travel back as text in the caller's error string, which is
 * also the state that stops further reads, so those factories need it to be empty on entry.
 */
#include "engine/scene/component_types.hpp"

#include "engine/scene/camera.hpp"
#include "engine/scene/sprite_animation.hpp"
#include "engine/scene/ui_elements.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace reef {
namespace {

using json = nlohmann::json;

// Reads the fields of one component; the first problem is kept.
class Fields {
public:
    Fields(json const& j, std::string const& type, std::string& error) : m_json(j), m_type(type), m_error(error) {}

    // The key is recorded even when it is absent or an earlier read has failed, so finish() knows
    // the names this type accepts. An absent key leaves out untouched, which keeps the component's
    // own default. T decides which JSON kind is accepted: a float field given the text "12" is
    // refused, not converted.
    template <class T> void read(char const* key, T& out)
    {
        m_seen.emplace(key);
        auto it = m_json.find(key);
        if (it == m_json.end() || !ok())
            return;
        // bool has to be tested before the arithmetic branch, because it counts as arithmetic too
        // and true would be refused there as not a number.
        if constexpr (std::is_same_v<T, bool>) {
            if (!it->is_boolean())
                return fail(key, "a boolean");
            out = it->template get<bool>();
        } else if constexpr (std::is_arithmetic_v<T>) {
            if (!it->is_number())
                return fail(key, "a number");
            // Converts to the field's type, so 2.7 read into an int becomes 2.
            out = it->template get<T>();
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!it->is_string())
                return fail(key, "a text");
            out = it->template get<std::string>();
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            if (!it->is_array())
                return fail(key, "a list of texts");
            // The list in the data replaces the default one instead of extending it. If a later
            // element fails, the list stays half filled, but the factory then drops the whole
            // component.
            out.clear();
            for (auto const& v : *it) {
                if (!v.is_string())
                    return fail(key, "a list of texts");
                out.push_back(v.template get<std::string>());
            }
        } else if constexpr (std::is_same_v<T, Color>) {
            if (!it->is_array() || it->size() < 3 || it->size() > 4)
                return fail(key, "[r, g, b] or [r, g, b, a]");
            // Alpha starts at 1, so [0.5, 0, 0] gives {0.5, 0, 0, 1}. Values are gathered here
            // first, so out changes only after each element has passed.
            float v[4] = {1, 1, 1, 1};
            for (std::size_t i = 0; i < it->size(); ++i) {
                if (!(*it)[i].is_number())
                    return fail(key, "[r, g, b] or [r, g, b, a]");
                v[i] = (*it)[i].template get<float>();
            }
            out = {v[0], v[1], v[2], v[3]};
        }
    }

    // Unknown fields are refused so a typo in data does not pass silently.
    bool finish()
    {
        if (!ok())
            return false;
        // Relies on fill having called read() for each field of the type: a field it forgets is
        // reported as unknown when the data uses it. "type" is let through without a read.
        for (auto const& [key, value] : m_json.items())
            if (key != "type" && !m_seen.count(key)) {
                m_error = m_type + ": unknown field \"" + key + "\"";
                return false;
            }
        return true;
    }

private:
    bool ok() const { return m_error.empty(); }
    void fail(char const* key, char const* kind) { m_error = m_type + "." + key + " must be " + kind; }

    json const& m_json;
    std::string const& m_type;
    std::string& m_error;
    std::set<std::string, std::less<>> m_seen;
};

// type and fill are copied into the returned function, which therefore does not depend on this
// call's arguments. The error text names the component by this type string, not by the key it is
// registered under.
template <class T, class Fill> ComponentFactory factory(std::string type, Fill fill)
{
    return [type, fill](json const& j, std::string& error) -> std::unique_ptr<Component> {
        auto c = std::make_unique<T>();
        Fields f(j, type, error);
        fill(*c, f);
        if (!f.finish())
            return nullptr;
        return c;
    };
}

// Built on first use, so a registration made during static initialisation finds the built-in types
// already there, whatever the order of the source files.
std::map<std::string, ComponentFactory>& registry()
{
    static std::map<std::string, ComponentFactory> r = [] {
        std::map<std::string, ComponentFactory> m;
        m["Text"] = factory<Text>("Text", [](Text& c, Fields& f) {
            std::string text;
            f.read("text", text);
            // Runs even when the field is absent, so a Text without "text" gets an empty string.
            // The same holds for Slider, whose value becomes 0.
            c.set_text(std::move(text));
            f.read("font_size", c.font_size);
            f.read("color", c.color);
        });
        m["Image"] = factory<Image>("Image", [](Image& c, Fields& f) {
            f.read("sprite", c.sprite);
            f.read("color", c.color);
            f.read("raycast_target", c.raycast_target);
        });
        m["Slider"] = factory<Slider>("Slider", [](Slider& c, Fields& f) {
            float v = 0;
            f.read("value", v);
            c.set_value(v);
        });
        m["Button"] = factory<Button>("Button", [](Button& c, Fields& f) { f.read("interactable", c.interactable); });
        m["Canvas"] = factory<Canvas>("Canvas", [](Canvas& c, Fields& f) { f.read("sorting_order", c.sorting_order); });
        // Reads nothing, so any key other than "type" is an error.
        m["Animator"] = factory<Animator>("Animator", [](Animator&, Fields&) {});
        m["SoundSource"] = factory<SoundSource>("SoundSource", [](SoundSource& c, Fields& f) {
            f.read("clip", c.clip);
            f.read("loop", c.loop);
            f.read("play_on_start", c.play_on_start);
        });
        m["SpriteRenderer"] = factory<SpriteRenderer>("SpriteRenderer", [](SpriteRenderer& c, Fields& f) {
            f.read("sprite", c.sprite);
            f.read("color", c.color);
            f.read("sorting_order", c.sorting_order);
            f.read("flip_x", c.flip_x);
        });
        m["SpriteAnimation"] = factory<SpriteAnimation>("SpriteAnimation", [](SpriteAnimation& c, Fields& f) {
            f.read("frames", c.frames);
            f.read("frames_per_second", c.frames_per_second);
            f.read("loop", c.loop);
            f.read("finished_operation", c.finished_operation);
        });
        m["Camera"] =
            factory<Camera>("Camera", [](Camera& c, Fields& f) { f.read("orthographic_size", c.orthographic_size); });
        return m;
    }();
    return r;
}

} // namespace

// A name that is already registered gets the new factory in place of the old one, the built-in
// names included.
void register_component_type(std::string type, ComponentFactory factory)
{
    registry()[std::move(type)] = std::move(factory);
}

std::unique_ptr<Component> make_component(std::string const& type, json const& fields, std::string& error)
{
    auto it = registry().find(type);
    if (it == registry().end()) {
        error = "unknown component type \"" + type + "\"";
        return nullptr;
    }
    // Without this check a JSON null would pass as an object with no fields and give a default
    // component. An empty object is accepted and does exactly that.
    if (!fields.is_object()) {
        error = type + ": fields must be one JSON object";
        return nullptr;
    }
    return it->second(fields, error);
}

std::vector<std::string> component_type_names()
{
    std::vector<std::string> out;
    // The map is ordered, so names come out sorted: Animator, Button, Camera, Canvas and so on.
    for (auto const& [name, f] : registry())
        out.push_back(name);
    return out;
}

} // namespace reef
