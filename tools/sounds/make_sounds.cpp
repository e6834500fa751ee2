// Writes the game's sound clips, synthesised from scratch, into a folder:
//   shot.wav        a volley leaving the cannon
//   explosion.wav   an enemy destroyed
//   click.wav       a button press
//   music_loop.ogg  the background music, two bars that loop seamlessly
//   table_fire.wav, table_hit.wav, table_coin.wav, table_bigcatch.wav,
//   table_jackpot.wav   the fish table's cannon, net, coin and fanfares
//   table_music_1.ogg .. table_music_3.ogg   a loop per room, calm to driving
// The output is the same on every run (fixed noise seed).
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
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

// ------------------------------------------------------------ the fish table

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Scales a clip so its loudest sample is `peak`: each clip sits at a known
// level below full scale whatever its voices add up to.
void normalise(std::vector<float>& samples, double peak)
{
    double top = 0;
    for (float s : samples)
        top = std::max(top, std::fabs(static_cast<double>(s)));
    if (top > 0)
        for (float& s : samples)
            s = static_cast<float>(s * peak / top);
}

std::vector<float> table_fire()
{
    // A soft "thoop" under a bright falling zap: the cannon under water.
    int const n = rate * 22 / 100;
    std::vector<float> out(n);
    Noise noise;
    double low = 0, thoop = 0, zap = 0;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        thoop += (320.0 * std::exp(-t * 18.0) + 90.0) / rate;
        zap += (2400.0 * std::exp(-t * 30.0) + 500.0) / rate;
        low += 0.08 * (noise.next() - low);
        double attack = std::min(1.0, t / 0.003);
        out[i] = static_cast<float>(attack * (0.8 * std::sin(2 * pi * thoop) * std::exp(-t * 16.0) +
                                              0.35 * std::sin(2 * pi * zap) * std::exp(-t * 28.0) +
                                              0.6 * low * std::exp(-t * 40.0)));
    }
    normalise(out, 0.6);
    return out;
}

std::vector<float> table_hit()
{
    // The net bursting: a splash of band-passed noise and a hollow knock.
    int const n = rate * 18 / 100;
    std::vector<float> out(n);
    Noise noise;
    double a = 0, b = 0;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double x = noise.next();
        a += 0.35 * (x - a);
        b += 0.06 * (a - b);
        double splash = (a - b) * std::exp(-t * 30.0);
        double knock = std::sin(2 * pi * 620.0 * t) * std::exp(-t * 45.0) + 0.5 * std::sin(2 * pi * 930.0 * t) * std::exp(-t * 60.0);
        out[i] = static_cast<float>(std::min(1.0, t / 0.002) * (1.4 * splash + 0.5 * knock));
    }
    normalise(out, 0.55);
    return out;
}

// A bell-like partial set: bright at the start, the upper partials dying first.
double bell(double f, double t, double decay)
{
    return std::sin(2 * pi * f * t) * std::exp(-t * decay) + 0.45 * std::sin(2 * pi * 2.0 * f * t) * std::exp(-t * decay * 2.0) +
           0.22 * std::sin(2 * pi * 3.01 * f * t) * std::exp(-t * decay * 3.5);
}

void add_bell(std::vector<float>& out, double at, double f, double gain, double decay, double length)
{
    int start = static_cast<int>(at * rate);
    int len = static_cast<int>(length * rate);
    for (int i = 0; i < len && start + i < static_cast<int>(out.size()); ++i) {
        double t = static_cast<double>(i) / rate;
        double fade = i > len - 300 ? (len - i) / 300.0 : 1.0;
        out[start + i] += static_cast<float>(gain * fade * std::min(1.0, t / 0.002) * bell(f, t, decay));
    }
}

std::vector<float> table_coin()
{
    // The classic two-note coin: a short B5 then a ringing E6.
    std::vector<float> out(static_cast<std::size_t>(rate * 0.42));
    add_bell(out, 0.0, note_freq(83), 0.6, 30.0, 0.07);
    add_bell(out, 0.065, note_freq(88), 0.7, 9.0, 0.35);
    normalise(out, 0.5);
    return out;
}

std::vector<float> table_bigcatch()
{
    // A rising major arpeggio that lands on a held chord, coins sprinkled over it.
    std::vector<float> out(static_cast<std::size_t>(rate * 1.5));
    int const notes[] = {72, 76, 79, 84, 88};
    for (int k = 0; k < 5; ++k)
        add_bell(out, k * 0.08, note_freq(notes[k]), 0.5, 5.0, 1.5 - k * 0.08);
    for (int m : {60, 64, 67})
        add_bell(out, 0.4, note_freq(m), 0.35, 2.2, 1.1);
    Noise noise;
    for (int k = 0; k < 8; ++k)
        add_bell(out, 0.45 + k * 0.09, note_freq(91 + static_cast<int>((noise.next() + 1) * 3)), 0.18, 14.0, 0.25);
    normalise(out, 0.75);
    return out;
}

