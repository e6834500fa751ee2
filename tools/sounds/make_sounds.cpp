// Writes the game's sound clips, synthesised from scratch, into a folder:
//   shot.wav        a volley leaving the cannon
//   explosion.wav   an enemy destroyed
//   click.wav       a button press
//   music_loop.ogg  the background music, two bars that loop seamlessly
// The output is the same on every run (fixed noise seed).
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr double pi = 3.14159265358979323846;

struct Noise {
    std::uint32_t state = 0x9e3779b9u;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state / 2147483648.0 - 1.0;
    }
};

std::vector<float> shot()
{
    // A falling square chirp over a short burst of noise.
    int const n = rate * 18 / 100;
    std::vector<float> out(n);
    Noise noise;
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double freq = 1400.0 * std::exp(-t * 14.0) + 180.0;
        phase += freq / rate;
        double square = std::fmod(phase, 1.0) < 0.5 ? 1.0 : -1.0;
        double env = std::exp(-t * 22.0);
        double burst = noise.next() * std::exp(-t * 60.0);
        out[i] = static_cast<float>(0.45 * env * square + 0.35 * burst);
    }
    return out;
}

std::vector<float> explosion()
{
    // Low-passed noise with a slow decay and a falling thump beneath it.
    int const n = rate * 8 / 10;
    std::vector<float> out(n);
    Noise noise;
    double low = 0, phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double cutoff = 0.02 + 0.25 * std::exp(-t * 6.0);
        low += cutoff * (noise.next() - low);
        phase += (90.0 * std::exp(-t * 3.0) + 30.0) / rate;
        double thump = std::sin(2 * pi * phase) * std::exp(-t * 5.0);
        double env = t < 0.005 ? t / 0.005 : std::exp(-(t - 0.005) * 4.5);
        out[i] = static_cast<float>(0.9 * env * low * 3.0 + 0.5 * thump);
    }
    for (float& s : out)
        s = static_cast<float>(std::tanh(s));
    return out;
}

std::vector<float> click()
{
    int const n = rate * 4 / 100;
    std::vector<float> out(n);
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        out[i] = static_cast<float>(0.6 * std::sin(2 * pi * 2200.0 * t) * std::exp(-t * 160.0));
    }
    return out;
}

double note_freq(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Adds a plucked note (a few harmonics, exponential decay) that dies out
// before `length` ends, so a loop boundary never cuts a note.
void pluck(std::vector<float>& stereo, int start, int length, int midi, double gain, double pan)
{
    double f = note_freq(midi);
    for (int i = 0; i < length && start + i < static_cast<int>(stereo.size() / 2); ++i) {
        double t = static_cast<double>(i) / rate;
        double fade = i > length - 400 ? (length - i) / 400.0 : 1.0;
        double env = std::exp(-t * 5.0) * std::min(1.0, t / 0.004) * fade;
        double v = std::sin(2 * pi * f * t) + 0.3 * std::sin(4 * pi * f * t) + 0.12 * std::sin(6 * pi * f * t);
        v *= gain * env;
        stereo[2 * (start + i)] += static_cast<float>(v * (1.0 - pan));
        stereo[2 * (start + i) + 1] += static_cast<float>(v * pan);
    }
}

std::vector<float> music_loop()
{
    // 120 beats a minute, two bars of 4/4: eighth-note arpeggios over a bass.
    int const eighth = rate / 4;
    int const steps = 16;
    std::vector<float> stereo(static_cast<std::size_t>(eighth) * steps * 2, 0.0f);
    int const bass[] = {45, 45, 41, 43}; // A2 A2 F2 G2, one a half bar
    int const arp[] = {0, 7, 12, 16, 12, 7, 3, 7};
    for (int s = 0; s < steps; ++s) {
        int root = bass[s / 4];
        if (s % 4 == 0)
            pluck(stereo, s * eighth, eighth * 4, root, 0.35, 0.5);
        pluck(stereo, s * eighth, eighth, root + 12 + arp[s % 8], 0.18, s % 2 ? 0.7 : 0.3);
    }
    return stereo;
}

bool write(std::filesystem::path const& file, std::vector<float> const& samples, int channels, int format)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!out) {
        std::fprintf(stderr, "reef-make-sounds: %s: %s\n", file.c_str(), sf_strerror(nullptr));
        return false;
    }
    if (format & SF_FORMAT_VORBIS) {
        double quality = 0.4;
        sf_command(out, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
    sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
    bool ok = sf_writef_float(out, samples.data(), frames) == frames;
    if (!ok)
        std::fprintf(stderr, "reef-make-sounds: %s: %s\n", file.c_str(), sf_strerror(out));
    return sf_close(out) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: reef-make-sounds OUTDIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "reef-make-sounds: %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    int const wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    bool ok = write(dir / "shot.wav", shot(), 1, wav) && write(dir / "explosion.wav", explosion(), 1, wav) &&
              write(dir / "click.wav", click(), 1, wav) &&
              write(dir / "music_loop.ogg", music_loop(), 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    return ok ? 0 : 1;
}
