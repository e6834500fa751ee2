#pragma once
// The engine: owns the scene objects, the registered scenes, the step-routine
// scheduler, the timed calls, time and input, and runs one frame per
// step_frame() call. One Engine is current at a time (Engine::current()); the
// host makes one for the process, each test makes its own. Main thread only,
// except post_to_main (engine/main_queue.hpp).
//
// Order within a frame:
//   main-thread queue, frame hooks → input events (pointer → UI) →
//   fixed steps (on_fixed_step, fixed-step waits) → pending on_start →
//   on_frame → routines (frame, time and condition waits) → timed calls →
//   end-of-frame waits → destroy sweep → pending scene load.
#include "engine/scene/component.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/routine.hpp"
#include "engine/scene/scene_object.hpp"
#include "engine/scene/time.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace reef {

class Scene;

// Notified of what the trace records. All calls on the main thread.
class EngineObserver {
public:
    virtual ~EngineObserver() = default;
    virtual void on_scene_loaded(std::string const& /*name*/) {}
    virtual void on_ui_changed(SceneObject const&, char const* /*kind*/, std::string const& /*value*/) {}
    virtual void on_active_changed(SceneObject const&, bool) {}
    virtual void on_routine_error(std::string const& /*text*/) {}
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
    // Marked destroyed now (no longer found, hooks run), freed after the frame.
    void destroy(SceneObject& object);
    void destroy_after(SceneObject& object, double seconds);
    // Copies the tree with its components; the copy is named "<name>(Clone)".
    SceneObject& clone(SceneObject const& original, SceneObject* parent = nullptr);
    // By name among all live objects, or by "a/b/c" path from a root.
    SceneObject* find(std::string const& name_or_path) const;
    SceneObject* find_with_tag(std::string const& tag) const;
    std::vector<SceneObject*> find_all_with_tag(std::string const& tag) const;
    std::vector<std::unique_ptr<SceneObject>> const& roots() const { return m_roots; }

    // Scenes.
    void register_scene(std::string name, SceneBuilder builder);
    bool has_scene(std::string const& name) const;
    // Takes effect at the end of the frame; an unknown name is an error line.
    void load_scene(std::string const& name);
    // Builds a scene at once (host start-up, tests).
    void load_scene_now(std::string const& name);
    std::string const& scene_name() const { return m_scene_name; }
    std::vector<std::string> scene_names() const;

    // Frames.
    void step_frame(double real_dt);
    void run_frames(int n, double dt = 1.0 / 60.0);
    Time const& time() const { return m_time; }
    void set_time_scale(double s) { m_time.time_scale = s < 0 ? 0 : s; }
    void set_fixed_delta_time(double s) { m_time.fixed_delta_time = s; }
    // Wall-clock seconds for real-time waits. Without one (tests), real time
    // advances with the frames' dt.
    void set_real_clock(std::function<double()> clock) { m_real_clock = std::move(clock); }
    // Called at the start of every frame, after the main-thread queue.
    int add_frame_hook(std::function<void()> hook);
    void remove_frame_hook(int id);

    Input& input() { return m_input; }
    glm::vec2 screen_size() const { return m_screen; }
    void set_screen_size(glm::vec2 s) { m_screen = s; }
    // UI space (origin centre, y up) → screen pixels (origin top-left, y down).
    glm::vec2 ui_to_screen(glm::vec2 ui) const;
    glm::vec2 screen_to_ui(glm::vec2 screen) const;
    // The topmost pointer-receiving UI object at a screen point.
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

    void resume(RoutineTask& task);
    void resume_where(WaitKind kind);
    void sweep_routines();
    void run_pending_starts();
    void run_frame_calls();
    void run_fixed_steps();
    void run_timed_calls();
    void apply_input();
    void sweep_destroyed();
    void perform_scene_load(std::string const& name);
    void mark_destroyed(SceneObject& o);
    template <class F>
    void for_each_object(F&& f) const;
    template <class F>
    void for_each_component(F&& f) const;
    template <class F>
    void for_each_live_component(bool started_only, F&& f) const;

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

    std::map<int, std::function<void()>> m_hooks;
    int m_next_hook = 1;

    Time m_time;
    Input m_input;
    glm::vec2 m_screen{720, 1280};
    SceneObject* m_pointer_target = nullptr;
    EngineObserver* m_observer = nullptr;
    std::function<double()> m_real_clock;
    Engine* m_previous = nullptr;
};

} // namespace reef