std::vector<float> table_jackpot()
{
    // A fanfare: a brassy triplet call, a climb, then a held chord under a
    // shower of coins.
    int const n = rate * 3;
    std::vector<float> out(n);
    struct Note {
        double at, length;
        int midi;
    };
    Note const brass[] = {{0.0, 0.14, 67}, {0.15, 0.14, 67}, {0.3, 0.14, 67}, {0.45, 0.5, 72},
                          {0.95, 0.2, 76}, {1.15, 0.2, 79}, {1.35, 1.5, 84}};
    for (Note const& note : brass) {
        int start = static_cast<int>(note.at * rate);
        int len = static_cast<int>(note.length * rate);
        double f = note_freq(note.midi);
        for (int i = 0; i < len && start + i < n; ++i) {
            double t = static_cast<double>(i) / rate;
            double env = std::min(1.0, t / 0.02) * (i > len - 800 ? (len - i) / 800.0 : 1.0) * (0.8 + 0.2 * std::exp(-t * 6));
            double vib = 1.0 + 0.004 * std::sin(2 * pi * 5.5 * t) * clamp01(t * 3);
            double v = 0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin(2 * pi * f * vib * h * t) / (h * 1.2);
            out[start + i] += static_cast<float>(0.3 * env * v);
        }
    }
    for (int m : {48, 60, 64, 67})
        add_bell(out, 1.35, note_freq(m), 0.3, 1.2, 1.6);
    Noise noise;
    for (int k = 0; k < 22; ++k)
        add_bell(out, 1.4 + k * 0.06, note_freq(88 + static_cast<int>((noise.next() + 1) * 4)), 0.14, 12.0, 0.22);
    normalise(out, 0.85);
    return out;
}

// A stereo loop built by voices that wrap round its end, so every note that
// rings past the last sample continues at the first: the loop is seamless.
struct Loop {
    std::vector<float> stereo;
    double beat; // seconds
    std::size_t frames() const { return stereo.size() / 2; }

    Loop(double bpm, int beats) : beat(60.0 / bpm)
    {
        stereo.assign(static_cast<std::size_t>(std::lround(beat * beats * rate)) * 2, 0.0f);
    }

    void put(double at_beats, double v, double pan, std::size_t i)
    {
        std::size_t at = (static_cast<std::size_t>(std::lround(at_beats * beat * rate)) + i) % frames();
        stereo[2 * at] += static_cast<float>(v * (1.0 - pan));
        stereo[2 * at + 1] += static_cast<float>(v * pan);
    }

    // A mallet (marimba-like): a fundamental and a quickly fading fourth harmonic.
    void mallet(double at, int midi, double gain, double pan)
    {
        double f = note_freq(midi);
        int len = static_cast<int>(rate * 1.2);
        for (int i = 0; i < len; ++i) {
            double t = static_cast<double>(i) / rate;
            double v = std::sin(2 * pi * f * t) * std::exp(-t * 5.5) + 0.3 * std::sin(2 * pi * 4 * f * t) * std::exp(-t * 28.0);
            put(at, gain * std::min(1.0, t / 0.002) * v, pan, i);
        }
    }

    // A plucked string (Karplus-Strong): a softened noise burst in a delay
    // line that loses its brightness as it circulates.
    void string(double at, int midi, double gain, double pan, double damping)
    {
        double f = note_freq(midi);
        std::size_t period = std::max<std::size_t>(2, static_cast<std::size_t>(rate / f));
        std::vector<double> line(period);
        Noise noise;
        noise.state ^= static_cast<std::uint32_t>(midi * 2654435761u);
        double soft = 0;
        for (double& s : line) {
            soft += 0.45 * (noise.next() - soft);
            s = 1.8 * soft;
        }
        int len = static_cast<int>(rate * 1.6);
        double prev = 0;
        for (int i = 0; i < len; ++i) {
            std::size_t k = i % period;
            double out = line[k];
            line[k] = damping * 0.5 * (line[k] + prev);
            prev = out;
            double fade = i > len - 2000 ? (len - i) / 2000.0 : 1.0;
            put(at, gain * out * fade, pan, i);
        }
    }

