#include "ui/screen_grab.hpp"

namespace reef {

ScreenGrab default_screen_grab()
{
    ScreenGrab g;
    g.capture = [](Engine&, int, ScreenPicture&, std::string& error) {
        error = "this build draws no frame to capture (no renderer)";
        return false;
    };
    g.write_png = [](ScreenPicture const&, std::filesystem::path const& path, std::string& error) {
        error = "cannot write " + path.string() + ": this build has no PNG writer";
        return false;
    };
    return g;
}

ScreenGrab& screen_grab()
{
    static ScreenGrab grab = default_screen_grab();
    return grab;
}

} // namespace reef
