#include "engine/audio/sound_clip.hpp"

#include "engine/audio/mix_format.hpp"

#include <SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace reef {

std::size_t SoundClip::frames() const { return samples.size() / mix_channels; }

namespace {

struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct StreamFreer {
    void operator()(SDL_AudioStream* s) const { SDL_FreeAudioStream(s); }
};

} // namespace

std::shared_ptr<SoundClip> decode_clip(std::filesystem::path const& file, std::string& error)
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> in(sf_open(file.c_str(), SFM_READ, &info));
    if (!in) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels < 1 || info.channels > 2) {
        error = std::to_string(info.channels) + " channels (1 or 2 are played)";
        return nullptr;
    }
    if (info.samplerate < 1000 || info.samplerate > 192000) {
        error = "sample rate " + std::to_string(info.samplerate) + " Hz";
        return nullptr;
    }
    auto const limit = static_cast<sf_count_t>(max_clip_seconds * info.samplerate);
    if (info.frames > limit) {
        error = "longer than " + std::to_string(static_cast<int>(max_clip_seconds)) + " s";
        return nullptr;
    }
    // Read in blocks rather than trusting the header's frame count: a small
    // file may promise far more than it holds, and a truncated one less.
    constexpr sf_count_t block = 16384;
    std::vector<float> source;
    sf_count_t got = 0;
    for (;;) {
        source.resize(static_cast<std::size_t>(got + block) * info.channels);
        sf_count_t n = sf_readf_float(in.get(), source.data() + got * info.channels, block);
        if (n <= 0)
            break;
        got += n;
        if (got > limit) {
            error = "longer than " + std::to_string(static_cast<int>(max_clip_seconds)) + " s";
            return nullptr;
        }
    }
    if (got == 0) {
        error = sf_error(in.get()) ? std::string("no samples decoded: ") + sf_strerror(in.get()) : "holds no samples";
        return nullptr;
    }
    // SDL's resampler keeps its last input frames back even when flushed:
    // silence behind the clip pushes them out, and the result is cut to length.
    constexpr std::size_t resampler_tail = 1024;
    source.resize(static_cast<std::size_t>(got) * info.channels);
    source.resize(static_cast<std::size_t>(got + resampler_tail) * info.channels, 0.0f);
    auto const frames_out = static_cast<std::size_t>(
        std::llround(static_cast<double>(got) * mix_rate / info.samplerate));

    std::unique_ptr<SDL_AudioStream, StreamFreer> stream(SDL_NewAudioStream(
        AUDIO_F32SYS, static_cast<Uint8>(info.channels), info.samplerate, mix_sdl_format, mix_channels, mix_rate));
    if (!stream) {
        error = std::string("cannot convert: ") + SDL_GetError();
        return nullptr;
    }
    if (SDL_AudioStreamPut(stream.get(), source.data(), static_cast<int>(source.size() * sizeof(float))) != 0 ||
        SDL_AudioStreamFlush(stream.get()) != 0) {
        error = std::string("cannot convert: ") + SDL_GetError();
        return nullptr;
    }
    auto clip = std::make_shared<SoundClip>();
    clip->name = file.stem().string();
    clip->samples.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream.get())) / sizeof(float));
    int bytes = SDL_AudioStreamGet(stream.get(), clip->samples.data(),
                                   static_cast<int>(clip->samples.size() * sizeof(float)));
    if (bytes < 0) {
        error = std::string("cannot convert: ") + SDL_GetError();
        return nullptr;
    }
    clip->samples.resize(std::min(static_cast<std::size_t>(bytes) / sizeof(float) / mix_channels, frames_out) *
                         mix_channels);
    if (clip->samples.empty()) {
        error = "holds no samples";
        return nullptr;
    }
    return clip;
}

} // namespace reef
