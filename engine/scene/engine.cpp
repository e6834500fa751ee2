#include "engine/scene/engine.hpp"

#include "engine/base/log.hpp"
#include "engine/base/main_queue.hpp"
#include "engine/scene/ui_elements.hpp"

#include <algorithm>
#include <chrono>

namespace reef {
namespace {

Engine* g_current = nullptr;

std::string exception_text(std::exception_ptr const& e)
{
    try {
        std::rethrow_exception(e);
    } catch (std::exception const& ex) {
        return ex.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

void set_wait(RoutineTask& task, WaitKind kind, double seconds, std::function<bool()> condition)
{
    Engine::current().set_wait(task, kind, seconds, std::move(condition));
}

Engine::Engine() : m_previous(g_current) { g_current = this; }

Engine::~Engine()
{
    // Frames first: their locals may point into components.
    for (auto& t : m_tasks)
        if (t->root)
            t->root.destroy();
    m_tasks.clear();
    m_roots.clear();
    g_current = m_previous;
}

Engine& Engine::current()
{
    if (!g_current) {
        log_error("no engine is running");
        std::abort();
    }
    return *g_current;
}

Engine* Engine::current_or_null() { return g_current; }

template <class F>
void Engine::for_each_object(F&& f) const
{
    std::vector<SceneObject*> stack;
    for (auto it = m_roots.rbegin(); it != m_roots.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (o->destroyed())
            continue;
        f(*o);
        auto const& ch = o->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it)
            stack.push_back(it->get());
    }
}

template <class F>
void Engine::for_each_component(F&& f) const
{
    for_each_object([&](SceneObject& o) {
        for (auto const& c : o.components())
            if (!c->removed())
                f(*c);
    });
}

// Calls f on every component that is active and enabled when its turn comes.
// The list is taken first: what a call adds waits for the next pass.
template <class F>
void Engine::for_each_live_component(bool started_only, F&& f) const
{
    std::vector<Component*> list;
    for_each_component([&](Component& c) {
        if (!started_only || c.m_started)
            list.push_back(&c);
    });
    for (auto* c : list)
        if (c->is_active_and_enabled())
            f(*c);
}

// ---- objects ------------------------------------------------------------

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
    return ref;
}

void Engine::mark_destroyed(SceneObject& o)
{
    if (o.m_destroyed)
        return;
    for (auto const& ch : o.m_children)
        mark_destroyed(*ch);
    bool live = o.active_in_hierarchy();
    for (auto const& c : o.m_components) {
        if (c->m_removed)
            continue;
        stop_routines_of(*c);
        cancel_timed_calls(*c, nullptr);
        if (live && c->m_enabled && c->m_created)
            c->on_disabled();
        if (c->m_created)
            c->on_destroyed();
        c->m_removed = true;
    }
    o.m_destroyed = true;
    if (m_pointer_target == &o)
        m_pointer_target = nullptr;
    m_destroy_pending = true;
}

void Engine::destroy(SceneObject& object) { mark_destroyed(object); }

void Engine::destroy_after(SceneObject& object, double seconds)
{
    m_delayed.push_back({&object, m_time.time + seconds});
}

SceneObject& Engine::clone(SceneObject const& original, SceneObject* parent)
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
                if (!copy) {
                    log_error("clone: component " + comp->type_name() + " of " + from.path() + " cannot be copied");
                    continue;
                }
                to.attach(std::move(copy));
            }
        }
        void restore_active(SceneObject const& from, SceneObject& to)
        {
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
    if (original.m_active) {
        bool was = top.active_in_hierarchy();
        top.m_active = true;
        top.hierarchy_active_changed(was);
    }
    return top;
}

SceneObject* Engine::find(std::string const& name_or_path) const
{
    if (name_or_path.find('/') != std::string::npos) {
        auto slash = name_or_path.find('/');
        std::string root = name_or_path.substr(0, slash);
        for (auto const& r : m_roots)
            if (!r->destroyed() && r->name() == root)
                if (auto* o = r->find_path(name_or_path.substr(slash + 1)))
                    return o;
        return nullptr;
    }
    SceneObject* found = nullptr;
    for_each_object([&](SceneObject& o) {
        if (!found && o.name() == name_or_path)
            found = &o;
    });
    return found;
}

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

// ---- components ---------------------------------------------------------

void Engine::component_attached(Component& c)
{
    if (!c.m_object->active_in_hierarchy())
        return;
    if (!c.m_created) {
        c.m_created = true;
        c.on_created();
    }
    if (c.m_removed)
        return;
    if (c.m_enabled && !c.m_started) {
        if (std::find(m_unstarted.begin(), m_unstarted.end(), &c) == m_unstarted.end())
            m_unstarted.push_back(&c);
    }
}

