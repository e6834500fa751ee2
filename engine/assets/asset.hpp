#pragma once
// Assets: the engine objects an asset bundle holds, each with a name and one
// of a few types. The asset store (asset_store.hpp) owns every loaded asset
// and alone decides when it is destroyed; a shared_ptr handed out keeps only
// the object's shell. Destroying an asset frees its content at once (picture
// bytes, samples, template tree) and marks it destroyed, so a handle kept
// past that tests as gone (is_alive) and the renderer and mixer no longer
// find it by name. Main thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reef {

struct SoundClip;
class ObjectTemplate;
class BundleManifest;

enum class AssetType { texture, sound_clip, text, object_template, bundle_manifest };

// "texture", "sound", "text", "template", "manifest": the words of bundle plans.
std::string_view asset_type_name(AssetType type);
std::optional<AssetType> asset_type_from_name(std::string_view name);

class Asset {
public:
    virtual ~Asset();
    Asset(Asset const&) = delete;
    Asset& operator=(Asset const&) = delete;

    AssetType type() const { return m_type; }
    std::string const& name() const { return m_name; }
    bool destroyed() const { return m_destroyed; }

protected:
    Asset(AssetType type, std::string name) : m_type(type), m_name(std::move(name)) {}
    virtual void free_content() = 0;

private:
    friend class AssetStore;
    void destroy();

    AssetType m_type;
    std::string m_name;
    bool m_destroyed = false;
};

// The engine's test for a missing or destroyed asset.
inline bool is_alive(Asset const* asset) { return asset && !asset->destroyed(); }
inline bool is_alive(std::shared_ptr<Asset const> const& asset) { return is_alive(asset.get()); }

// A picture: its PNG bytes, checked and measured when it was loaded, decoded
// when pixels are asked for (the renderer does once per texture it makes),
// so a loaded texture costs its compressed size and not a second copy of the
// pixels beside the renderer's.
class TextureAsset : public Asset {
public:
    static constexpr AssetType asset_type = AssetType::texture;
    TextureAsset(std::string name, int width, int height, std::vector<std::uint8_t> png);
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Main thread.
    std::vector<std::uint8_t> const& png() const;
    // 0xAARRGGBB per pixel, not premultiplied, rows without padding, top row
    // first; false with the reason once destroyed or when the body is broken.
    // Any thread, also while the main thread destroys the asset: a decode
    // already under way finishes on the bytes it started with.
    bool decode(std::vector<std::uint32_t>& pixels, std::string& error) const;

private:
    void free_content() override;
    int m_width;
    int m_height;
    mutable std::mutex m_png_lock; // guards the pointer, not the bytes (never changed)
    std::shared_ptr<std::vector<std::uint8_t> const> m_png;
};

// A clip in the mixer's format. The mixer shares the clip while a voice
// plays it, so a clip destroyed mid-play finishes that voice and is not
// found again.
class SoundClipAsset : public Asset {
public:
    static constexpr AssetType asset_type = AssetType::sound_clip;
    SoundClipAsset(std::string name, std::shared_ptr<SoundClip const> clip);
    std::shared_ptr<SoundClip const> const& clip() const { return m_clip; }

private:
    void free_content() override;
    std::shared_ptr<SoundClip const> m_clip;
};

class TextAsset : public Asset {
public:
    static constexpr AssetType asset_type = AssetType::text;
    TextAsset(std::string name, std::string text);
    std::string const& text() const { return m_text; }

private:
    void free_content() override;
    std::string m_text;
};

// A scene-object tree to instantiate (object_template.hpp); null once destroyed.
class TemplateAsset : public Asset {
public:
    static constexpr AssetType asset_type = AssetType::object_template;
    TemplateAsset(std::string name, std::unique_ptr<ObjectTemplate> tree);
    ~TemplateAsset() override;
    ObjectTemplate const* object_template() const { return m_tree.get(); }

private:
    void free_content() override;
    std::unique_ptr<ObjectTemplate> m_tree;
};

} // namespace reef
