#include "engine/audio/audio_device.hpp"

#include "engine/audio/mix_format.hpp"
#include "engine/audio/mixer.hpp"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace reef {
namespace {

// The sound libraries under SDL write their own complaints to stderr when a
// machine has no sound device (several lines each); the caller says it in
// one. While it is held stderr goes nowhere, so it is held only around the
// calls into SDL's audio. A driver named in SDL_AUDIODRIVER keeps its lines.
class QuietStderr {
public:
    QuietStderr()
    {
        if (std::getenv("SDL_AUDIODRIVER"))
            return;
        int const null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0)
            return;
        std::fflush(stderr);
        m_saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (m_saved >= 0)
            ::dup2(null, 2);
        ::close(null);
    }
    ~QuietStderr()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }
    QuietStderr(QuietStderr const&) = delete;
    QuietStderr& operator=(QuietStderr const&) = delete;

private:
    int m_saved = -1;
};

} // namespace

std::unique_ptr<AudioDevice> AudioDevice::open(Mixer& mixer, std::string& error)
{
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<AudioDevice> device(new AudioDevice(mixer));
    SDL_AudioSpec want{};
    want.freq = mix_rate;
    want.format = mix_sdl_format;
    want.channels = mix_channels;
    want.samples = 1024;
    want.callback = &AudioDevice::fill;
    want.userdata = device.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to what the hardware takes.
    device->m_id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device->m_id == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(device->m_id, 0);
    return device;
}

AudioDevice::~AudioDevice()
{
    QuietStderr quiet;
    SDL_CloseAudioDevice(m_id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::fill(void* self, Uint8* stream, int bytes)
{
    auto* device = static_cast<AudioDevice*>(self);
    // SDL counts bytes and the mixer frames: with two channels a frame is 8 bytes, so 8192 bytes
    // are 1024 frames.
    device->m_mixer.mix(reinterpret_cast<float*>(stream),
                        static_cast<std::size_t>(bytes) / (sizeof(float) * mix_channels));
}

} // namespace reef