void Engine::object_activated(SceneObject& o)
{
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
        if (c->m_removed)
            continue;
        bool first = !c->m_created;
        component_attached(*c);
        if (c->m_enabled && !c->m_removed && (!first || true))
            c->on_enabled();
    }
}

void Engine::object_deactivated(SceneObject& o)
{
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
        for (auto const& ch : at->m_children)
            if (ch->m_active)
                stack.push_back(ch.get());
    }
}

// ---- scenes -------------------------------------------------------------

void Engine::register_scene(std::string name, SceneBuilder builder) { m_scenes[std::move(name)] = std::move(builder); }

bool Engine::has_scene(std::string const& name) const { return m_scenes.count(name) != 0; }

std::vector<std::string> Engine::scene_names() const
{
    std::vector<std::string> out;
    for (auto const& [name, b] : m_scenes)
        out.push_back(name);
    return out;
}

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
    if (!has_scene(name)) {
        log_error("load scene: there is no scene named \"" + name + "\"");
        return;
    }
    perform_scene_load(name);
}

void Engine::perform_scene_load(std::string const& name)
{
    for (auto const& r : m_roots)
        if (!r->m_survives)
            mark_destroyed(*r);
    sweep_routines();
    sweep_destroyed();
    m_scene_name = name;
    auto builder = m_scenes[name];
    builder(*this);
    if (m_observer)
        m_observer->on_scene_loaded(name);
}

// ---- routines -----------------------------------------------------------

RoutineId Engine::start_routine(Component& owner, Routine routine)
{
    if (!routine.valid())
        return 0;
    if (owner.m_removed || !owner.m_object || !owner.m_object->active_in_hierarchy()) {
        log_error("start routine: " + owner.type_name() + " is not on an active object");
        return 0;
    }
    auto task = std::make_unique<RoutineTask>();
    task->owner = &owner;
    task->id = m_next_routine++;
    task->root = routine.release();
    task->leaf = task->root;
    task->root.promise().task = task.get();
    RoutineTask& ref = *task;
    m_tasks.push_back(std::move(task));
    resume(ref);
    return ref.id;
}

void Engine::resume(RoutineTask& task)
{
    task.running = true;
    task.wait = {};
    task.leaf.resume();
    task.running = false;
    if (task.finished) {
        auto& err = task.root.promise().error;
        if (err) {
            std::string text = "routine of " + (task.owner ? task.owner->type_name() : std::string("?")) +
                               " ended by an exception: " + exception_text(err);
            log_error(text);
            if (m_observer)
                m_observer->on_routine_error(text);
        }
    }
}

void Engine::set_wait(RoutineTask& task, WaitKind kind, double seconds, std::function<bool()> condition)
{
    task.wait.kind = kind;
    task.wait.condition = std::move(condition);
    task.wait.set_frame = m_time.frame_count;
    if (kind == WaitKind::game_seconds)
        task.wait.until = m_time.time + seconds;
    else if (kind == WaitKind::real_seconds)
        task.wait.until = m_time.realtime_since_startup + seconds;
}

void Engine::stop_routine(Component& owner, RoutineId id)
{
    for (auto& t : m_tasks)
        if (t->owner == &owner && t->id == id)
            t->stopped = true;
}

void Engine::stop_routines_of(Component& owner)
{
    for (auto& t : m_tasks)
        if (t->owner == &owner)
            t->stopped = true;
}

std::size_t Engine::routine_count() const
{
    std::size_t n = 0;
    for (auto const& t : m_tasks)
        if (!t->stopped && !t->finished)
            ++n;
    return n;
}

void Engine::resume_where(WaitKind kind)
{
    std::vector<RoutineTask*> ready;
    for (auto& t : m_tasks) {
        if (t->stopped || t->finished || t->running || t->wait.kind != kind)
            continue;
        bool go = false;
        switch (kind) {
        case WaitKind::next_frame:
            go = t->wait.set_frame < m_time.frame_count;
            break;
        case WaitKind::game_seconds:
            go = t->wait.set_frame < m_time.frame_count && m_time.time >= t->wait.until;
            break;
        case WaitKind::real_seconds:
            go = t->wait.set_frame < m_time.frame_count && m_time.realtime_since_startup >= t->wait.until;
            break;
        case WaitKind::until:
            go = t->wait.set_frame < m_time.frame_count;
            break;
        case WaitKind::end_of_frame:
        case WaitKind::fixed_step:
            go = true;
            break;
        case WaitKind::none:
            break;
        }
        if (go)
            ready.push_back(t.get());
    }
    for (auto* t : ready) {
        if (t->stopped || t->finished || t->wait.kind != kind)
            continue;
        if (kind == WaitKind::until) {
            bool met = false;
            try {
                met = t->wait.condition && t->wait.condition();
            } catch (std::exception const& e) {
                log_error(std::string("routine wait condition failed: ") + e.what());
                t->stopped = true;
                continue;
            }
            if (!met)
                continue;
        }
        resume(*t);
    }
}

