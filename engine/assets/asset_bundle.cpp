/*
 * Opens a ZIP archive as an asset bundle and loads its assets on demand. Opening registers the
 * bundle with the store, checks the marker entry and indexes the other entries by type and name
 * without unpacking them. load() then finds an index item, reads and decodes its entry, and gives
 * the asset to the store, which owns it; the bundle keeps a weak reference so that a repeated load
 * returns the same object. unload() closes the archive and tells the store whether to destroy what
 * came from it.
 */
#include "engine/assets/asset_bundle.hpp"

#include "engine/assets/bundle_format.hpp"
#include "engine/assets/bundle_manifest.hpp"
#include "engine/assets/png_decode.hpp"
#include "engine/audio/sound_clip.hpp"
#include "engine/scene/object_template.hpp"

#include <nlohmann/json.hpp>

namespace reef {

// Registration happens before the archive is open. If opening fails, the unique_ptr in open_file()
// or open_bytes() destroys the bundle, and the destructor takes the registration back.
AssetBundle::AssetBundle(Passkey, AssetStore& store, std::string label)
    : m_store(&store), m_label(std::move(label)), m_id(store.add_bundle(*this))
{
}

AssetBundle::~AssetBundle()
{
    // Assets already loaded outlive the bundle, since dropping it releases them with `keep`.
    // m_store is null after detach(), and there is then nothing to deregister from.
    unload(UnloadAssets::keep);
    if (m_store)
        m_store->remove_bundle(*this);
}

// Lets go of everything, as unload() does, but makes no call to the store and forgets it, so the
// destructor will not reach for it later.
void AssetBundle::detach()
{
    m_zip = ZipArchive();
    std::vector<std::uint8_t>().swap(m_bytes);
    m_index.clear();
    m_loaded.clear();
    m_store = nullptr;
}

std::unique_ptr<AssetBundle> AssetBundle::open_file(AssetStore& store, std::filesystem::path const& path,
                                                    std::string& error)
{
    auto b = std::make_unique<AssetBundle>(Passkey{}, store, path.string());
    std::string why;
    b->m_zip = ZipArchive::try_open_file(path, ZipCheck::none, why);
    if (!b->m_zip) {
        error = "cannot open bundle " + path.string() + ": " + why;
        return nullptr;
    }
    if (!b->read_index(error))
        return nullptr;
    return b;
}

std::unique_ptr<AssetBundle> AssetBundle::open_bytes(AssetStore& store, std::vector<std::uint8_t> bytes,
                                                     std::string label, std::string& error)
{
    auto b = std::make_unique<AssetBundle>(Passkey{}, store, std::move(label));
    // The archive reads from these bytes without copying them, so they must be in their final
    // place before it opens and stay unchanged while it is open.
    b->m_bytes = std::move(bytes);
    std::string why;
    b->m_zip = ZipArchive::try_open_bytes(b->m_bytes.data(), b->m_bytes.size(), ZipCheck::consistency, why);
    if (!b->m_zip) {
        error = "cannot open bundle " + b->m_label + ": " + why;
        return nullptr;
    }
    if (!b->read_index(error))
        return nullptr;
    return b;
}

// The marker may stand anywhere in the archive, so assets are indexed as they come and a missing
// marker is reported after the loop. On failure the index may be partly filled, but both callers
// then drop the bundle.
bool AssetBundle::read_index(std::string& error)
{
    std::uint64_t const n = m_zip.entry_count();
    bool marked = false;
    for (std::uint64_t i = 0; i < n; ++i) {
        auto const name = m_zip.entry_name(i);
        if (!name)
            continue;
        std::string_view const entry = *name;
        if (entry == bundle_format::marker_entry) {
            // A makeshift index item lets the marker go through read_entry() with the same size
            // bound and messages as an asset.
            Index marker{AssetType::text, {}, i, std::string(entry)};
            std::vector<std::uint8_t> bytes;
            if (!read_entry(marker, bytes, error))
                return false;
            auto j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
            // Parsing without exceptions yields a discarded value for broken JSON, which is no
            // object. This test has to come first, because value() throws when called on anything
            // else.
            if (!j.is_object() || j.value("format", std::string()) != bundle_format::marker_format ||
                j.value("version", 0) != bundle_format::version) {
                error = m_label + " is not a bundle of version " + std::to_string(bundle_format::version) + " (its " +
                        bundle_format::marker_entry + " says otherwise)";
                return false;
            }
            marked = true;
            continue;
        }
        // `i` is the position in the archive, not in m_index: with the marker at 0 and an asset at
        // 1, m_index[0] holds entry 1. Names that asset_of_entry() does not recognise are passed
        // over.
        if (auto a = bundle_format::asset_of_entry(entry))
            m_index.push_back({a->type, std::move(a->name), i, std::string(entry)});
    }
    if (!marked) {
        error = m_label + " is not a bundle: it has no " + bundle_format::marker_entry;
        return false;
    }
    return true;
}

bool AssetBundle::read_entry(Index const& at, std::vector<std::uint8_t>& out, std::string& error)
{
    std::string const where = "entry " + at.entry_name + " of " + m_label;
    ZipRead const read = m_zip.read_entry(at.entry, bundle_format::max_entry_bytes, out);
    // Failures that this switch words itself return at once; those for which libzip has a text
    // leave it and share the message at the end.
    switch (read.failure) {
    case ZipRead::Failure::none:
        return true;
    case ZipRead::Failure::too_large:
        error = where + " unpacks to " + std::to_string(read.size) + " bytes (at most " +
                std::to_string(bundle_format::max_entry_bytes) + ")";
        return false;
    case ZipRead::Failure::ends_early:
        error = "cannot read " + where + ": it ends early";
        return false;
    case ZipRead::Failure::runs_long:
        // libzip has no error of its own then; its text would say "No error".
        error = "cannot read " + where + ": it is longer than its stated size";
        return false;
    case ZipRead::Failure::no_size:
    case ZipRead::Failure::cannot_open:
    case ZipRead::Failure::cannot_read:
        break;
    }
    error = "cannot read " + where + ": " + read.text;
    return false;
}

// Turns an entry's bytes into an asset of the indexed type, or returns null with `error` naming
// the asset and the bundle. Nothing is registered here; load() does that after success.
std::unique_ptr<Asset> AssetBundle::decode(Index const& at, std::vector<std::uint8_t> bytes, std::string& error)
{
    std::string const where = std::string(asset_type_name(at.type)) + " \"" + at.name + "\" of " + m_label + ": ";
    switch (at.type) {
    case AssetType::texture: {
        int width = 0, height = 0;
        // Only the size is read now. The PNG bytes then move into the asset, which unpacks the
        // pixels when asked.
        if (!try_read_png_size(bytes, width, height, error)) {
            error = where + error;
            return nullptr;
        }
        return std::make_unique<TextureAsset>(at.name, width, height, std::move(bytes));
    }
    case AssetType::sound_clip: {
        auto clip = decode_clip(bytes, at.name, error);
        if (!clip) {
            error = where + error;
            return nullptr;
        }
        return std::make_unique<SoundClipAsset>(at.name, std::move(clip));
    }
    case AssetType::text:
        // The bytes are taken as they are, with no check of their encoding.
        return std::make_unique<TextAsset>(at.name, std::string(bytes.begin(), bytes.end()));
    case AssetType::object_template: {
        auto j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (j.is_discarded()) {
            error = where + "not JSON";
            return nullptr;
        }
        // The template is built against the store's engine, so the bundle must still be attached.
        auto tree = ObjectTemplate::from_json(m_store->engine(), j, error);
        if (!tree) {
            error = where + error;
            return nullptr;
        }
        return std::make_unique<TemplateAsset>(at.name, std::move(tree));
    }
    case AssetType::bundle_manifest: {
        auto m = BundleManifest::parse(
            at.name, std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()), error);
        if (!m)
            error = where + error;
        return m;
    }
    }
    // Reached when the type is none of the listed values.
    error = where + "unknown type";
    return nullptr;
}

