#pragma once
// The engine: owns the scene objects, the registered scenes, the step-routine
// scheduler, the timed calls, time and input, and runs one frame per
// step_frame() call, stage by stage (frame_stage.hpp), with the systems the
// host registered for each stage after the engine's own work. One Engine is
// current at a time (Engine::current()); the host makes one for the process,
// each test makes its own. Main thread only, except post_to_main
// (engine/base/main_queue.hpp).
//
// What a frame does is frame-safe: objects destroyed during a frame are marked
// at once and freed in the sweep stage; a scene load requested during a frame
// happens in the scene_load stage; components added during a pass over the
// components join the next pass.
//
// The code is split by job: scene_tree.cpp (objects, scenes), lifecycle.cpp
// (hooks, destruction), scheduler.cpp (routines, timed calls),
// pointer_dispatch.cpp (input, raycasters), engine.cpp (the frame, systems).
#include "engine/scene/component.hpp"
#include "engine/scene/engine_system.hpp"
#include "engine/scene/frame_stage.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/raycaster.hpp"
#include "engine/scene/routine.hpp"
#include "engine/scene/scene_object.hpp"
#include "engine/scene/time.hpp"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace reef {

// Notified of what the trace records. All calls on the main thread.
class EngineObserver {
public:
    virtual ~EngineObserver() = default;
    virtual void on_scene_loaded(std::string const& /*name*/) {}
    virtual void on_ui_changed(SceneObject const&, char const* /*kind*/, std::string const& /*value*/) {}
    virtual void on_active_changed(SceneObject const&, bool) {}
    virtual void on_routine_error(std::string const& /*text*/) {}
    // A SoundSource's clip: action is play, stop or end (ran out, not looping).
    virtual void on_sound(std::string const& /*path*/, std::string const& /*clip*/, char const* /*action*/) {}
    // A contact began or ended (physics systems; stays are not reported).
    virtual void on_contact(ContactKind, ContactPhase, SceneObject const& /*a*/, SceneObject const& /*b*/) {}
    // An event of the game itself (the fish table's catches, bullets,
    // balances): its name and its fields as one JSON object.
    virtual void on_game_event(std::string const& /*ev*/, std::string const& /*fields_json*/) {}
};

using SceneBuilder = std::function<void(Engine&)>;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(Engine const&) = delete;
    Engine& operator=(Engine const&) = delete;

    static Engine& current();
    static Engine* current_or_null();

    // Objects.
    SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
    // The root of a tree outside every scene (object_template.hpp).
    std::unique_ptr<SceneObject> create_detached_object(std::string name);
    // Marked destroyed now (no longer found, hooks run), freed in the sweep.
    void destroy(SceneObject& object);
    void destroy_after(SceneObject& object, double seconds);
    // Copies the tree with its components; the copy is named "<name>(Clone)".
    SceneObject& clone(SceneObject const& original, SceneObject* parent = nullptr);
    // The same, placed at a world position and rotation before its hooks run.
    SceneObject& clone_at(SceneObject const& original, glm::vec3 position, glm::quat rotation,
                          SceneObject* parent = nullptr);
    // By name among all live objects, or by "a/b/c" path from a root.
    SceneObject* find(std::string const& name_or_path) const;
    SceneObject* find_with_tag(std::string const& tag) const;
    std::vector<SceneObject*> find_all_with_tag(std::string const& tag) const;
    std::vector<std::unique_ptr<SceneObject>> const& roots() const { return m_roots; }
    // Every live object in tree order (parents before children).
    template <class F> void for_each_object(F&& f) const;

    // Scenes.
    void register_scene(std::string name, SceneBuilder builder);
    bool has_scene(std::string const& name) const;
    // Takes effect in the scene_load stage; an unknown name is an error line.
    void load_scene(std::string const& name);
    // Builds a scene at once (host start-up, tests). Asked during a frame, it
    // is deferred to that frame's scene_load stage instead.
    void load_scene_now(std::string const& name);
    std::string const& scene_name() const { return m_scene_name; }
    std::vector<std::string> scene_names() const;

    // Frames.
    void step_frame(double real_dt);
    void run_frames(int n, double dt = 1.0 / 60.0);
    // Wall seconds the last step_frame took, from its first stage to its last.
    double last_frame_duration() const { return m_last_frame_duration; }
    FrameStage stage() const { return m_stage; }
    Time const& time() const { return m_time; }
    void set_time_scale(double s) { m_time.time_scale = s < 0 ? 0 : s; }
    void set_fixed_delta_time(double s) { m_time.fixed_delta_time = s; }
    // Fixed steps one frame may hold; a longer frame drops the rest of its time.
    void set_max_fixed_steps(int n) { m_max_fixed_steps = n < 1 ? 1 : n; }
    // Wall-clock seconds for real-time waits. Without one (tests), real time
    // advances with the frames' dt.
    void set_real_clock(std::function<double()> clock) { m_real_clock = std::move(clock); }
    // Called in the main_queue stage of every frame, after the queue.
    int add_frame_hook(std::function<void()> hook);
    void remove_frame_hook(int id);

    // Systems run after the engine's own work of each stage they are added
    // for, in the order added. The caller keeps the system alive until it is
    // removed or the engine is gone.
    void add_system(EngineSystem& system, std::initializer_list<FrameStage> stages);
    void remove_system(EngineSystem& system);
    template <class T> T* find_system() const;

    Input& input() { return m_input; }
    glm::vec2 screen_size() const { return m_screen; }
    void set_screen_size(glm::vec2 s) { m_screen = s; }
    // UI space (origin centre, y up) → screen pixels (origin top-left, y down).
    glm::vec2 ui_to_screen(glm::vec2 ui) const;
    glm::vec2 screen_to_ui(glm::vec2 screen) const;

    // Raycasters, asked from the highest layer down; the UI layer is built in.
    void add_raycaster(Raycaster& raycaster, RaycastLayer layer);
    void remove_raycaster(Raycaster& raycaster);
    // The object that receives the pointer at a screen point.
    SceneObject* hit_test(glm::vec2 screen) const;

    void set_focus(bool focused);
    void set_paused(bool paused);
    // Runs on_quit of every component (host, before exit).
    void notify_quit();

    void set_observer(EngineObserver* o) { m_observer = o; }
    EngineObserver* observer() const { return m_observer; }

    // Used by components and objects.
    RoutineId start_routine(Component& owner, Routine routine);
    void stop_routine(Component& owner, RoutineId id);
    void stop_routines_of(Component& owner);
    void set_wait(RoutineTask& task, WaitKind kind, double seconds, std::function<bool()> condition);
    void add_timed_call(Component& owner, std::string const& operation, double delay, double rate, bool repeat);
    void cancel_timed_calls(Component const& owner, std::string const* operation);
    bool has_timed_call(Component const& owner, std::string const* operation) const;
    void component_attached(Component& c);
    void object_deactivated(SceneObject& o);
    void object_activated(SceneObject& o);
    // Something changed which components are live (attached, removed,
    // enabled, activated, moved, destroyed).
    void tree_changed() { ++m_tree_generation; }
    // Changes whenever tree_changed() was called, so systems can cache lists.
    unsigned long long tree_generation() const { return m_tree_generation; }
    std::size_t routine_count() const;

