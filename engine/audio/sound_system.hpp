#pragma once
// Plays the scene's SoundSources through the mixer. Registered by the host for
// the late stage, after everything of the frame that may call play or stop:
// there it starts a voice for each play() since the last frame (from the
// clip's beginning, also when one is still sounding), stops the voice of a
// source that was stopped, switched off, deactivated or destroyed, and marks a
// source whose clip ended as stopped. The engine's observer hears each as a
// sound event (play, stop, end). A clip that cannot be played leaves one error
// line in the engine log and its source stopped; the frame goes on.
//
// Output: the audio device (a window build), or the null sink (headless),
// which mixes the frame's real time worth of samples on the main thread and
// keeps only their level, so a headless run still shows what was heard.
// Main thread only; the device pulls the mixer from its own thread.
#include "engine/audio/clip_library.hpp"
#include "engine/audio/mixer.hpp"
#include "engine/scene/engine_system.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace reef {

class SoundSource;
class AudioDevice;

enum class SoundOutput { null_sink, device };

// What the null sink received.
struct SinkLevels {
    std::uint64_t frames = 0;
    std::uint64_t audible_frames = 0; // a frame with any sample above -60 dB
    float peak = 0;
};

class SoundSystem : public EngineSystem {
public:
    // A device that cannot be opened is an error line and the null sink.
    SoundSystem(std::filesystem::path sounds_folder, SoundOutput output);
    ~SoundSystem() override;

    static constexpr FrameStage stage = FrameStage::late;
    std::string_view system_name() const override { return "sound"; }
    void run_stage(Engine& engine, FrameStage stage) override;

    SoundOutput output() const;
    Mixer& mixer() { return m_mixer; }
    ClipLibrary& clips() { return m_clips; }
    SinkLevels const& sink_levels() const { return m_levels; }
    // Mixes into the null sink at once, as if that much time had passed.
    void pull_null_sink(std::size_t frames);

private:
    struct Tracked {
        std::weak_ptr<void> life;
        std::string path;
        std::string clip;
        int plays_seen;
        VoiceId voice;
        unsigned long long seen_in_pass;
    };
    void sync(Engine& engine);
    void update(Engine& engine, SoundSource& source, Tracked& t, std::vector<VoiceId> const& ended);
    void notify(Engine& engine, Tracked const& t, char const* action);

    ClipLibrary m_clips;
    Mixer m_mixer;
    std::unique_ptr<AudioDevice> m_device;
    std::map<SoundSource const*, Tracked> m_tracked;
    unsigned long long m_pass = 0;
    double m_sink_clock = 0;
    std::uint64_t m_sink_clock_frames = 0;
    SinkLevels m_levels;
    std::vector<float> m_scratch;
};

} // namespace reef