// Names come in archive order, and one appears twice when two types share it. An unloaded bundle
// gives an empty list.
std::vector<std::string> AssetBundle::asset_names() const
{
    std::vector<std::string> names;
    if (is_loaded())
        for (auto const& i : m_index)
            names.push_back(i.name);
    return names;
}

bool AssetBundle::contains(std::string_view name, std::optional<AssetType> type) const
{
    if (!is_loaded())
        return false;
    for (auto const& i : m_index)
        if (i.name == name && (!type || i.type == *type))
            return true;
    return false;
}

// Returns the one live object for a name and type, decoding it if there is none. A failure leaves
// the store and the table of loaded assets without a new item.
std::shared_ptr<Asset> AssetBundle::load(std::string_view name, std::optional<AssetType> type, std::string& error)
{
    if (!is_loaded()) {
        error = m_label + " is unloaded";
        return nullptr;
    }
    Index const* at = nullptr;
    // The first match in archive order wins. If a texture and a text are both called "a" and no
    // type is given, the one stored earlier is loaded.
    for (auto const& i : m_index)
        if (i.name == name && (!type || i.type == *type)) {
            at = &i;
            break;
        }
    if (!at) {
        error = m_label + " holds no " + (type ? std::string(asset_type_name(*type)) : std::string("asset")) +
                " named \"" + std::string(name) + "\"";
        return nullptr;
    }
    // The key uses the type found, not the one asked for, so loading with and without a type gives
    // the same object.
    auto key = std::make_pair(at->type, at->name);
    if (auto it = m_loaded.find(key); it != m_loaded.end()) {
        // The weak reference alone is not enough: a handle elsewhere can keep a destroyed shell
        // alive. Such an item, or one the store no longer owns, is erased and the asset is read
        // again.
        if (auto a = it->second.lock(); is_alive(a) && m_store->owns(*a))
            return a;
        m_loaded.erase(it);
    }
    std::vector<std::uint8_t> bytes;
    if (!read_entry(*at, bytes, error))
        return nullptr;
    auto asset = decode(*at, std::move(bytes), error);
    if (!asset)
        return nullptr;
    // The bundle's id goes along so the store can tell which bundle the asset came from when
    // release_bundle() is called.
    auto shared = m_store->adopt(std::move(asset), m_id);
    m_loaded[key] = shared;
    return shared;
}

// A second call does nothing. Afterwards load() fails and the name queries come back empty, though
// the bundle stays registered until it is destroyed or detached.
void AssetBundle::unload(UnloadAssets what)
{
    if (!is_loaded())
        return;
    // The archive closes first because it may still point into m_bytes, which the next line frees.
    m_zip = ZipArchive();
    std::vector<std::uint8_t>().swap(m_bytes);
    m_index.clear();
    m_loaded.clear();
    m_store->release_bundle(m_id, what == UnloadAssets::destroy);
}

} // namespace reef