void Engine::sweep_routines()
{
    std::erase_if(m_tasks, [](std::unique_ptr<RoutineTask>& t) {
        if (t->running || !(t->stopped || t->finished))
            return false;
        t->root.destroy();
        return true;
    });
}

// ---- timed calls --------------------------------------------------------

void Engine::add_timed_call(Component& owner, std::string const& operation, double delay, double rate, bool repeat)
{
    m_timed.push_back({&owner, owner.life(), operation, m_time.time + std::max(0.0, delay), rate, repeat});
}

void Engine::cancel_timed_calls(Component const& owner, std::string const* operation)
{
    for (auto& t : m_timed)
        if (t.owner == &owner && (!operation || t.operation == *operation))
            t.cancelled = true;
}

bool Engine::has_timed_call(Component const& owner, std::string const* operation) const
{
    for (auto const& t : m_timed)
        if (!t.cancelled && t.owner == &owner && !t.life.expired() && (!operation || t.operation == *operation))
            return true;
    return false;
}

void Engine::run_timed_calls()
{
    std::size_t n = m_timed.size();
    for (std::size_t i = 0; i < n; ++i) {
        // By index: a call may add calls.
        if (m_timed[i].cancelled || m_timed[i].life.expired() || m_timed[i].due > m_time.time)
            continue;
        Component* owner = m_timed[i].owner;
        std::string op = m_timed[i].operation;
        if (m_timed[i].repeat)
            m_timed[i].due += m_timed[i].rate > 0 ? m_timed[i].rate : m_time.delta_time;
        else
            m_timed[i].cancelled = true;
        if (owner->m_removed || !owner->m_object->active_in_hierarchy())
            continue;
        if (!owner->call_operation(op))
            log_error("timed call: " + owner->type_name() + " has no operation \"" + op + "\"");
    }
    std::erase_if(m_timed, [](TimedCall const& t) { return t.cancelled || t.life.expired(); });
}

// ---- frame --------------------------------------------------------------

int Engine::add_frame_hook(std::function<void()> hook)
{
    int id = m_next_hook++;
    m_hooks.emplace(id, std::move(hook));
    return id;
}

void Engine::remove_frame_hook(int id) { m_hooks.erase(id); }

