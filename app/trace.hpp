#pragma once
// The trace: one JSON object per line with frame, game time t, wall (Unix ms)
// and ev. Engine events arrive on the main thread; log lines may arrive from
// any thread, so writing is serialised. Credentials are masked before writing.
#include "engine/scene/engine.hpp"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace reef {

// Replaces credential values (session ids, cookies, passwords) by "***".
std::string mask_credentials(std::string text);

class Trace : public EngineObserver {
public:
    // An empty path writes nothing (only the observer duties stay). Under the
    // device every start of a run appends to the one file the device began.
    explicit Trace(std::string const& path, bool append = false);
    ~Trace() override;

    bool is_open() const { return m_file != nullptr; }
    // REEF_TRACE_EVERY_FRAME=1 in the environment: every slider and alpha
    // change, and a "frame" event with each frame's seconds (for measuring).
    bool every_frame() const { return m_every_frame && m_file; }
    void frame(double seconds);
    void set_frame(unsigned long long frame, double t);

    void on_scene_loaded(std::string const& name) override;
    void on_ui_changed(SceneObject const& o, char const* kind, std::string const& value) override;
    void on_active_changed(SceneObject const& o, bool active) override;
    void on_routine_error(std::string const& text) override;
    void on_sound(std::string const& path, std::string const& clip, char const* action) override;
    void on_contact(ContactKind kind, ContactPhase phase, SceneObject const& a, SceneObject const& b) override;
    void on_game_event(std::string const& ev, std::string const& fields_json) override { write(ev, fields_json); }
    void quit(int code);
    // The first event of each start: the core's version and whether it runs
    // a hot patch on trial.
    void start(std::string const& version, bool patch_on_trial);
    // Free-form events (dump output, scenario notes).
    void write(std::string const& ev, std::string const& fields_json);

private:
    std::FILE* m_file = nullptr;
    std::mutex m_mutex;
    std::atomic<unsigned long long> m_frame{0};
    std::atomic<double> m_t{0};
    int m_sink = 0;
    bool m_every_frame = false;
    std::map<std::string, double> m_continuous; // last traced slider and alpha values (main thread)
};

} // namespace reef
