/*
 * Translates between assets and their entry paths in a bundle through one table that gives each
 * asset type its folder and extension. entry_name joins the parts without checking the name, while
 * asset_of_entry takes a path apart and accepts it only if the remaining name passes
 * is_valid_asset_name.
 */
#include "engine/assets/bundle_format.hpp"

namespace reef::bundle_format {
namespace {

struct Kind {
    AssetType type;
    std::string_view folder;
    std::string_view ext;
};
// The sound row has no extension because each clip brings its own; both directions handle that
// type apart.
constexpr Kind kinds[] = {
    {AssetType::texture, "textures/", ".png"},
    {AssetType::sound_clip, "sounds/", ""},
    {AssetType::text, "texts/", ".txt"},
    {AssetType::object_template, "templates/", ".json"},
    {AssetType::bundle_manifest, "manifest/", ".json"},
};

Kind const& kind_of(AssetType type)
{
    for (auto const& k : kinds)
        if (k.type == type)
            return k;
    return kinds[0];
}

} // namespace

bool is_valid_asset_name(std::string_view name)
{
    if (name.empty() || name.size() > max_name_bytes)
        return false;
    std::size_t part = 0;
    // Runs one step past the end so the last part is checked too: "a/" ends in an empty part and
    // is refused.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            std::string_view p = name.substr(part, i - part);
            if (p.empty() || p == "." || p == "..")
                return false;
            part = i + 1;
            continue;
        }
        // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values below 0x20.
        auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f || c == '\\')
            return false;
    }
    return true;
}

std::string entry_name(AssetType type, std::string_view name, std::string_view ext)
{
    Kind const& k = kind_of(type);
    std::string e(k.folder);
    e += name;
    e += type == AssetType::sound_clip ? ext : k.ext;
    return e;
}

std::optional<EntryAsset> asset_of_entry(std::string_view entry)
{
    for (auto const& k : kinds) {
        if (!entry.starts_with(k.folder))
            continue;
        std::string_view rest = entry.substr(k.folder.size());
        std::string_view ext = k.ext;
        if (k.type == AssetType::sound_clip)
            ext = rest.ends_with(".wav") ? ".wav" : rest.ends_with(".ogg") ? ".ogg" : "";
        // "sounds/x.mp3" leaves ext empty and is refused, while "texts/a/b.txt" goes on with the
        // name "a/b".
        if (ext.empty() || !rest.ends_with(ext))
            return std::nullopt;
        rest.remove_suffix(ext.size());
        if (!is_valid_asset_name(rest))
            return std::nullopt;
        return EntryAsset{k.type, std::string(rest)};
    }
    return std::nullopt;
}

} // namespace reef::bundle_format
