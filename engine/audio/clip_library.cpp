/*
 * Finds sound clips by name, taking a clip handed in through provide before a file in the folder.
 * find caches what load returns, failures included, so a missing or undecodable clip is searched
 * for and logged once, not at every call.
 */
#include "engine/audio/clip_library.hpp"

#include "engine/base/log.hpp"

namespace reef {

bool is_valid_clip_name(std::string const& name)
{
    // A leading "/" would make the joined path absolute and discard m_folder; without dots among
    // the allowed characters, ".." cannot climb out of it either.
    if (name.empty() || name.size() > 200 || name.front() == '/' || name.back() == '/')
        return false;
    char previous = 0;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '/';
        if (!ok || (c == '/' && previous == '/'))
            return false;
        previous = c;
    }
    return true;
}

ClipLibrary::ClipLibrary(std::filesystem::path folder) : m_folder(std::move(folder)) {}

void ClipLibrary::provide(std::string const& name, std::weak_ptr<SoundClip const> clip)
{
    m_provided[name] = std::move(clip);
    // Drops any cached result, so once the provided clip has expired find loads the name from the
    // folder anew.
    m_clips.erase(name);
}

std::shared_ptr<SoundClip const> ClipLibrary::find(std::string const& name)
{
    if (auto p = m_provided.find(name); p != m_provided.end()) {
        // Held weakly: when its owner has let go, the entry is removed and the folder takes over.
        if (auto clip = p->second.lock())
            return clip;
        m_provided.erase(p);
    }
    auto it = m_clips.find(name);
    if (it == m_clips.end())
        it = m_clips.emplace(name, load(name)).first;
    return it->second;
}

std::shared_ptr<SoundClip const> ClipLibrary::load(std::string const& name)
{
    if (!is_valid_clip_name(name)) {
        log_error("sound: \"" + name + "\" is not a clip name (letters, digits, _ - and / only)");
        return nullptr;
    }
    std::error_code ec;
    // A .wav wins over an .ogg of the same name, even when it fails to decode.
    for (char const* ext : {".wav", ".ogg"}) {
        std::filesystem::path file = m_folder / (name + ext);
        if (!std::filesystem::is_regular_file(file, ec))
            continue;
        std::string error;
        auto clip = decode_clip(file, error);
        if (!clip) {
            log_error("sound: cannot play " + file.string() + ": " + error);
            return nullptr;
        }
        clip->name = name;
        return clip;
    }
    log_error("sound: no clip \"" + name + "\": neither " + (m_folder / (name + ".wav")).string() + " nor .ogg exists");
    return nullptr;
}

} // namespace reef
