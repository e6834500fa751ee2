/*
 * Supplies the default functions for reading the drawn frame and writing it as PNG, and holds the
 * one pair that the process shares. Both functions report failure as false with the reason in
 * error.
 */
#include "ui/screen_grab.hpp"

#include "engine/render/renderer.hpp"
#include "engine/render/screen_capture.hpp"

namespace reef {

ScreenGrab default_screen_grab()
{
    ScreenGrab g;
    g.capture = [](Engine& engine, int super_size, ScreenPicture& out, std::string& error) {
        auto* renderer = engine.find_system<Renderer>();
        if (!renderer) {
            error = "no renderer draws the frames";
            return false;
        }
        out = capture_frame(renderer->frame(), {}, super_size);
        // A picture without size means that there is no frame yet. By now out has been
        // overwritten, so a caller must not use it after false.
        if (out.width <= 0 || out.height <= 0) {
            error = "no frame has been drawn yet";
            return false;
        }
        return true;
    };
    g.write_png = [](ScreenPicture const& picture, std::filesystem::path const& path, std::string& error) {
        return try_write_png(picture, path, error);
    };
    return g;
}

ScreenGrab& screen_grab()
{
    // Made on the first call and handed out by reference, so assigning through it changes what
    // later callers get.
    static ScreenGrab grab = default_screen_grab();
    return grab;
}

} // namespace reef
