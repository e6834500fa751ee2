#pragma once
// Object templates: a tree of scene objects that belongs to no scene. It is
// never found, never updated and its components' hooks never run; each
// instantiate() copies it into the scene as "<name>(Clone)", and the copy's
// hooks run then (created and enabled at once, start before its first frame),
// exactly as for an object cloned from the scene. Bundles and clones hold
// their prefabricated objects this way. Main thread; the template must not
// outlive its engine.
//
// Built from data, a template is one JSON object per scene object:
//   {"name": "Enemy", "tag": "Enemy", "active": true,
//    "position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y, z],
//    "rect": {"position": [x, y], "size": [w, h]},
//    "components": [{"type": "SpriteRenderer", "sprite": "enemy", ...}],
//    "children": [ ... ]}
// Only "name" is required. Component types and their fields are those
// registered in component_types.hpp.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

namespace reef {

class Engine;
class SceneObject;

class ObjectTemplate {
public:
    ObjectTemplate(Engine& engine, std::string name);
    ~ObjectTemplate();
    ObjectTemplate(ObjectTemplate const&) = delete;
    ObjectTemplate& operator=(ObjectTemplate const&) = delete;

    // The tree to fill: create children with Engine::create_object(name, &root()).
    SceneObject& root() { return *m_root; }
    SceneObject const& root() const { return *m_root; }

    // A copy in the scene, under parent or at the root.
    SceneObject& instantiate(SceneObject* parent = nullptr) const;
    // A copy placed at a world position and rotation before its hooks run.
    SceneObject& instantiate_at(glm::vec3 position, glm::quat rotation, SceneObject* parent = nullptr) const;

    // Null with a message in error (naming the object and the field) when the
    // data does not describe a tree.
    static std::unique_ptr<ObjectTemplate> from_json(Engine& engine, nlohmann::json const& data, std::string& error);

private:
    Engine& m_engine;
    std::unique_ptr<SceneObject> m_root;
};

} // namespace reef
