/*
 * Sums the playing voices into one interleaved float buffer and keeps the sum under a ceiling.
 * play appends a voice, with its own decoder when the clip is streamed; mix clears the buffer,
 * lets each voice add its frames, moves the ids of finished voices to m_ended and runs the limiter
 * last. The public methods take m_mutex themselves; mix_samples, mix_stream and limit take no lock
 * and count on mix holding it.
 */
#include "engine/audio/mixer.hpp"

#include "engine/audio/mix_format.hpp"

#include <SDL_audio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace reef {

// Returns 0 for a null or unplayable clip or one whose decoder does not open; ids count up from 1,
// so 0 stays free to mean failure.
VoiceId Mixer::play(std::shared_ptr<SoundClip const> clip, Looping looping)
{
    if (!clip || !clip->is_playable())
        return 0;
    std::unique_ptr<ClipDecoder> stream;
    if (clip->is_streamed()) {
        // Opened here, outside the lock the mixing thread waits on.
        std::string error;
        stream = ClipDecoder::open(clip->encoded, error);
        if (!stream)
            return 0;
    }
    std::lock_guard lock(m_mutex);
    VoiceId id = m_next++;
    m_voices.push_back({id, std::move(clip), 0, looping, std::move(stream)});
    return id;
}

// An id erased here does not go to m_ended, so a stopped voice is not reported as ended. Id 0
// matches nothing.
void Mixer::stop(VoiceId voice)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_voices, [voice](Voice const& v) { return v.id == voice; });
}

void Mixer::stop_all()
{
    std::lock_guard lock(m_mutex);
    m_voices.clear();
}

bool Mixer::is_playing(VoiceId voice) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_voices.begin(), m_voices.end(), [voice](Voice const& v) { return v.id == voice; });
}

std::size_t Mixer::voice_count() const
{
    std::lock_guard lock(m_mutex);
    return m_voices.size();
}

void Mixer::mix(float* out, std::size_t frames)
{
    std::memset(out, 0, frames * mix_channels * sizeof(float));
    std::lock_guard lock(m_mutex);
    for (auto it = m_voices.begin(); it != m_voices.end();) {
        bool const going = it->stream ? mix_stream(*it, out, frames) : mix_samples(*it, out, frames);
        if (!going) {
            m_ended.push_back(it->id);
            it = m_voices.erase(it);
        } else {
            ++it;
        }
    }
    // Runs with no voices too, so the gain goes on recovering through silence.
    limit(out, frames);
}

namespace {

void add(float* dst, std::int16_t const* src, std::size_t frames)
{
    for (std::size_t i = 0; i < frames * mix_channels; ++i)
        dst[i] += static_cast<float>(src[i]) * SoundClip::sample_scale;
}

} // namespace

bool Mixer::mix_samples(Voice& v, float* out, std::size_t frames)
{
    std::size_t const length = v.clip->frames();
    std::size_t done = 0;
    while (done < frames) {
        std::size_t n = std::min(frames - done, length - v.position);
        add(out + done * mix_channels, v.clip->samples.data() + v.position * mix_channels, n);
        done += n;
        v.position += n;
        // Reached also when the clip ends on the buffer's last frame: 100 frames pulled as 60 and
        // 40 end in the second call.
        if (v.position == length) {
            if (v.looping == Looping::once)
                return false;
            v.position = 0;
        }
    }
    return true;
}

bool Mixer::mix_stream(Voice& v, float* out, std::size_t frames)
{
    constexpr std::size_t block = 1024;
    m_decoded.resize(block * mix_channels);
    std::size_t done = 0;
    while (done < frames) {
        std::size_t const want = std::min(frames - done, block);
        std::size_t const n = v.stream->read(m_decoded.data(), want);
        add(out + done * mix_channels, m_decoded.data(), n);
        done += n;
        v.position += n;
        // A short read means the decoder is at its end. A clip that ends exactly on a block's edge
        // gives a full read first; the next read, of 0 frames, shows the end.
        if (n < want) {
            // A loop that gives nothing from its first frame would spin here.
            if (v.looping == Looping::once || v.position == 0 || !v.stream->rewind())
                return false;
            v.position = 0;
        }
    }
    return true;
}

void Mixer::limit(float* out, std::size_t frames)
{
    // Instant attack: the gain drops to what keeps this frame under the
    // ceiling; it recovers towards 1 over about a tenth of a second.
    float const release = 1.0f - std::exp(-1.0f / (0.1f * static_cast<float>(mix_rate)));
    for (std::size_t f = 0; f < frames; ++f) {
        float* frame = out + f * mix_channels;
        float peak = 0;
        for (int c = 0; c < mix_channels; ++c)
            peak = std::max(peak, std::abs(frame[c]));
        m_gain += (1.0f - m_gain) * release;
        // Checked after the recovery step, so that step cannot lift this frame over the ceiling: a
        // peak of 1.78 gives 0.89 / 1.78 = 0.5. Both channels share the gain, which keeps their
        // balance.
        if (peak * m_gain > limiter_ceiling)
            m_gain = limiter_ceiling / peak;
        if (m_gain < 1.0f)
            for (int c = 0; c < mix_channels; ++c)
                frame[c] = std::clamp(frame[c] * m_gain, -limiter_ceiling, limiter_ceiling);
    }
}

std::vector<VoiceId> Mixer::take_ended()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_ended, {});
}

} // namespace reef
