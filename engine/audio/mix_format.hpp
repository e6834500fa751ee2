#pragma once
// The one format the mixer works in; clips are converted to it when decoded
// and the device is opened with it.
#include <SDL_audio.h>

namespace reef {

constexpr int mix_rate = 48000;
constexpr int mix_channels = 2;
constexpr SDL_AudioFormat mix_sdl_format = AUDIO_F32SYS;

} // namespace reef
