// Component hooks over the tree: creation, enabling, start, the per-frame and
// fixed-step passes, destruction and the sweep.
#include "engine/scene/engine.hpp"

#include <algorithm>

namespace reef {

// Visits inactive and disabled components too. It iterates the component lists in place, so f must
// not add or remove components; the callers here only collect pointers.
template <class F> void Engine::for_each_component(F&& f) const
{
    for_each_object([&](SceneObject& o) {
        for (auto const& c : o.components())
            if (!c->removed())
                f(*c);
    });
}

std::shared_ptr<std::vector<Engine::LiveEntry> const> Engine::live_components()
{
    if (!m_live || m_live_generation != m_tree_generation) {
        // A new vector is built instead of refilling the old one, because a pass in progress may
        // still be iterating that one through its shared_ptr.
        auto list = std::make_shared<std::vector<LiveEntry>>();
        list->reserve(m_live ? m_live->size() : 16);
        for_each_component([&](Component& c) { list->push_back({&c, c.is_active_and_enabled()}); });
        m_live = std::move(list);
        m_live_generation = m_tree_generation;
    }
    return m_live;
}

// Calls f on every component that is active and enabled when its turn comes.
// The list is taken first: what a call adds waits for the next pass. While the
// tree stays as it was, the liveness noted in the list is still exact.
template <class F> void Engine::for_each_live_component(bool started_only, F&& f)
{
    auto list = live_components();
    unsigned long long generation = m_tree_generation;
    // While this is above zero, sweep_destroyed frees nothing, so the raw pointers in the list
    // stay valid even if a hook destroys their objects.
    ++m_pass_depth;
    for (auto const& [c, live] : *list) {
        if (started_only && !c->m_started)
            continue;
        // Once the generation has moved, the noted flag may be stale and the component is asked
        // instead. One noted as inactive but activated by an earlier call thus still runs in this
        // pass.
        if (generation == m_tree_generation ? !live : !c->is_active_and_enabled())
            continue;
        f(*c);
    }
    --m_pass_depth;
}

// Called for a new component and again on each activation of its object, so each step is guarded
// against repeats. Under an inactive object nothing happens yet: on_created and the queueing for
// on_start wait for object_activated.
void Engine::component_attached(Component& c)
{
    tree_changed();
    if (!c.m_object->active_in_hierarchy())
        return;
    if (!c.m_created) {
        c.m_created = true;
        c.on_created();
    }
    // on_created may have destroyed its own object.
    if (c.m_removed)
        return;
    if (c.m_enabled && !c.m_started) {
        // A component switched off and on again before the start stage is still queued from the
        // first time.
        if (std::find(m_unstarted.begin(), m_unstarted.end(), &c) == m_unstarted.end())
            m_unstarted.push_back(&c);
    }
}

void Engine::object_activated(SceneObject& o)
{
    tree_changed();
    // All components are gathered before any hook runs, since a hook may change the component and
    // child lists that the walk reads.
    std::vector<Component*> comps;
    std::vector<SceneObject*> stack{&o};
    while (!stack.empty()) {
        auto* at = stack.back();
        stack.pop_back();
        if (!at->m_active || at->m_destroyed)
            continue;
        for (auto const& c : at->m_components)
            if (!c->m_removed)
                comps.push_back(c.get());
        for (auto const& ch : at->m_children)
            stack.push_back(ch.get());
    }
    for (auto* c : comps) {
        // An earlier hook in this loop may have destroyed this one. The pointer is still good
        // because destruction only marks; the memory goes in the sweep.
        if (c->m_removed)
            continue;
        component_attached(*c);
        if (c->m_enabled && !c->m_removed)
            c->on_enabled();
    }
}

void Engine::object_deactivated(SceneObject& o)
{
    tree_changed();
    std::vector<SceneObject*> stack{&o};
    while (!stack.empty()) {
        auto* at = stack.back();
        stack.pop_back();
        for (auto const& c : at->m_components) {
            if (c->m_removed)
                continue;
            stop_routines_of(*c);
            if (c->m_enabled && c->m_created)
                c->on_disabled();
        }
        // A child that is itself inactive was not live before, so its subtree is passed over and
        // gets no second on_disabled.
        for (auto const& ch : at->m_children)
            if (ch->m_active)
                stack.push_back(ch.get());
    }
}

void Engine::run_pending_starts()
{
    std::vector<Component*> batch;
    // Components attached by an on_start go into the emptied m_unstarted and wait for the next
    // call, leaving the batch unchanged while it is iterated.
    batch.swap(m_unstarted);
    for (auto* c : batch) {
        if (c->m_removed || c->m_started)
            continue;
        if (!c->is_active_and_enabled())
            continue; // joins again when its object becomes active
        // Set before the hook, so that an on_start which toggles its own object does not queue the
        // component again.
        c->m_started = true;
        c->on_start();
    }
}

void Engine::run_frame_calls()
{
    for_each_live_component(true, [](Component& c) { c.on_frame(); });
}

void Engine::run_fixed_steps()
{
    int steps = 0;
    // The remainder carries over: from zero, a frame of 0.05 with steps of 0.02 runs two, and the
    // 0.01 left counts toward the next frame. The 1e-9 keeps a step due when summed doubles land
    // slightly short.
    while (m_time.fixed_time + m_time.fixed_delta_time <= m_time.time + 1e-9) {
        if (steps++ >= m_max_fixed_steps) {
            // Drops the backlog. With a cap of 3, time 0.4 and fixed_time 0.1, three steps reach
            // 0.16 and the rest is skipped by jumping to 0.4.
            m_time.fixed_time = m_time.time;
            break;
        }
        m_time.fixed_time += m_time.fixed_delta_time;
        enter_stage(FrameStage::fixed_step);
        for_each_live_component(true, [](Component& c) { c.on_fixed_step(); });
        run_systems(FrameStage::fixed_step);
        enter_stage(FrameStage::contacts);
        run_systems(FrameStage::contacts);
        resume_where(WaitKind::fixed_step);
    }
}

// Runs the farewell hooks and marks the subtree, but frees nothing, so pointers held by callers
// and passes last until the sweep. Children go first, while their parent is still unmarked.
void Engine::mark_destroyed(SceneObject& o)
{
    if (o.m_destroyed)
        return;
    tree_changed();
    for (auto const& ch : o.m_children)
        mark_destroyed(*ch);
    bool live = o.active_in_hierarchy();
    for (auto const& c : o.m_components) {
        if (c->m_removed)
            continue;
        stop_routines_of(*c);
        cancel_timed_calls(*c, nullptr);
        // on_disabled goes only to components that were live, while on_destroyed goes to any that
        // had on_created, even if inactive now.
        if (live && c->m_enabled && c->m_created)
            c->on_disabled();
        if (c->m_created)
            c->on_destroyed();
        c->m_removed = true;
    }
    o.m_destroyed = true;
    // The input targets are raw pointers and would dangle after the sweep.
    if (m_pointer_target == &o)
        m_pointer_target = nullptr;
    if (m_hover_target == &o)
        m_hover_target = nullptr;
    m_destroy_pending = true;
}

void Engine::destroy(SceneObject& object) { mark_destroyed(object); }

// The delay counts in game time and is checked only in the sweep, so even zero seconds leaves the
// object in place until then.
void Engine::destroy_after(SceneObject& object, double seconds)
{
    m_delayed.push_back({&object, m_time.time + seconds});
}

void Engine::sweep_destroyed()
{
    for (auto& d : m_delayed)
        if (d.object && d.due <= m_time.time) {
            mark_destroyed(*d.object);
            d.object = nullptr;
        }
    // Entries that fired were set to null above and must go before the later filter, which
    // dereferences d.object.
    std::erase_if(m_delayed, [](Delayed const& d) { return d.object == nullptr; });
    if (!m_destroy_pending)
        return;
    if (m_pass_depth > 0) {
        // A pass still holds pointers into the tree; the next sweep frees.
        return;
    }
    m_destroy_pending = false;
    // Pending delayed destroys may point into what is freed now.
    std::erase_if(m_delayed, [](Delayed const& d) { return d.object->destroyed(); });
    // These filters read the flags through raw pointers, so they have to run before the objects
    // are freed below.
    std::erase_if(m_unstarted, [](Component* c) { return c->m_removed; });
    std::erase_if(m_timed, [](TimedCall const& t) { return t.owner->m_removed; });
    // Work list of child lists. Erasing a destroyed object frees its whole subtree, so only the
    // children of survivors are visited.
    std::vector<std::vector<std::unique_ptr<SceneObject>>*> lists{&m_roots};
    while (!lists.empty()) {
        auto* list = lists.back();
        lists.pop_back();
        std::erase_if(*list, [](std::unique_ptr<SceneObject> const& o) { return o->destroyed(); });
        for (auto& o : *list)
            lists.push_back(&o->m_children);
    }
    // The cached list may name what was freed.
    m_live.reset();
    tree_changed();
}

// Passing false also reaches live components whose on_start has not run yet.
void Engine::set_focus(bool focused)
{
    for_each_live_component(false, [focused](Component& c) { c.on_focus_changed(focused); });
}

void Engine::set_paused(bool paused)
{
    for_each_live_component(false, [paused](Component& c) { c.on_pause(paused); });
}

// Unlike focus and pause, this reaches inactive and disabled components as well. The list is taken
// first because on_quit may change the tree, and removal is checked again at each turn.
void Engine::notify_quit()
{
    std::vector<Component*> list;
    for_each_component([&](Component& c) { list.push_back(&c); });
    for (auto* c : list)
        if (!c->removed())
            c->on_quit();
}

} // namespace reef
