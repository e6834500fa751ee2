/*
 * Runs a frame as a fixed sequence of stages and keeps track of which engine is current.
 * step_frame advances the clocks, then goes from stage to stage, setting m_stage, doing the
 * engine's own work and calling the systems registered for that stage. m_stage is shared state:
 * idle means no frame is running, and it decides whether a frame may start and whether a removed
 * system's slot can be erased at once. Engines nest, so the constructor and step_frame both
 * remember the engine that was current before.
 */
#include "engine/scene/engine.hpp"

#include "engine/base/error_text.hpp"
#include "engine/base/log.hpp"
#include "engine/base/main_queue.hpp"
#include "engine/scene/ui_layer.hpp"

#include <algorithm>
#include <chrono>

namespace reef {
namespace {

Engine* g_current = nullptr;

} // namespace

// Lets code that holds only the task set a wait. It goes to the current engine and aborts if there
// is none.
void set_wait(RoutineTask& task, WaitKind kind, double seconds, std::function<bool()> condition)
{
    Engine::current().set_wait(task, kind, seconds, std::move(condition));
}

// m_previous takes g_current in the initialiser list, before the body overwrites it. The
// destructor puts it back, so nested engines must be destroyed in the reverse order of their
// creation.
Engine::Engine()
    : m_ui_raycaster(std::make_unique<UiRaycaster>(UiPart::in_front)),
      m_ui_back_raycaster(std::make_unique<UiRaycaster>(UiPart::behind_world)), m_previous(g_current)
{
    g_current = this;
    add_raycaster(*m_ui_raycaster, RaycastLayer::ui);
    add_raycaster(*m_ui_back_raycaster, RaycastLayer::ui_behind_world);
}

Engine::~Engine()
{
    // Frames first: their locals may point into components.
    for (auto& t : m_tasks)
        if (t->root)
            t->root.destroy();
    m_tasks.clear();
    m_roots.clear();
    // Restored last, so destructors that run while the roots are cleared can still reach an engine
    // through current().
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

// ---- systems ------------------------------------------------------------

void Engine::add_system(EngineSystem& system, std::initializer_list<FrameStage> stages)
{
    // Adding a system twice for one stage has no further effect: it keeps its first place and runs
    // once. Idle is skipped because no systems run in it.
    for (FrameStage stage : stages) {
        if (stage == FrameStage::idle)
            continue;
        auto& list = m_systems[static_cast<std::size_t>(stage)];
        if (std::find(list.begin(), list.end(), &system) == list.end())
            list.push_back(&system);
    }
}

void Engine::remove_system(EngineSystem& system)
{
    // A removed system is skipped at once; its slot goes when no stage runs.
    for (auto& list : m_systems)
        std::replace(list.begin(), list.end(), &system, static_cast<EngineSystem*>(nullptr));
    if (m_stage == FrameStage::idle)
        for (auto& list : m_systems)
            std::erase(list, nullptr);
}

void Engine::run_systems(FrameStage stage)
{
    auto& list = m_systems[static_cast<std::size_t>(stage)];
    // By index: a system may add systems, which join from the next frame.
    for (std::size_t i = 0, n = list.size(); i < n; ++i) {
        EngineSystem* s = list[i];
        if (!s)
            continue;
        try {
            s->run_stage(*this, stage);
        } catch (...) {
            log_error("system " + std::string(s->system_name()) + " failed in the " + std::string(stage_name(stage)) +
                      " stage: " + error_text(std::current_exception()));
        }
    }
}

// ---- the frame ----------------------------------------------------------

int Engine::add_frame_hook(std::function<void()> hook)
{
    // Ids only grow, so a removed hook's id is not given out again, and the map runs hooks in the
    // order they were added.
    int id = m_next_hook++;
    m_hooks.emplace(id, std::move(hook));
    return id;
}

void Engine::remove_frame_hook(int id) { m_hooks.erase(id); }

void Engine::advance_time(double real_dt)
{
    if (real_dt < 0)
        real_dt = 0;
    m_time.frame_count += 1;
    if (m_real_clock)
        m_time.realtime_since_startup = m_real_clock();
    else
        m_time.realtime_since_startup += real_dt;
    // Only the game clocks are capped; realtime_since_startup gets the full step. With a cap of
    // 0.1, a time_scale of 2, no real clock and real_dt 0.5, real time grows by 0.5, unscaled_time
    // by 0.1 and time by 0.2. A time_scale of 0 stops time but not unscaled_time.
    double dt = std::min(real_dt, m_time.maximum_delta_time);
    m_time.unscaled_delta_time = dt;
    m_time.unscaled_time += dt;
    m_time.delta_time = dt * m_time.time_scale;
    m_time.time += m_time.delta_time;
}

void Engine::enter_stage(FrameStage stage) { m_stage = stage; }

void Engine::step_frame(double real_dt)
{
    if (m_stage != FrameStage::idle) {
        log_error("step_frame: a frame cannot start inside the " + std::string(stage_name(m_stage)) +
                  " stage of another; refused");
        return;
    }
    Engine* prev = g_current;
    g_current = this;
    auto const work_started = std::chrono::steady_clock::now();
    advance_time(real_dt);

    enter_stage(FrameStage::main_queue);
    run_main_queue();
    // Loops over a copy, so a hook may add or remove hooks. A hook added now first runs next
    // frame, and one removed now still runs in this pass.
    for (auto const& [id, hook] : std::map<int, std::function<void()>>(m_hooks))
        hook();
    run_systems(FrameStage::main_queue);

    enter_stage(FrameStage::input);
    apply_input();
    run_systems(FrameStage::input);

    run_fixed_steps(); // fixed_step and contacts, once per step

    // Starts come before the frame calls, so a component waiting for its start gets it ahead of
    // its first frame call.
    enter_stage(FrameStage::start);
    run_pending_starts();
    run_systems(FrameStage::start);

    enter_stage(FrameStage::frame);
    run_frame_calls();
    run_systems(FrameStage::frame);

    enter_stage(FrameStage::routines);
    resume_where(WaitKind::next_frame);
    resume_where(WaitKind::game_seconds);
    resume_where(WaitKind::real_seconds);
    resume_where(WaitKind::until);
    run_systems(FrameStage::routines);

    enter_stage(FrameStage::timed_calls);
    run_timed_calls();
    run_systems(FrameStage::timed_calls);

    enter_stage(FrameStage::late);
    run_systems(FrameStage::late);

    enter_stage(FrameStage::render);
    run_systems(FrameStage::render);

    enter_stage(FrameStage::end_of_frame);
    resume_where(WaitKind::end_of_frame);
    run_systems(FrameStage::end_of_frame);

    enter_stage(FrameStage::sweep);
    // Routines go before objects for the same reason as in the destructor: their locals may point
    // into components about to be freed.
    sweep_routines();
    sweep_destroyed();
    run_systems(FrameStage::sweep);

    enter_stage(FrameStage::scene_load);
    if (m_scene_pending) {
        // Cleared before the load, not after, so a request flag set while the scene is being built
        // survives to the next frame.
        m_scene_pending = false;
        perform_scene_load(m_pending_scene);
    }
    run_systems(FrameStage::scene_load);

    enter_stage(FrameStage::idle);
    m_last_frame_duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - work_started).count();
    // Drops the slots that remove_system could only null while a stage was running.
    for (auto& list : m_systems)
        std::erase(list, nullptr);
    g_current = prev ? prev : this;
}

void Engine::run_frames(int n, double dt)
{
    for (int i = 0; i < n; ++i)
        step_frame(dt);
}

} // namespace reef
