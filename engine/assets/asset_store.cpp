/*
 * Keeps each adopted asset in a map keyed by its address, with its bundle id and a rising serial
 * number. While the store lives, assets leave through destroy, which also repairs the name index
 * of textures; that index holds weak references, so it neither keeps a texture alive nor affects
 * the unused count. release_bundle and unload_unused collect their assets first and then call
 * destroy, because erasing from the map would invalidate a running iteration.
 */
#include "engine/assets/asset_store.hpp"

#include "engine/assets/asset_bundle.hpp"
#include "engine/audio/sound_system.hpp"
#include "engine/scene/engine.hpp"

#include <vector>

namespace reef {

AssetStore::AssetStore(Engine& engine) : m_engine(engine) { m_engine.add_system(*this, {FrameStage::end_of_frame}); }

AssetStore::~AssetStore()
{
    m_engine.remove_system(*this);
    // Walks a copy, so a bundle that takes itself out of m_bundles while detaching does not break
    // the loop.
    for (AssetBundle* b : std::vector<AssetBundle*>(m_bundles.begin(), m_bundles.end()))
        b->detach();
    for (auto& [key, entry] : m_assets)
        entry.asset->destroy();
}

BundleId AssetStore::add_bundle(AssetBundle& bundle)
{
    m_bundles.insert(&bundle);
    // Counts from 1, since 0 marks a loose asset.
    return ++m_last_bundle;
}

AssetStore* AssetStore::of(Engine& engine) { return engine.find_system<AssetStore>(); }

void AssetStore::run_stage(Engine&, FrameStage)
{
    if (m_unload_unused_requested) {
        // Cleared first, so a request made during the unload holds for the next frame.
        m_unload_unused_requested = false;
        unload_unused();
    }
}

std::shared_ptr<Asset> AssetStore::adopt(std::unique_ptr<Asset> asset, BundleId origin)
{
    std::shared_ptr<Asset> shared = std::move(asset);
    m_assets.emplace(shared.get(), Entry{shared, origin, ++m_serial});
    if (shared->type() == AssetType::texture)
        m_textures[shared->name()] = std::static_pointer_cast<TextureAsset const>(shared);
    if (auto* clip = dynamic_cast<SoundClipAsset*>(shared.get()))
        if (auto* sound = m_engine.find_system<SoundSystem>())
            sound->clips().provide(clip->name(), clip->clip());
    return shared;
}

bool AssetStore::destroy(Asset& asset)
{
    if (!owns(asset))
        return false;
    bool const texture = asset.type() == AssetType::texture;
    // Copied because the erase may free the asset. Reindexing has to follow the erase, or it would
    // find this texture again.
    std::string const name = asset.name();
    asset.destroy();
    m_assets.erase(&asset); // may free it
    if (texture)
        reindex_texture(name);
    return true;
}

void AssetStore::release_bundle(BundleId origin, bool destroy_assets)
{
    std::vector<Asset*> from;
    for (auto& [key, entry] : m_assets)
        if (entry.origin == origin)
            from.push_back(entry.asset.get());
    for (Asset* a : from) {
        if (destroy_assets)
            destroy(*a);
        else
            m_assets.at(a).origin = 0;
    }
}

std::size_t AssetStore::unload_unused()
{
    std::vector<Asset*> unused;
    for (auto& [key, entry] : m_assets)
        if (entry.asset.use_count() == 1)
            unused.push_back(entry.asset.get());
    for (Asset* a : unused)
        destroy(*a);
    return unused.size();
}

void AssetStore::reindex_texture(std::string const& name)
{
    // With serials 3 and 7 under one name, losing 7 puts 3 back in the index.
    Entry const* best = nullptr;
    for (auto const& [key, entry] : m_assets)
        if (entry.asset->type() == AssetType::texture && entry.asset->name() == name &&
            (!best || entry.serial > best->serial))
            best = &entry;
    if (best)
        m_textures[name] = std::static_pointer_cast<TextureAsset const>(best->asset);
    else
        m_textures.erase(name);
}

std::shared_ptr<TextureAsset const> AssetStore::find_texture(std::string const& name) const
{
    auto it = m_textures.find(name);
    return it == m_textures.end() ? nullptr : it->second.lock();
}

} // namespace reef
