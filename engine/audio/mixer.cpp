#include "engine/audio/mixer.hpp"

#include "engine/audio/mix_format.hpp"

#include <SDL_audio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace reef {

VoiceId Mixer::play(std::shared_ptr<SoundClip const> clip, Looping looping)
{
    if (!clip || clip->frames() == 0)
        return 0;
    std::lock_guard lock(m_mutex);
    VoiceId id = m_next++;
    m_voices.push_back({id, std::move(clip), 0, looping});
    return id;
}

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
        Voice& v = *it;
        std::size_t const length = v.clip->frames();
        std::size_t done = 0;
        bool ended = false;
        while (done < frames) {
            std::size_t n = std::min(frames - done, length - v.position);
            float* dst = out + done * mix_channels;
            std::int16_t const* src = v.clip->samples.data() + v.position * mix_channels;
            for (std::size_t i = 0; i < n * mix_channels; ++i)
                dst[i] += static_cast<float>(src[i]) * SoundClip::sample_scale;
            done += n;
            v.position += n;
            if (v.position == length) {
                if (v.looping == Looping::once) {
                    ended = true;
                    break;
                }
                v.position = 0;
            }
        }
        if (ended) {
            m_ended.push_back(v.id);
            it = m_voices.erase(it);
        } else {
            ++it;
        }
    }
    limit(out, frames);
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
