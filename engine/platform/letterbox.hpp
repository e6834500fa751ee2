#pragma once
// The screen's picture in a window of any size: scaled to fit whole at the
// screen's aspect ratio and centred, with bars on the two other sides. The
// pointer goes through the same transform backwards.
#include <algorithm>
#include <cmath>

namespace reef {

struct Letterbox {
    int x = 0, y = 0, w = 0, h = 0; // the picture's rectangle in the window

    // Window pixels to screen pixels; a point on a bar goes to the nearest edge.
    float to_screen_x(int window_x, int screen_width) const { return map(window_x - x, w, screen_width); }
    float to_screen_y(int window_y, int screen_height) const { return map(window_y - y, h, screen_height); }

private:
    static float map(int offset, int shown, int screen)
    {
        if (shown <= 0 || screen <= 0)
            return 0;
        float const v = static_cast<float>(offset) * static_cast<float>(screen) / static_cast<float>(shown);
        return std::clamp(std::floor(v), 0.0f, static_cast<float>(screen - 1));
    }
};

inline Letterbox letterbox(int window_width, int window_height, int screen_width, int screen_height)
{
    if (window_width <= 0 || window_height <= 0 || screen_width <= 0 || screen_height <= 0)
        return {};
    double const scale = std::min(double(window_width) / screen_width, double(window_height) / screen_height);
    int const w = std::clamp(static_cast<int>(std::lround(screen_width * scale)), 1, window_width);
    int const h = std::clamp(static_cast<int>(std::lround(screen_height * scale)), 1, window_height);
    return {(window_width - w) / 2, (window_height - h) / 2, w, h};
}

} // namespace reef
