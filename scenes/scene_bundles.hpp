#pragma once
// A scene's content out of bundles: on start it asks the bundle tools' front
// for one bundle (its dependencies come first), then loads every asset of the
// bundle and of its dependencies, so the mixer and the renderer find clips and
// textures by name, and places a copy of each named template under its own
// object. settled() tells when that attempt is over, loaded or not. The
// scene's bundles are released with it. Main thread.
#include "engine/scene/engine.hpp"

#include <string>
#include <vector>

namespace reef {

class SceneBundles : public Component {
public:
    std::string scene;  // the front's key for this scene's bundles
    std::string bundle; // relative to the platform folder
    std::vector<std::string> templates;
    // Assets of these names are not loaded (a clip decoded is kept in
    // memory whole: a scene leaves out what it will not play).
    std::vector<std::string> skip;

    void on_start() override;
    void on_destroyed() override;
    bool settled() const { return m_settled; }

private:
    Routine load();
    void loaded(std::string const& abName);
    bool m_settled = false;
};

} // namespace reef
