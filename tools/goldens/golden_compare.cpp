/*
 * Compares two RGB pictures pixel by pixel, forgiving small colour changes and edges moved by a
 * pixel. try_load_rgb brings a PNG into the form compare takes; compare counts the differing
 * pixels, bounds them in a box and paints a diff picture; describe puts the result into words.
 * compare does not apply max_differing itself, so judging the count is left to the caller.
 */
#include "tools/goldens/golden_compare.hpp"

#include <algorithm>
#include <array>

namespace reef::goldens {
namespace {

using Channels = std::array<int, 3>;

Channels at(RgbImage const& img, int x, int y)
{
    // Three bytes a pixel, row by row; the cast comes first so the product is not computed in int.
    auto const* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
    return {p[0], p[1], p[2]};
}

// Whether every channel of `value` lies within `slack` of the range of
// `img`'s 3x3 neighbourhood around (x, y).
bool within_neighbourhood(RgbImage const& img, int x, int y, Channels const& value, int slack)
{
    // The range starts inverted, so the first neighbour sets both ends. The window is clipped at
    // the borders but still holds (x, y) itself; a corner sees four pixels.
    Channels lo{255, 255, 255}, hi{0, 0, 0};
    for (int ny = std::max(0, y - 1); ny <= std::min(img.height - 1, y + 1); ++ny)
        for (int nx = std::max(0, x - 1); nx <= std::min(img.width - 1, x + 1); ++nx) {
            Channels c = at(img, nx, ny);
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], c[i]);
                hi[i] = std::max(hi[i], c[i]);
            }
        }
    for (int i = 0; i < 3; ++i)
        if (value[i] < lo[i] - slack || value[i] > hi[i] + slack)
            return false;
    return true;
}

} // namespace

Comparison compare(RgbImage const& golden, RgbImage const& actual, Tolerance const& t)
{
    Comparison out;
    // The buffer lengths are checked too, because at() indexes both pictures without bounds
    // checks.
    out.same_size = golden.width == actual.width && golden.height == actual.height &&
                    golden.rgb.size() == static_cast<std::size_t>(golden.width) * golden.height * 3 &&
                    actual.rgb.size() == golden.rgb.size();
    if (!out.same_size) {
        // describe reads the actual picture's size from this copy.
        out.diff = actual;
        return out;
    }
    out.diff = golden;
    for (int y = 0; y < golden.height; ++y)
        for (int x = 0; x < golden.width; ++x) {
            auto* d = &out.diff.rgb[(static_cast<std::size_t>(y) * golden.width + x) * 3];
            Channels g = at(golden, x, y), a = at(actual, x, y);
            // Both directions are needed. If a white dot on black is missing from the actual
            // picture, its black pixel still fits the golden's range 0..255, but the golden's
            // white does not fit the actual's 0..0.
            bool same = g == a || (within_neighbourhood(golden, x, y, a, t.channel) &&
                                   within_neighbourhood(actual, x, y, g, t.channel));
            if (same) {
                // Dimmed to a quarter, so the marks stand out.
                for (int i = 0; i < 3; ++i)
                    d[i] = static_cast<std::uint8_t>(d[i] / 4);
                continue;
            }
            d[0] = 255, d[1] = 0, d[2] = 255;
            // The first differing pixel seeds the box, so the bounds' initial values never enter
            // it.
            if (out.differing++ == 0) {
                out.min_x = out.max_x = x;
                out.min_y = out.max_y = y;
            } else {
                out.min_x = std::min(out.min_x, x);
                out.max_x = std::max(out.max_x, x);
                out.min_y = std::min(out.min_y, y);
                out.max_y = std::max(out.max_y, y);
            }
        }
    return out;
}

std::string Comparison::describe(Tolerance const& t) const
{
    if (!same_size)
        return "the picture is " + std::to_string(diff.width) + "x" + std::to_string(diff.height) +
               ", not the golden's size";
    std::string s = std::to_string(differing) + " pixels differ (at most " + std::to_string(t.max_differing) +
                    " may, by more than " + std::to_string(t.channel) + " a channel)";
    // Without a differing pixel the box was never set, so it is left out.
    if (differing > 0)
        s += " within x " + std::to_string(min_x) + ".." + std::to_string(max_x) + ", y " + std::to_string(min_y) +
             ".." + std::to_string(max_y);
    return s;
}

bool try_load_rgb(std::filesystem::path const& path, RgbImage& out, std::string& error)
{
    PixelImage argb;
    if (!try_load_png(path, argb, error))
        return false;
    out.width = argb.width;
    out.height = argb.height;
    out.rgb.resize(argb.pixels.size() * 3);
    for (std::size_t i = 0; i < argb.pixels.size(); ++i) {
        std::uint32_t p = argb.pixels[i];
        // Alpha is the top byte. A channel of 200 at alpha 128 becomes 200 * 128 / 255 = 100,
        // rounded down.
        unsigned a = p >> 24;
        // Straight alpha over black; a screenshot is opaque throughout.
        out.rgb[i * 3 + 0] = static_cast<std::uint8_t>(((p >> 16) & 0xff) * a / 255);
        out.rgb[i * 3 + 1] = static_cast<std::uint8_t>(((p >> 8) & 0xff) * a / 255);
        out.rgb[i * 3 + 2] = static_cast<std::uint8_t>((p & 0xff) * a / 255);
    }
    return true;
}

} // namespace reef::goldens
