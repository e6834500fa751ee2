/*
 * Once a frame, the late stage compares the scene's SoundSources with a record kept for each, and
 * turns the differences into voices started or stopped in the mixer. A source's play count tells a
 * new play() from one already handled, and voice 0 stands for no voice. Without a device the same
 * stage then pulls the mixer itself, after the sync, so a sound started in a frame is heard in
 * that frame's levels.
 */
#include "engine/audio/sound_system.hpp"

#include "engine/audio/audio_device.hpp"
#include "engine/audio/mix_format.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <algorithm>
#include <cmath>

namespace reef {

SoundSystem::SoundSystem(std::filesystem::path sounds_folder, SoundOutput output) : m_clips(std::move(sounds_folder))
{
    if (output == SoundOutput::device) {
        std::string error;
        // A failed open leaves m_device null, which is all that output() and run_stage look at to
        // fall back to the null sink.
        m_device = AudioDevice::open(m_mixer, error);
        if (!m_device)
            log_error("sound is off: no sound device (" + error + ")");
    }
}

SoundSystem::~SoundSystem()
{
    // The device goes first: it pulls m_mixer from its own thread, which must not go on while the
    // mixer is emptied and destroyed.
    m_device.reset();
    m_mixer.stop_all();
}

SoundOutput SoundSystem::output() const { return m_device ? SoundOutput::device : SoundOutput::null_sink; }

void SoundSystem::run_stage(Engine& engine, FrameStage s)
{
    if (s != stage)
        return;
    sync(engine);
    if (m_device)
        return;
    m_sink_clock += engine.time().unscaled_delta_time;
    // The running total is rounded, not the single step, so rounding errors do not add up. At
    // 48000 frames a second and steps of 1/70 s the totals are 686, 1371 and 2057, which gives
    // pulls of 686, 685 and 686 frames.
    auto due = static_cast<std::uint64_t>(std::llround(m_sink_clock * mix_rate));
    if (due > m_sink_clock_frames) {
        pull_null_sink(static_cast<std::size_t>(due - m_sink_clock_frames));
        m_sink_clock_frames = due;
    }
}

void SoundSystem::pull_null_sink(std::size_t frames)
{
    constexpr std::size_t block = 1024;
    m_scratch.resize(block * mix_channels);
    while (frames > 0) {
        std::size_t n = std::min(frames, block);
        m_mixer.mix(m_scratch.data(), n);
        for (std::size_t f = 0; f < n; ++f) {
            float loudest = 0;
            for (int c = 0; c < mix_channels; ++c)
                loudest = std::max(loudest, std::fabs(m_scratch[f * mix_channels + c]));
            if (loudest > 0.001f)
                ++m_levels.audible_frames;
            m_levels.peak = std::max(m_levels.peak, loudest);
        }
        m_levels.frames += n;
        frames -= n;
    }
}

void SoundSystem::sync(Engine& engine)
{
    ++m_pass;
    std::vector<VoiceId> ended = m_mixer.take_ended();
    engine.for_each_object([&](SceneObject& o) {
        for (auto const& c : o.components()) {
            auto* source = dynamic_cast<SoundSource*>(c.get());
            if (!source || c->removed())
                continue;
            // The key is the source's address, which a new source may reuse after the old one is
            // destroyed. The expired life pointer tells the two apart.
            auto [it, fresh] = m_tracked.try_emplace(source);
            Tracked& t = it->second;
            if (!fresh && t.life.expired()) {
                // A new source where a destroyed one was.
                if (t.voice)
                    m_mixer.stop(t.voice);
                fresh = true;
            }
            // plays_seen starts at 0, so a source that was played before it was first seen here
            // counts as newly played in update.
            if (fresh)
                t = Tracked{source->life(), o.path(), source->clip, 0, 0, 0};
            t.seen_in_pass = m_pass;
            update(engine, *source, t, ended);
        }
    });
    for (auto it = m_tracked.begin(); it != m_tracked.end();) {
        if (it->second.seen_in_pass == m_pass) {
            ++it;
            continue;
        }
        // Destroyed or removed since the last frame.
        if (it->second.voice && m_mixer.is_playing(it->second.voice)) {
            m_mixer.stop(it->second.voice);
            notify(engine, it->second, "stop");
        }
        it = m_tracked.erase(it);
    }
}

void SoundSystem::update(Engine& engine, SoundSource& source, Tracked& t, std::vector<VoiceId> const& ended)
{
    if (t.voice && std::find(ended.begin(), ended.end(), t.voice) != ended.end()) {
        t.voice = 0;
        // If play() was called again since, the source must stay playing, so that the block below
        // gives it a new voice.
        if (source.play_count() == t.plays_seen) {
            source.stop();
            notify(engine, t, "end");
        }
    }
    bool const live = source.is_active_and_enabled();
    if (source.play_count() != t.plays_seen) {
        // Noted before anything can fail, so a clip that cannot be played is tried once per play()
        // and not again in every frame.
        t.plays_seen = source.play_count();
        if (source.is_playing()) {
            if (t.voice) {
                m_mixer.stop(t.voice);
                t.voice = 0;
            }
            if (!live) {
                source.stop();
                return;
            }
            t.clip = source.clip;
            t.path = source.object().path();
            auto clip = m_clips.find(source.clip);
            if (!clip) {
                source.stop();
                return;
            }
            t.voice = m_mixer.play(std::move(clip), source.loop ? Looping::loop : Looping::once);
            notify(engine, t, "play");
            return;
        }
    }
    // Also reached when play() and stop() both came since the last frame: the count moved, but the
    // source is not playing, so an older voice still has to go.
    if (t.voice && (!source.is_playing() || !live)) {
        m_mixer.stop(t.voice);
        t.voice = 0;
        source.stop();
        notify(engine, t, "stop");
    }
}

void SoundSystem::notify(Engine& engine, Tracked const& t, char const* action)
{
    if (auto* o = engine.observer())
        o->on_sound(t.path, t.clip, action);
}

} // namespace reef
