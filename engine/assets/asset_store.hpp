#pragma once
// The engine's owner of loaded assets. Every asset a bundle loads is adopted
// here; the store holds the one owning reference, the bundle remembers what
// came from it, and the holders of handles get the object's shell. An asset
// lives until it is unloaded alone, its bundle is unloaded destroying its
// assets, the store finds it unused, or the store goes. Unloading a bundle
// while keeping its assets leaves them here, loose.
//
// Made by the host with its engine and destroyed before it (templates hold
// the engine); it registers itself for the end of each frame, where a
// requested release of unused assets runs. Bundles still open when it goes
// are closed with it (their assets destroyed), so nothing refers to it after. Clips it adopts are provided by
// name to the engine's sound system; textures are found here by name. Main
// thread only.
#include "engine/assets/asset.hpp"
#include "engine/scene/engine_system.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace reef {

class Engine;
class AssetBundle;

using BundleId = std::uint64_t; // 0: no bundle (loose)

class AssetStore : public EngineSystem {
public:
    explicit AssetStore(Engine& engine);
    ~AssetStore() override;
    AssetStore(AssetStore const&) = delete;
    AssetStore& operator=(AssetStore const&) = delete;

    // The store registered with this engine, or null.
    static AssetStore* of(Engine& engine);

    std::string_view system_name() const override { return "assets"; }
    void run_stage(Engine& engine, FrameStage stage) override;

    Engine& engine() const { return m_engine; }
    // Bundles register while open (asset_bundle.cpp).
    BundleId add_bundle(AssetBundle& bundle);
    void remove_bundle(AssetBundle& bundle) { m_bundles.erase(&bundle); }

    std::shared_ptr<Asset> adopt(std::unique_ptr<Asset> asset, BundleId origin);
    bool owns(Asset const& asset) const { return m_assets.count(&asset) != 0; }
    std::size_t size() const { return m_assets.size(); }

    // Destroys one asset (false when the store does not own it).
    bool destroy(Asset& asset);
    // The assets of a bundle that is unloaded: destroyed, or kept loose.
    void release_bundle(BundleId origin, bool destroy_assets);
    // Destroys every asset nothing outside the store holds a handle to. A
    // bundle still loaded can load it again.
    std::size_t unload_unused();
    // The same at the end of this frame.
    void request_unload_unused() { m_unload_unused_requested = true; }

    // The newest living texture of that name, for the renderer's sprites.
    std::shared_ptr<TextureAsset const> find_texture(std::string const& name) const;

private:
    struct Entry {
        std::shared_ptr<Asset> asset;
        BundleId origin;
        std::uint64_t serial;
    };

    Engine& m_engine;
    void reindex_texture(std::string const& name);

    std::unordered_map<Asset const*, Entry> m_assets;
    // The newest living texture of each name: the renderer asks every frame.
    std::unordered_map<std::string, std::weak_ptr<TextureAsset const>> m_textures;
    std::unordered_set<AssetBundle*> m_bundles;
    BundleId m_last_bundle = 0;
    std::uint64_t m_serial = 0;
    bool m_unload_unused_requested = false;
};

} // namespace reef
