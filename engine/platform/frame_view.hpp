#pragma once
// A view of a drawn frame: 32-bit pixels 0xAARRGGBB in native byte order
// (SDL's ARGB8888), rows pitch bytes apart, origin top-left. The view does not
// own the pixels; they stay valid until the owner draws or presents again.
#include <cstdint>

namespace reef {

struct FrameView {
    std::uint32_t const* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0; // bytes per row

    bool empty() const { return !pixels || width <= 0 || height <= 0; }
    std::uint32_t at(int x, int y) const
    {
        return reinterpret_cast<std::uint32_t const*>(reinterpret_cast<std::uint8_t const*>(pixels) + y * pitch)[x];
    }
};

} // namespace reef