void Engine::run_pending_starts()
{
    std::vector<Component*> batch;
    batch.swap(m_unstarted);
    for (auto* c : batch) {
        if (c->m_removed || c->m_started)
            continue;
        if (!c->is_active_and_enabled()) {
            continue; // joins again when its object becomes active
        }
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
    int guard = 0;
    while (m_time.fixed_time + m_time.fixed_delta_time <= m_time.time + 1e-9 && guard++ < 50) {
        m_time.fixed_time += m_time.fixed_delta_time;
        for_each_live_component(true, [](Component& c) { c.on_fixed_step(); });
        resume_where(WaitKind::fixed_step);
    }
    if (guard >= 50)
        m_time.fixed_time = m_time.time;
}

SceneObject* Engine::hit_test(glm::vec2 screen) const
{
    glm::vec2 p = screen_to_ui(screen);
    SceneObject* best = nullptr;
    int best_order = 0;
    for_each_object([&](SceneObject& o) {
        if (!o.rect.is_ui || !o.active_in_hierarchy())
            return;
        bool receives = false;
        for (auto const& c : o.components())
            if (!c->removed() && c->enabled() && c->receives_pointer())
                receives = true;
        if (!receives)
            return;
        glm::vec2 c = o.ui_center();
        glm::vec2 half = o.rect.size_delta * 0.5f;
        if (p.x < c.x - half.x || p.x > c.x + half.x || p.y < c.y - half.y || p.y > c.y + half.y)
            return;
        int order = canvas_sorting_order(o);
        // Later in tree order is drawn later, so on top at equal sorting order.
        if (!best || order >= best_order) {
            best = &o;
            best_order = order;
        }
    });
    return best;
}

glm::vec2 Engine::ui_to_screen(glm::vec2 ui) const { return {ui.x + m_screen.x / 2, m_screen.y / 2 - ui.y}; }
glm::vec2 Engine::screen_to_ui(glm::vec2 s) const { return {s.x - m_screen.x / 2, m_screen.y / 2 - s.y}; }

void Engine::apply_input()
{
    auto send = [](SceneObject* o, PointerKind kind, glm::vec2 pos) {
        if (!o)
            return;
        std::vector<Component*> list;
        for (auto const& c : o->components())
            if (!c->removed())
                list.push_back(c.get());
        for (auto* c : list)
            if (c->is_active_and_enabled())
                c->on_pointer({kind, pos});
    };
    for (auto const& e : m_input.begin_frame()) {
        m_input.apply(e);
        switch (e.type) {
        case Input::Event::Type::pointer_down:
            m_pointer_target = hit_test(e.position);
            send(m_pointer_target, PointerKind::down, e.position);
            break;
        case Input::Event::Type::pointer_move:
            if (m_input.pointer_held())
                send(m_pointer_target, PointerKind::drag, e.position);
            break;
        case Input::Event::Type::pointer_up: {
            SceneObject* down_on = m_pointer_target;
            m_pointer_target = nullptr;
            send(down_on, PointerKind::up, e.position);
            if (down_on && !down_on->destroyed() && hit_test(e.position) == down_on)
                send(down_on, PointerKind::click, e.position);
            break;
        }
        default:
            break;
        }
    }
}

void Engine::sweep_destroyed()
{
    for (auto& d : m_delayed)
        if (d.object && d.due <= m_time.time) {
            mark_destroyed(*d.object);
            d.object = nullptr;
        }
    std::erase_if(m_delayed, [](Delayed const& d) { return d.object == nullptr; });
    if (!m_destroy_pending)
        return;
    m_destroy_pending = false;
    // Pending delayed destroys may point into what is freed now.
    std::erase_if(m_delayed, [](Delayed const& d) { return d.object->destroyed(); });
    std::erase_if(m_unstarted, [](Component* c) { return c->m_removed; });
    std::erase_if(m_timed, [](TimedCall const& t) { return t.owner->m_removed; });
    std::vector<std::vector<std::unique_ptr<SceneObject>>*> lists{&m_roots};
    while (!lists.empty()) {
        auto* list = lists.back();
        lists.pop_back();
        std::erase_if(*list, [](std::unique_ptr<SceneObject> const& o) { return o->destroyed(); });
        for (auto& o : *list)
            lists.push_back(&o->m_children);
    }
}

void Engine::step_frame(double real_dt)
{
    Engine* prev = g_current;
    g_current = this;
    if (real_dt < 0)
        real_dt = 0;
    m_time.frame_count += 1;
    if (m_real_clock)
        m_time.realtime_since_startup = m_real_clock();
    else
        m_time.realtime_since_startup += real_dt;
    double dt = std::min(real_dt, m_time.maximum_delta_time);
    m_time.unscaled_delta_time = dt;
    m_time.unscaled_time += dt;
    m_time.delta_time = dt * m_time.time_scale;
    m_time.time += m_time.delta_time;

    run_main_queue();
    for (auto const& [id, hook] : std::map<int, std::function<void()>>(m_hooks))
        hook();
    apply_input();
    run_fixed_steps();
    run_pending_starts();
    run_frame_calls();
    resume_where(WaitKind::next_frame);
    resume_where(WaitKind::game_seconds);
    resume_where(WaitKind::real_seconds);
    resume_where(WaitKind::until);
    run_timed_calls();
    resume_where(WaitKind::end_of_frame);
    sweep_routines();
    sweep_destroyed();
    if (m_scene_pending) {
        m_scene_pending = false;
        perform_scene_load(m_pending_scene);
    }
    g_current = prev ? prev : this;
}

void Engine::run_frames(int n, double dt)
{
    for (int i = 0; i < n; ++i)
        step_frame(dt);
}

void Engine::set_focus(bool focused)
{
    for_each_live_component(false, [focused](Component& c) { c.on_focus_changed(focused); });
}

void Engine::set_paused(bool paused)
{
    for_each_live_component(false, [paused](Component& c) { c.on_pause(paused); });
}

void Engine::notify_quit()
{
    std::vector<Component*> list;
    for_each_component([&](Component& c) { list.push_back(&c); });
    for (auto* c : list)
        if (!c->removed())
            c->on_quit();
}

} // namespace reef
