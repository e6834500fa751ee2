#pragma once
// The sound device through SDL: opened in the mixer's format, its callback
// pulls the mixer on SDL's audio thread until the device is closed (in the
// destructor, which waits for a callback under way). Made and destroyed on
// the main thread.
#include <SDL_audio.h>

#include <memory>
#include <string>

namespace reef {

class Mixer;

class AudioDevice {
public:
    // Null with the reason in `error` when no device can be opened.
    static std::unique_ptr<AudioDevice> open(Mixer& mixer, std::string& error);
    ~AudioDevice();
    AudioDevice(AudioDevice const&) = delete;
    AudioDevice& operator=(AudioDevice const&) = delete;

private:
    explicit AudioDevice(Mixer& mixer) : m_mixer(mixer) {}
    static void SDLCALL fill(void* self, Uint8* stream, int bytes);
    Mixer& m_mixer;
    SDL_AudioDeviceID m_id = 0;
};

} // namespace reef