    // A round bass: sine and a touch of its octave, held `length` beats.
    void bass(double at, int midi, double length, double gain)
    {
        double f = note_freq(midi);
        int len = static_cast<int>(length * beat * rate);
        for (int i = 0; i < len; ++i) {
            double t = static_cast<double>(i) / rate;
            double env = std::min(1.0, t / 0.006) * std::exp(-t * 2.5) * (i > len - 600 ? (len - i) / 600.0 : 1.0);
            put(at, gain * env * (std::sin(2 * pi * f * t) + 0.25 * std::sin(4 * pi * f * t)), 0.5, i);
        }
    }

    // A soft pad: three detuned sines per note, swelling in and out over `length` beats.
    void pad(double at, std::initializer_list<int> chord, double length, double gain)
    {
        int len = static_cast<int>(length * beat * rate);
        for (int midi : chord) {
            double f = note_freq(midi);
            for (int i = 0; i < len; ++i) {
                double t = static_cast<double>(i) / rate;
                double env = std::sin(pi * i / len);
                double v = std::sin(2 * pi * f * t) + std::sin(2 * pi * f * 1.004 * t) + std::sin(2 * pi * f * 0.996 * t);
                put(at, gain * env * env * v / 3, midi % 2 ? 0.35 : 0.65, i);
            }
        }
    }

    void hat(double at, double gain)
    {
        Noise noise;
        double prev = 0;
        for (int i = 0; i < rate / 20; ++i) {
            double t = static_cast<double>(i) / rate;
            double x = noise.next();
            put(at, gain * (x - prev) * std::exp(-t * 70.0), 0.6, i);
            prev = x;
        }
    }

    void kick(double at, double gain)
    {
        double phase = 0;
        for (int i = 0; i < rate / 4; ++i) {
            double t = static_cast<double>(i) / rate;
            phase += (110.0 * std::exp(-t * 20.0) + 45.0) / rate;
            put(at, gain * std::sin(2 * pi * phase) * std::exp(-t * 9.0), 0.5, i);
        }
    }

    // Takes out the offset the strings' noise bursts leave; a loop has no
    // start to click at, so shifting every sample is safe here.
    void centre()
    {
        for (int c = 0; c < 2; ++c) {
            double sum = 0;
            for (std::size_t i = 0; i < frames(); ++i)
                sum += stereo[2 * i + c];
            float mean = static_cast<float>(sum / frames());
            for (std::size_t i = 0; i < frames(); ++i)
                stereo[2 * i + c] -= mean;
        }
    }

    // An echo, folded round the loop's end like the voices.
    void echo(double beats, double feedback, double spread)
    {
        std::size_t d = static_cast<std::size_t>(std::lround(beats * beat * rate)) % frames();
        std::vector<float> dry = stereo;
        for (int pass = 1; pass <= 3; ++pass) {
            double g = std::pow(feedback, pass);
            for (std::size_t i = 0; i < frames(); ++i) {
                std::size_t from = (i + frames() * 4 - d * pass) % frames();
                float l = dry[2 * from], r = dry[2 * from + 1];
                stereo[2 * i] += static_cast<float>(g * (pass % 2 ? (1 - spread) * l + spread * r : l));
                stereo[2 * i + 1] += static_cast<float>(g * (pass % 2 ? (1 - spread) * r + spread * l : r));
            }
        }
    }
};

std::vector<float> table_music_1()
{
    // The beginners' room: a sunny mallet tune in C major, 112 beats a minute,
    // eight bars: C Am F G, C Am Dm G.
    Loop loop(112, 32);
    int const roots[] = {48, 45, 41, 43, 48, 45, 50, 43};
    int const chords[][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62},
                             {60, 64, 67}, {57, 60, 64}, {62, 65, 69}, {55, 59, 62}};
    int const tune[] = {76, 79, 81, 79, 76, 72, 74, 76, 72, 76, 77, 76, 74, 72, 71, 74,
                        72, 74, 76, 77, 79, 77, 76, 74, 71, 74, 79, 77, 76, 74, 72, 71,
                        79, 76, 72, 76, 79, 81, 79, 76, 81, 79, 76, 72, 74, 76, 72, 69,
                        74, 77, 81, 77, 74, 72, 74, 77, 79, 77, 74, 71, 74, 71, 67, 71};
    for (int bar = 0; bar < 8; ++bar) {
        double b = bar * 4.0;
        loop.bass(b, roots[bar], 1.8, 0.35);
        loop.bass(b + 2, roots[bar] + 7, 1.8, 0.28);
        loop.pad(b, {chords[bar][0], chords[bar][1], chords[bar][2]}, 4.0, 0.07);
        for (int e = 0; e < 8; ++e) {
            if ((bar * 8 + e) % 4 != 3)
                loop.mallet(b + e * 0.5, tune[bar * 8 + e], 0.22, e % 2 ? 0.65 : 0.35);
            loop.hat(b + e * 0.5 + 0.25, 0.05);
        }
    }
    loop.echo(0.75, 0.3, 0.6);
    loop.centre();
    normalise(loop.stereo, 0.6);
    return loop.stereo;
}

