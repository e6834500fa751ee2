// The object tree and the scenes: creating, finding, cloning, loading.
#include "engine/scene/engine.hpp"

#include "engine/base/log.hpp"

namespace reef {

// The new object starts active and goes to the end of its parent's children, or of the roots when
// parent is null. The reference stays good after the move, since only the owning pointer changes
// hands.
SceneObject& Engine::create_object(std::string name, SceneObject* parent)
{
    auto obj = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject& ref = *obj;
    if (parent) {
        obj->m_parent = parent;
        parent->m_children.push_back(std::move(obj));
    } else {
        m_roots.push_back(std::move(obj));
    }
    tree_changed();
    return ref;
}

// The caller owns the result: it joins neither the roots nor a parent. The detached mark keeps it
// and whatever is put under it inactive.
std::unique_ptr<SceneObject> Engine::create_detached_object(std::string name)
{
    auto obj = std::make_unique<SceneObject>(*this, std::move(name));
    obj->m_detached = true;
    return obj;
}

// Without a pose the copy keeps the original's local transform, so under another parent it can end
// up elsewhere in the world.
SceneObject& Engine::clone(SceneObject const& original, SceneObject* parent)
{
    return copy_tree(original, parent, nullptr);
}

// Position and rotation are world values; copy_tree converts them to local ones for the given
// parent.
SceneObject& Engine::clone_at(SceneObject const& original, glm::vec3 position, glm::quat rotation, SceneObject* parent)
{
    Pose pose{position, rotation};
    return copy_tree(original, parent, &pose);
}

// Builds the whole copy inactive, restores the flags below the top, places the top, and only then
// activates it. Waking it earlier would let components run in a half-built tree or in the wrong
// place. The survives and detached marks are not copied, so a clone of a template is an ordinary
// object.
SceneObject& Engine::copy_tree(SceneObject const& original, SceneObject* parent, Pose const* pose)
{
    struct Copier {
        Engine& engine;
        void copy_into(SceneObject const& from, SceneObject& to)
        {
            to.m_tag = from.m_tag;
            to.local_position = from.local_position;
            to.local_rotation = from.local_rotation;
            to.local_scale = from.local_scale;
            to.rect = from.rect;
            // Inactive while building so created hooks run once the tree is whole.
            to.m_active = false;
            for (auto const& ch : from.m_children) {
                if (ch->m_destroyed)
                    continue;
                SceneObject& c = engine.create_object(ch->m_name, &to);
                copy_into(*ch, c);
            }
            for (auto const& comp : from.m_components) {
                if (comp->m_removed)
                    continue;
                auto copy = comp->clone();
                // A component that cannot be copied is logged and left out; the rest of the tree
                // is still copied.
                if (!copy) {
                    log_error("clone: component " + comp->type_name() + " of " + from.path() + " cannot be copied");
                    continue;
                }
                to.attach(std::move(copy));
            }
        }
        void restore_active(SceneObject const& from, SceneObject& to)
        {
            // The copy has no counterpart for destroyed children, so i counts the original's
            // children and j the copy's. With A, a destroyed B, and C, the pair for C is i = 2 and
            // j = 1.
            for (std::size_t i = 0, j = 0; i < from.m_children.size(); ++i) {
                if (from.m_children[i]->m_destroyed)
                    continue;
                restore_active(*from.m_children[i], *to.m_children[j++]);
            }
            to.m_active = from.m_active;
        }
    };
    SceneObject& top = create_object(original.m_name + "(Clone)", parent);
    Copier copier{*this};
    copier.copy_into(original, top);
    // Children first, silently; the top's flag change then wakes the tree.
    for (std::size_t i = 0, j = 0; i < original.m_children.size(); ++i) {
        if (original.m_children[i]->m_destroyed)
            continue;
        copier.restore_active(*original.m_children[i], *top.m_children[j++]);
    }
    if (pose) {
        top.set_world_position(pose->position);
        // The local rotation is the wanted world rotation with the parent's taken off; without a
        // parent, identity leaves it unchanged.
        glm::quat parent_rotation = top.m_parent ? top.m_parent->world_rotation() : glm::quat(1, 0, 0, 0);
        top.local_rotation = glm::inverse(parent_rotation) * pose->rotation;
    }
    tree_changed();
    // An inactive original leaves the copy inactive. Otherwise the old state is false here, as the
    // top's flag is still off, and the engine is told only if the ancestors are active as well.
    if (original.m_active) {
        bool was = top.active_in_hierarchy();
        top.m_active = true;
        top.hierarchy_active_changed(was);
    }
    return top;
}

// With a slash, the first part must name a root: "ui/hud/score" looks for "hud/score" below a root
// "ui". Several roots may share that name, so the search goes on when one of them lacks the rest
// of the path.
SceneObject* Engine::find(std::string const& name_or_path) const
{
    if (auto slash = name_or_path.find('/'); slash != std::string::npos) {
        std::string root = name_or_path.substr(0, slash);
        for (auto const& r : m_roots)
            if (!r->destroyed() && r->name() == root)
                if (auto* o = r->find_path(name_or_path.substr(slash + 1)))
                    return o;
        return nullptr;
    }
    SceneObject* found = nullptr;
    for_each_object([&](SceneObject& o) {
        // The visit does not stop at a match, so the test on found keeps the first one.
        if (!found && o.name() == name_or_path)
            found = &o;
    });
    return found;
}

// Unlike find by name, this passes over objects that are inactive, whether by their own flag or an
// ancestor's.
SceneObject* Engine::find_with_tag(std::string const& tag) const
{
    SceneObject* found = nullptr;
    for_each_object([&](SceneObject& o) {
        if (!found && o.tag() == tag && o.active_in_hierarchy())
            found = &o;
    });
    return found;
}

std::vector<SceneObject*> Engine::find_all_with_tag(std::string const& tag) const
{
    std::vector<SceneObject*> out;
    for_each_object([&](SceneObject& o) {
        if (o.tag() == tag && o.active_in_hierarchy())
            out.push_back(&o);
    });
    return out;
}

void Engine::register_scene(std::string name, SceneBuilder builder) { m_scenes[std::move(name)] = std::move(builder); }

bool Engine::has_scene(std::string const& name) const { return m_scenes.count(name) != 0; }

std::vector<std::string> Engine::scene_names() const
{
    std::vector<std::string> out;
    for (auto const& [name, b] : m_scenes)
        out.push_back(name);
    return out;
}

// Only records the request. A later request replaces an earlier one, while an unknown name leaves
// the pending one untouched.
void Engine::load_scene(std::string const& name)
{
    if (!has_scene(name)) {
        log_error("load scene: there is no scene named \"" + name + "\"");
        return;
    }
    m_pending_scene = name;
    m_scene_pending = true;
}

void Engine::load_scene_now(std::string const& name)
{
    if (m_stage != FrameStage::idle) {
        // Objects the running stage holds would be freed under it.
        log_info("load scene \"" + name + "\" asked during the " + std::string(stage_name(m_stage)) +
                 " stage: deferred to the end of the frame");
        load_scene(name);
        return;
    }
    if (!has_scene(name)) {
        log_error("load scene: there is no scene named \"" + name + "\"");
        return;
    }
    perform_scene_load(name);
}

// Clears out the roots that do not survive, with their children, and then builds the new scene
// beside those that do. The stage is not idle meanwhile, so load_scene_now called by the builder
// is deferred instead of nesting.
void Engine::perform_scene_load(std::string const& name)
{
    // A load asked while the builder runs waits for the next frame.
    FrameStage outer = m_stage;
    m_stage = FrameStage::scene_load;
    for (auto const& r : m_roots)
        if (!r->m_survives)
            mark_destroyed(*r);
    // Stopped routines go before the objects: destroying a coroutine frame runs the destructors of
    // its locals, which may still refer to components.
    sweep_routines();
    sweep_destroyed();
    m_scene_name = name;
    // Runs a copy, so a builder that registers its own scene name again does not replace the
    // function being executed.
    auto builder = m_scenes[name];
    builder(*this);
    if (m_observer)
        m_observer->on_scene_loaded(name);
    m_stage = outer;
}

} // namespace reef
