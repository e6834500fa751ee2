/*
 * Turns the bytes of a sound file into a clip at the mix rate, with libsndfile decoding and the
 * Resampler converting. decode_clip on a path loads the file and hands its bytes to the other
 * decode_clip, which keeps either all samples or, for a long and well packed clip, the encoded
 * bytes. Both ways go through ClipDecoder: start opens the bytes, read takes converted frames and
 * calls pull_source when the resampler runs dry, and rewind starts over. Failed decoding comes
 * back as null with the reason in error.
 */
#include "engine/audio/sound_clip.hpp"

#include "engine/audio/mix_format.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace reef {

// A streamed clip keeps its samples empty, so this is 0 for it.
std::size_t SoundClip::frames() const { return samples.size() / mix_channels; }

// Takes interleaved floats already at the mix rate and channel count; 0.5 becomes 16384 and 1.0 is
// clamped to 32767.
void SoundClip::set_samples(std::span<float const> floats)
{
    samples.resize(floats.size());
    for (std::size_t i = 0; i < floats.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::clamp(std::lround(floats[i] * 32768.0f), -32768L, 32767L));
}

namespace {

using Sample = std::int16_t;
constexpr int out_frame_bytes = static_cast<int>(sizeof(Sample)) * mix_channels;
constexpr sf_count_t source_block = 2048;

std::string too_long_text() { return "longer than " + std::to_string(static_cast<int>(max_clip_seconds)) + " s"; }

// The clip's length at the mix rate for this many source frames.
long long mix_frames(long long source_frames, int rate)
{
    return std::llround(static_cast<double>(source_frames) * mix_rate / rate);
}

} // namespace

// libsndfile's virtual I/O over a byte span: reads never go past its end.
struct ClipDecoder::Reader {
    std::span<std::uint8_t const> bytes;
    sf_count_t at = 0;
    SF_VIRTUAL_IO io{&length, &seek, &read, &write, &tell};

