#include "engine/audio/sound_clip.hpp"

#include "engine/audio/mix_format.hpp"

#include <SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace reef {

std::size_t SoundClip::frames() const { return samples.size() / mix_channels; }

void SoundClip::set_samples(std::span<float const> floats)
{
    samples.resize(floats.size());
    for (std::size_t i = 0; i < floats.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::clamp(std::lround(floats[i] * 32768.0f), -32768L, 32767L));
}

namespace {

struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct StreamFreer {
    void operator()(SDL_AudioStream* s) const { SDL_FreeAudioStream(s); }
};

// Reads an opened source to the end and converts it.
std::shared_ptr<SoundClip> decode_opened(SNDFILE* opened, SF_INFO const& info, std::string& error)
{
    std::unique_ptr<SNDFILE, SndFileCloser> in(opened);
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
    auto const frames_out =
        static_cast<std::size_t>(std::llround(static_cast<double>(got) * mix_rate / info.samplerate));

    std::unique_ptr<SDL_AudioStream, StreamFreer> stream(SDL_NewAudioStream(
        AUDIO_F32SYS, static_cast<Uint8>(info.channels), info.samplerate, AUDIO_S16SYS, mix_channels, mix_rate));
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
    source = {}; // the decoded source is not needed past here
    using Sample = std::int16_t;
    clip->samples.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream.get())) / sizeof(Sample));
    int bytes =
        SDL_AudioStreamGet(stream.get(), clip->samples.data(), static_cast<int>(clip->samples.size() * sizeof(Sample)));
    if (bytes < 0) {
        error = std::string("cannot convert: ") + SDL_GetError();
        return nullptr;
    }
    clip->samples.resize(std::min(static_cast<std::size_t>(bytes) / sizeof(Sample) / mix_channels, frames_out) *
                         mix_channels);
    clip->samples.shrink_to_fit();
    if (clip->samples.empty()) {
        error = "holds no samples";
        return nullptr;
    }
    return clip;
}

// libsndfile's virtual I/O over a byte span: reads never go past its end.
struct MemoryReader {
    std::span<std::uint8_t const> bytes;
    sf_count_t at = 0;

    static sf_count_t length(void* self)
    {
        return static_cast<sf_count_t>(static_cast<MemoryReader*>(self)->bytes.size());
    }
    static sf_count_t seek(sf_count_t offset, int whence, void* self)
    {
        auto* r = static_cast<MemoryReader*>(self);
        sf_count_t const size = length(self);
        sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? r->at + offset : size + offset;
        if (to < 0 || to > size)
            return -1;
        return r->at = to;
    }
    static sf_count_t read(void* out, sf_count_t count, void* self)
    {
        auto* r = static_cast<MemoryReader*>(self);
        sf_count_t n = std::clamp<sf_count_t>(length(self) - r->at, 0, count);
        std::memcpy(out, r->bytes.data() + r->at, static_cast<std::size_t>(n));
        r->at += n;
        return n;
    }
    static sf_count_t write(void const*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* self) { return static_cast<MemoryReader*>(self)->at; }
};

} // namespace

std::shared_ptr<SoundClip> decode_clip(std::filesystem::path const& file, std::string& error)
{
    SF_INFO info{};
    SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
    if (!in) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    auto clip = decode_opened(in, info, error);
    if (clip)
        clip->name = file.stem().string();
    return clip;
}

std::shared_ptr<SoundClip> decode_clip(std::span<std::uint8_t const> bytes, std::string name, std::string& error)
{
    // The reader lives on this frame: decode_opened closes the source before returning.
    MemoryReader reader{bytes};
    SF_VIRTUAL_IO io{&MemoryReader::length, &MemoryReader::seek, &MemoryReader::read, &MemoryReader::write,
                     &MemoryReader::tell};
    SF_INFO info{};
    SNDFILE* in = sf_open_virtual(&io, SFM_READ, &info, &reader);
    if (!in) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    auto clip = decode_opened(in, info, error);
    if (clip)
        clip->name = std::move(name);
    return clip;
}

} // namespace reef
