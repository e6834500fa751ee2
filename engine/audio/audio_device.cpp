/*
 * Connects the mixer to the default sound output. SDL keeps a bare pointer to the AudioDevice and
 * calls fill with it on its own thread, so the mixer must outlive the device.
 */
#include "engine/audio/audio_device.hpp"

#include "engine/audio/mix_format.hpp"
#include "engine/audio/mixer.hpp"

#include <SDL.h>

namespace reef {

std::unique_ptr<AudioDevice> AudioDevice::open(Mixer& mixer, std::string& error)
{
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
    // SDL opens a device paused; fill is first called after this line, when m_id is already set.
    SDL_PauseAudioDevice(device->m_id, 0);
    return device;
}

AudioDevice::~AudioDevice()
{
    // Closing comes first, so no callback can still be using this object when the rest is torn
    // down.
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