    static sf_count_t length(void* self) { return static_cast<sf_count_t>(static_cast<Reader*>(self)->bytes.size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* self)
    {
        auto* r = static_cast<Reader*>(self);
        sf_count_t const size = length(self);
        sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? r->at + offset : size + offset;
        // Refused with the position unchanged; size itself is allowed, as the place just past the
        // last byte.
        if (to < 0 || to > size)
            return -1;
        return r->at = to;
    }
    static sf_count_t read(void* out, sf_count_t count, void* self)
    {
        auto* r = static_cast<Reader*>(self);
        sf_count_t n = std::clamp<sf_count_t>(length(self) - r->at, 0, count);
        if (n > 0) // an empty file's bytes have no address
            std::memcpy(out, r->bytes.data() + r->at, static_cast<std::size_t>(n));
        r->at += n;
        return n;
    }
    static sf_count_t write(void const*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* self) { return static_cast<Reader*>(self)->at; }
};

// Shares ownership through m_keep, so the decoder can outlive the clip it was opened from. Moving
// the pointer does not move the vector, so the view stays right.
std::unique_ptr<ClipDecoder> ClipDecoder::open(std::shared_ptr<std::vector<std::uint8_t> const> bytes,
                                               std::string& error)
{
    if (!bytes) {
        error = "no bytes";
        return nullptr;
    }
    std::span<std::uint8_t const> view(*bytes);
    auto d = open(view, error);
    if (d)
        d->m_keep = std::move(bytes);
    return d;
}

// The bytes are not copied: they must stay alive as long as the decoder is read or rewound.
std::unique_ptr<ClipDecoder> ClipDecoder::open(std::span<std::uint8_t const> bytes, std::string& error)
{
    std::unique_ptr<ClipDecoder> d(new ClipDecoder);
    d->m_bytes = bytes;
    if (!d->start(error))
        return nullptr;
    return d;
}

ClipDecoder::~ClipDecoder() { close(); }

void ClipDecoder::close()
{
    m_resampler.reset();
    // Done before m_reader goes, since libsndfile holds a pointer to it. m_file is then nulled, so
    // a second close does nothing.
    if (m_file)
        sf_close(static_cast<SNDFILE*>(m_file));
    m_file = nullptr;
    m_reader.reset();
}

bool ClipDecoder::start(std::string& error)
{
    close();
    m_reader = std::make_unique<Reader>();
    m_reader->bytes = m_bytes;
    SF_INFO info{};
    m_file = sf_open_virtual(&m_reader->io, SFM_READ, &info, m_reader.get());
    if (!m_file) {
        error = sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.channels > 2) {
        error = std::to_string(info.channels) + " channels (1 or 2 are played)";
        close();
        return false;
    }
    if (info.samplerate < 1000 || info.samplerate > 192000) {
        error = "sample rate " + std::to_string(info.samplerate) + " Hz";
        close();
        return false;
    }
    m_channels = info.channels;
    m_rate = info.samplerate;
    m_header_frames = info.frames;
    // A new one starts at output frame 0 with nothing pending, so a loop's second pass gives the
    // same samples as the first.
    m_resampler = std::make_unique<Resampler>(m_rate, m_channels);
    m_block.assign(static_cast<std::size_t>(source_block) * m_channels, 0.0f);
    m_source_ended = false;
    m_too_long = false;
    m_source_error.clear();
    return true;
}

// Opens the bytes again rather than seeking. On failure the decoder is left closed and read gives
// 0 frames.
bool ClipDecoder::rewind()
{
    std::string error;
    if (start(error))
        return true;
    close();
    return false;
}

void ClipDecoder::pull_source()
{
    auto* file = static_cast<SNDFILE*>(m_file);
    sf_count_t n = sf_readf_float(file, m_block.data(), source_block);
    // sf_error tells a broken stream from a plain end; either way the frames before it are still
    // given out.
    if (n <= 0) {
        if (sf_error(file))
            m_source_error = sf_strerror(file);
        m_source_ended = true;
        m_resampler->finish();
        return;
    }
    auto const limit = static_cast<long long>(max_clip_seconds * m_rate);
    // Counts what is really decoded, for files whose header gives too short a length. With a 60 s
    // limit a 44.1 kHz file may give 2646000 frames; what the block holds past that is cut off.
    if (m_resampler->source_frames() + n > limit) {
        m_too_long = true;
        n = limit - m_resampler->source_frames();
    }
    m_resampler->put(m_block.data(), static_cast<std::size_t>(n));
    if (m_too_long) {
        m_source_ended = true;
        m_resampler->finish();
    }
}

std::size_t ClipDecoder::read(std::int16_t* out, std::size_t frames)
{
    std::size_t done = 0;
    while (done < frames && m_resampler) {
        done += m_resampler->take(out + done * mix_channels, frames - done);
        // After the source has ended, one more take is made before the break, which brings out the
        // tail that finish released.
        if (done < frames) {
            if (m_source_ended)
                break;
            pull_source();
        }
    }
    return done;
}

namespace {

std::shared_ptr<SoundClip> keep_decoded(ClipDecoder& d, std::string& error)
{
    auto clip = std::make_shared<SoundClip>();
    constexpr std::size_t piece = 4096;
    // Room for what the header promises, within a streamed clip's threshold
    // (a header may promise far more than the file holds).
    auto const promised = static_cast<std::size_t>(std::max(0LL, mix_frames(d.header_frames(), d.source_rate())));
    // One piece more than promised, because the last resize below reaches past the clip's end.
    clip->samples.reserve(std::min(promised + piece, stream_from_bytes / out_frame_bytes) * mix_channels);
    std::size_t got = 0;
    for (;;) {
        clip->samples.resize((got + piece) * mix_channels);
        std::size_t n = d.read(clip->samples.data() + got * mix_channels, piece);
        got += n;
        // A short read is the end; a clip of exactly 4096 frames needs a second read that gives 0.
        if (n < piece)
            break;
    }
    if (d.too_long()) {
        error = too_long_text();
        return nullptr;
    }
    if (got == 0) {
        error = d.source_error().empty() ? "holds no samples" : "no samples decoded: " + d.source_error();
        return nullptr;
    }
    clip->samples.resize(got * mix_channels);
    clip->samples.shrink_to_fit();
    return clip;
}

} // namespace

std::shared_ptr<SoundClip> decode_clip(std::span<std::uint8_t const> bytes, std::string name, std::string& error,
                                       ClipKeeping keeping)
{
    auto d = ClipDecoder::open(bytes, error);
    if (!d)
        return nullptr;
    if (d->header_frames() > static_cast<long long>(max_clip_seconds * d->source_rate())) {
        error = too_long_text();
        return nullptr;
    }
    double const decoded_bytes = static_cast<double>(mix_frames(d->header_frames(), d->source_rate())) * out_frame_bytes;
    // Besides passing the size threshold, the decoded data must be at least four times the file: 4
    // s come to 4 * 48000 * 4 = 768000 bytes, so the file may have 192000 at most. A 16-bit stereo
    // WAV at 48 kHz is about as big as its samples and is kept decoded.
    bool const stream = keeping == ClipKeeping::streamed_when_long && decoded_bytes > stream_from_bytes &&
                        static_cast<double>(bytes.size()) * 4 <= decoded_bytes;
    std::shared_ptr<SoundClip> clip;
    if (stream) {
        // What would refuse the decoded clip refuses the stream, at its start.
        Sample first[512 * mix_channels];
        if (d->read(first, 512) == 0) {
            error = d->source_error().empty() ? "holds no samples" : "no samples decoded: " + d->source_error();
            return nullptr;
        }
        clip = std::make_shared<SoundClip>();
        // Copied, because the caller's bytes need not outlive this call. d and the frames it read
        // are dropped; a voice that plays the clip opens a decoder of its own.
        clip->encoded = std::make_shared<std::vector<std::uint8_t> const>(bytes.begin(), bytes.end());
    } else {
        clip = keep_decoded(*d, error);
        if (!clip)
            return nullptr;
    }
    clip->name = std::move(name);
    return clip;
}

std::shared_ptr<SoundClip> decode_clip(std::filesystem::path const& file, std::string& error, ClipKeeping keeping)
{
    // A minute of the largest WAV taken (192 kHz, stereo, 32-bit) and some.
    constexpr std::uintmax_t max_file_bytes = std::uintmax_t{96} << 20;
    std::error_code ec;
    auto const size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = "cannot read it: " + ec.message();
        return nullptr;
    }
    // Tested before the memory is taken. 60 s * 192000 * 2 channels * 4 bytes = 92160000, under
    // the limit of 100663296.
    if (size > max_file_bytes) {
        error = "a file of " + std::to_string(size) + " bytes (at most " + std::to_string(max_file_bytes) + ")";
        return nullptr;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "cannot read it";
        return nullptr;
    }
    // The name is the file's last part without extension: sounds/ui/click.wav gives "click".
    return decode_clip(bytes, file.stem().string(), error, keeping);
}

} // namespace reef
