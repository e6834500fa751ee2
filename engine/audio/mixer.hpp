#pragma once
// Voices over shared clips, mixed into the output buffer by SDL's mixing call.
// play/stop/take_ended come from the main thread, mix from whichever thread
// pulls the output (the audio device's, or the main thread for the null
// sink); one lock orders them. A voice starts at the clip's first frame; a
// looping voice wraps at its end, another ends there and is reported once by
// take_ended. A streamed clip is decoded by its voice as it is mixed, a block
// at a time; its loop starts the decoder again at the first frame.
#include "engine/audio/sound_clip.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace reef {

using VoiceId = unsigned long long; // 0 is no voice

enum class Looping { once, loop };

class Mixer {
public:
    VoiceId play(std::shared_ptr<SoundClip const> clip, Looping looping);
    // Silences the voice from the next mixed frame; an ended voice is ignored.
    void stop(VoiceId voice);
    void stop_all();
    bool is_playing(VoiceId voice) const;
    std::size_t voice_count() const;
    // Overwrites `frames` frames (mix_channels samples each) of `out`: the
    // voices' sum, through a limiter that keeps every sample within
    // limiter_ceiling (below full scale) and leaves a sum under it untouched.
    void mix(float* out, std::size_t frames);
    static constexpr float limiter_ceiling = 0.89f; // -1 dB
    // Voices that reached their clip's end since the last call.
    std::vector<VoiceId> take_ended();

private:
    struct Voice {
        VoiceId id;
        std::shared_ptr<SoundClip const> clip;
        std::size_t position; // in frames
        Looping looping;
        std::unique_ptr<ClipDecoder> stream; // a streamed clip's
    };
    // False when the voice reached its end.
    bool mix_samples(Voice& v, float* out, std::size_t frames);
    bool mix_stream(Voice& v, float* out, std::size_t frames);
    void limit(float* out, std::size_t frames);

    mutable std::mutex m_mutex;
    float m_gain = 1; // the limiter's, carried from one buffer to the next
    std::vector<Voice> m_voices;
    std::vector<VoiceId> m_ended;
    std::vector<std::int16_t> m_decoded; // a streamed voice's block
    VoiceId m_next = 1;
};

} // namespace reef