std::vector<float> table_music_2()
{
    // The advanced room: an adventurous A minor groove at 124 beats a minute,
    // plucked strings over a syncopated bass: Am F C G, Am F G E.
    Loop loop(124, 32);
    int const roots[] = {45, 41, 48, 43, 45, 41, 43, 40};
    int const chords[][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62},
                             {57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 56, 59}};
    int const riff[] = {69, 72, 76, 72, 74, 72, 69, 67, 65, 69, 72, 69, 67, 65, 64, 65,
                        67, 72, 76, 79, 76, 72, 67, 72, 71, 74, 79, 74, 71, 67, 71, 74,
                        76, 72, 69, 72, 76, 77, 76, 72, 77, 72, 69, 72, 77, 81, 77, 72,
                        74, 71, 67, 71, 74, 79, 74, 71, 76, 71, 68, 71, 76, 80, 76, 71};
    for (int bar = 0; bar < 8; ++bar) {
        double b = bar * 4.0;
        for (double at : {0.0, 0.75, 1.5, 2.5, 3.0})
            loop.bass(b + at, roots[bar], 0.6, 0.32);
        loop.pad(b, {chords[bar][0], chords[bar][1], chords[bar][2]}, 4.0, 0.06);
        for (int e = 0; e < 8; ++e)
            loop.string(b + e * 0.5, riff[bar * 8 + e], 0.28, e % 2 ? 0.7 : 0.3, 0.994);
        for (int q = 0; q < 4; ++q) {
            if (q % 2 == 0)
                loop.kick(b + q, 0.35);
            loop.hat(b + q + 0.5, 0.07);
        }
    }
    loop.echo(0.5, 0.25, 0.7);
    loop.centre();
    normalise(loop.stereo, 0.6);
    return loop.stereo;
}

std::vector<float> table_music_3()
{
    // The masters' room: driving and dramatic, E minor strings over
    // eighth-note bass at 138 beats a minute: Em C D B, Em C Am B.
    Loop loop(138, 32);
    int const roots[] = {40, 36, 38, 35, 40, 36, 45, 35};
    int const chords[][3] = {{52, 55, 59}, {52, 55, 60}, {54, 57, 62}, {51, 54, 59},
                             {52, 55, 59}, {52, 55, 60}, {57, 60, 64}, {51, 54, 59}};
    int const lead[] = {76, 79, 81, 83, 81, 79, 76, 74, 72, 76, 79, 76, 74, 72, 69, 71,
                        74, 76, 78, 81, 78, 76, 74, 78, 75, 78, 83, 81, 78, 75, 71, 75,
                        83, 81, 79, 76, 79, 81, 83, 86, 84, 83, 79, 76, 79, 83, 84, 88,
                        81, 84, 88, 84, 81, 76, 72, 76, 78, 75, 71, 75, 78, 81, 83, 87};
    for (int bar = 0; bar < 8; ++bar) {
        double b = bar * 4.0;
        for (int e = 0; e < 8; ++e)
            loop.bass(b + e * 0.5, roots[bar] + (e % 4 == 3 ? 12 : 0), 0.45, 0.3);
        loop.pad(b, {chords[bar][0], chords[bar][1], chords[bar][2]}, 4.0, 0.08);
        for (int e = 0; e < 8; ++e)
            loop.string(b + e * 0.5, lead[bar * 8 + e], 0.3, e % 2 ? 0.72 : 0.28, 0.996);
        for (int q = 0; q < 4; ++q) {
            loop.kick(b + q, 0.42);
            loop.hat(b + q + 0.5, 0.08);
            loop.hat(b + q + 0.75, 0.04);
        }
    }
    loop.echo(0.75, 0.22, 0.7);
    loop.centre();
    normalise(loop.stereo, 0.6);
    return loop.stereo;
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
              write(dir / "music_loop.ogg", music_loop(), 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS) &&
              write(dir / "table_fire.wav", table_fire(), 1, wav) && write(dir / "table_hit.wav", table_hit(), 1, wav) &&
              write(dir / "table_coin.wav", table_coin(), 1, wav) &&
              write(dir / "table_bigcatch.wav", table_bigcatch(), 1, wav) &&
              write(dir / "table_jackpot.wav", table_jackpot(), 1, wav);
    int const ogg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    ok = ok && write(dir / "table_music_1.ogg", table_music_1(), 2, ogg) &&
         write(dir / "table_music_2.ogg", table_music_2(), 2, ogg) &&
         write(dir / "table_music_3.ogg", table_music_3(), 2, ogg);
    return ok ? 0 : 1;
}
