#pragma once
// Clips by name from one folder (until asset bundles arrive, the build's
// assets/sounds beside the executable). A name is a relative path without
// extension: "shot" is sounds/shot.wav, else sounds/shot.ogg; "ui/click" may
// name a subfolder. Each name is decoded once and kept for the library's
// life; a name that fails is remembered too, so its error line is written once.
// Clips made elsewhere (loaded from an asset bundle) can be provided under a
// name: while their owner keeps them alive they win over the folder's file
// (a copy decoded from the folder before is let go then, not kept beside
// them), and once it lets them go the name falls back to the folder.
// Main thread only.
#include "engine/audio/sound_clip.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace reef {

// Letters, digits, '_', '-' and '/' between non-empty parts: nothing that
// leaves the folder or names a file by extension.
bool is_valid_clip_name(std::string const& name);

class ClipLibrary {
public:
    explicit ClipLibrary(std::filesystem::path folder);
    std::filesystem::path const& folder() const { return m_folder; }
    // Null (after one engine-log error line naming the file) when the clip
    // cannot be played.
    std::shared_ptr<SoundClip const> find(std::string const& name);
    // The library keeps only a weak reference; the newest provider wins.
    void provide(std::string const& name, std::weak_ptr<SoundClip const> clip);

private:
    std::shared_ptr<SoundClip const> load(std::string const& name);
    std::filesystem::path m_folder;
    std::map<std::string, std::shared_ptr<SoundClip const>> m_clips;
    std::map<std::string, std::weak_ptr<SoundClip const>> m_provided;
};

} // namespace reef