private:
    friend class SceneObject;
    struct TimedCall {
        Component* owner;
        std::weak_ptr<void> life;
        std::string operation;
        double due;
        double rate;
        bool repeat;
        bool cancelled = false;
    };
    struct Delayed {
        SceneObject* object;
        double due;
    };
    struct LiveEntry {
        Component* component;
        bool live; // active and enabled when the list was made
    };
    struct RaycasterEntry {
        RaycastLayer layer;
        Raycaster* raycaster;
    };
    static constexpr std::size_t stage_count = static_cast<std::size_t>(FrameStage::scene_load) + 1;

    // engine.cpp
    void advance_time(double real_dt);
    void enter_stage(FrameStage stage);
    void run_systems(FrameStage stage);
    // scene_tree.cpp
    void perform_scene_load(std::string const& name);
    struct Pose {
        glm::vec3 position;
        glm::quat rotation;
    };
    SceneObject& copy_tree(SceneObject const& original, SceneObject* parent, Pose const* pose);
    // lifecycle.cpp
    void run_pending_starts();
    void run_frame_calls();
    void run_fixed_steps();
    void sweep_destroyed();
    void mark_destroyed(SceneObject& o);
    template <class F> void for_each_component(F&& f) const;
    template <class F> void for_each_live_component(bool started_only, F&& f);
    std::shared_ptr<std::vector<LiveEntry> const> live_components();
    // scheduler.cpp
    void resume(RoutineTask& task);
    void resume_where(WaitKind kind);
    void sweep_routines();
    void run_timed_calls();
    // pointer_dispatch.cpp
    void apply_input();

    std::vector<std::unique_ptr<SceneObject>> m_roots;
    std::map<std::string, SceneBuilder> m_scenes;
    std::string m_scene_name;
    std::string m_pending_scene;
    bool m_scene_pending = false;

    std::vector<std::unique_ptr<RoutineTask>> m_tasks;
    unsigned long long m_next_routine = 1;
    std::vector<TimedCall> m_timed;
    std::vector<Delayed> m_delayed;
    std::vector<Component*> m_unstarted;
    bool m_destroy_pending = false;

    // The components in tree order, made again when the tree has changed.
    std::shared_ptr<std::vector<LiveEntry> const> m_live;
    unsigned long long m_live_generation = 0;
    unsigned long long m_tree_generation = 1;
    int m_pass_depth = 0;

    std::map<int, std::function<void()>> m_hooks;
    int m_next_hook = 1;
    std::array<std::vector<EngineSystem*>, stage_count> m_systems;
    std::vector<RaycasterEntry> m_raycasters;
    std::unique_ptr<Raycaster> m_ui_raycaster;
    std::unique_ptr<Raycaster> m_ui_back_raycaster;

    FrameStage m_stage = FrameStage::idle;
    int m_max_fixed_steps = 50;
    Time m_time;
    double m_last_frame_duration = 0;
    Input m_input;
    glm::vec2 m_screen{720, 1280};
    SceneObject* m_pointer_target = nullptr;
    SceneObject* m_hover_target = nullptr; // under the held pointer (enter/exit)
    EngineObserver* m_observer = nullptr;
    std::function<double()> m_real_clock;
    Engine* m_previous = nullptr;
};

template <class F> void Engine::for_each_object(F&& f) const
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

template <class T> T* Engine::find_system() const
{
    for (auto const& list : m_systems)
        for (auto* s : list)
            if (auto* t = dynamic_cast<T*>(s))
                return t;
    return nullptr;
}

} // namespace reef
