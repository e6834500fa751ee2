/*
 * Copies a clipped rectangle of a frame into packed RGB bytes, enlarged by whole-number
 * repetition, and hands the result to the PNG writer. A frame without pixels or a rectangle
 * outside it gives an image of size 0, which try_save_screenshot turns into an error before
 * touching the disk.
 */
#include "engine/render/screen_capture.hpp"

#include <algorithm>

namespace reef {

RgbImage capture_frame(FrameView frame, CaptureRect rect, int super_size)
{
    RgbImage out;
    if (frame.empty())
        return out;
    int const k = std::clamp(super_size, 1, 8);
    int const x0 = std::clamp(rect.x, 0, frame.width);
    int const y0 = std::clamp(rect.y, 0, frame.height);
    // x0 is the lower bound, so the width cannot go negative. An x of -10 with width 30 gives
    // 0..20: the part off screen is cut, not shifted.
    int const x1 = rect.width < 0 ? frame.width : std::clamp(rect.x + rect.width, x0, frame.width);
    int const y1 = rect.height < 0 ? frame.height : std::clamp(rect.y + rect.height, y0, frame.height);
    out.width = (x1 - x0) * k;
    out.height = (y1 - y0) * k;
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    std::uint8_t* dst = out.rgb.data();
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row_start = dst;
        for (int x = x0; x < x1; ++x) {
            std::uint32_t p = frame.at(x, y);
            for (int i = 0; i < k; ++i) {
                *dst++ = static_cast<std::uint8_t>(p >> 16);
                *dst++ = static_cast<std::uint8_t>(p >> 8);
                *dst++ = static_cast<std::uint8_t>(p);
            }
        }
        std::size_t const row_bytes = static_cast<std::size_t>(dst - row_start);
        // The row just written is copied k - 1 times below itself; with k 1 the loop does nothing.
        for (int i = 1; i < k; ++i, dst += row_bytes)
            std::copy(row_start, row_start + row_bytes, dst);
    }
    return out;
}

bool try_save_screenshot(FrameView frame, std::filesystem::path const& path, std::string& error, CaptureRect rect,
                         int super_size)
{
    RgbImage image = capture_frame(frame, rect, super_size);
    if (image.width == 0 || image.height == 0) {
        error = "screenshot " + path.string() + ": nothing to capture (no frame drawn, or an empty rectangle)";
        return false;
    }
    return try_write_png(image, path, error);
}

} // namespace reef
