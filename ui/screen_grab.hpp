#pragma once
// How the screenshot components read the drawn frame and write it as PNG: a
// process-wide pair of functions, by default the renderer's capture of its
// last frame and its PNG writer. Tests may replace them (and must restore
// what they found). Main thread, between the frame's render stage and the
// next frame's.
#include "engine/render/png_file.hpp"
#include "engine/scene/engine.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace reef {

// Three bytes per pixel (R, G, B), rows without padding, top row first.
using ScreenPicture = RgbImage;

struct ScreenGrab {
    // The last drawn frame, each pixel super_size times across and down;
    // false with the reason.
    std::function<bool(Engine&, int super_size, ScreenPicture&, std::string& error)> capture;
    // Written whole or not at all (temporary file and rename); false with the reason.
    std::function<bool(ScreenPicture const&, std::filesystem::path const&, std::string& error)> write_png;
};

ScreenGrab& screen_grab();
ScreenGrab default_screen_grab();

} // namespace reef
