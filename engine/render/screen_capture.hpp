#pragma once
// Screen capture: a rectangle of a drawn frame read into an RGB image, each
// pixel repeated super_size times across and down (a larger file of the same
// frame; it adds no detail). Main thread, between frames.
#include "engine/platform/frame_view.hpp"
#include "engine/render/png_file.hpp"

#include <filesystem>
#include <string>

namespace reef {

struct CaptureRect {
    int x = 0, y = 0;            // top-left, screen pixels
    int width = -1, height = -1; // -1: to the frame's edge
};

// The rectangle is clipped to the frame; super_size is clamped to 1..8.
RgbImage capture_frame(FrameView frame, CaptureRect rect = {}, int super_size = 1);

bool try_save_screenshot(FrameView frame, std::filesystem::path const& path, std::string& error, CaptureRect rect = {},
                         int super_size = 1);

} // namespace reef
