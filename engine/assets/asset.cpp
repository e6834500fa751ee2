/*
 * Implements the asset types: their names in bundle plans, and how each gives up its content.
 * Asset::destroy() marks the object and then calls the type's free_content(), while handles to the
 * emptied shell stay valid. Texture bytes alone are shared across threads, through a pointer
 * copied under a lock.
 */
#include "engine/assets/asset.hpp"

#include "engine/assets/png_decode.hpp"
#include "engine/audio/sound_clip.hpp"
#include "engine/scene/object_template.hpp"

namespace reef {

std::string_view asset_type_name(AssetType type)
{
    switch (type) {
    case AssetType::texture:
        return "texture";
    case AssetType::sound_clip:
        return "sound";
    case AssetType::text:
        return "text";
    case AssetType::object_template:
        return "template";
    case AssetType::bundle_manifest:
        return "manifest";
    }
    return "?";
}

std::optional<AssetType> asset_type_from_name(std::string_view name)
{
    // Searching through asset_type_name() keeps the words in one place, but a new type must be
    // added to this list too or its name is not recognised.
    for (auto t : {AssetType::texture, AssetType::sound_clip, AssetType::text, AssetType::object_template,
                   AssetType::bundle_manifest})
        if (asset_type_name(t) == name)
            return t;
    return std::nullopt;
}

Asset::~Asset() = default;

void Asset::destroy()
{
    if (m_destroyed)
        return;
    // Set before the content goes, so is_alive() is already false while it is freed; a repeated
    // call returns above.
    m_destroyed = true;
    free_content();
}

TextureAsset::TextureAsset(std::string name, int width, int height, std::vector<std::uint8_t> png)
    : Asset(asset_type, std::move(name)), m_width(width), m_height(height),
      m_png(std::make_shared<std::vector<std::uint8_t> const>(std::move(png)))
{
}

std::vector<std::uint8_t> const& TextureAsset::png() const
{
    static std::vector<std::uint8_t> const none;
    std::lock_guard lock(m_png_lock);
    // The reference outlives the lock and stays good only until the asset is destroyed, hence the
    // main-thread rule.
    return m_png ? *m_png : none;
}

bool TextureAsset::decode(std::vector<std::uint32_t>& pixels, std::string& error) const
{
    std::shared_ptr<std::vector<std::uint8_t> const> png;
    {
        std::lock_guard lock(m_png_lock);
        // Copying the pointer keeps the bytes alive, so the slow decode runs without the lock and
        // destroying the asset need not wait for it.
        png = m_png;
    }
    if (!png) {
        error = "texture \"" + name() + "\" is destroyed";
        return false;
    }
    DecodedPicture pic;
    if (!try_decode_png(*png, pic, error))
        return false;
    pixels = std::move(pic.pixels);
    return true;
}

void TextureAsset::free_content()
{
    m_width = m_height = 0;
    // Declared before the lock, so it is destroyed after the lock is released and the bytes are
    // freed outside it.
    std::shared_ptr<std::vector<std::uint8_t> const> gone;
    std::lock_guard lock(m_png_lock);
    gone.swap(m_png); // freed here unless a decode still reads it
}

SoundClipAsset::SoundClipAsset(std::string name, std::shared_ptr<SoundClip const> clip)
    : Asset(asset_type, std::move(name)), m_clip(std::move(clip))
{
}

void SoundClipAsset::free_content() { m_clip.reset(); }

TextAsset::TextAsset(std::string name, std::string text) : Asset(asset_type, std::move(name)), m_text(std::move(text))
{
}

// Swapping with a temporary gives the memory back, where clear() may keep the capacity.
void TextAsset::free_content() { std::string().swap(m_text); }

TemplateAsset::TemplateAsset(std::string name, std::unique_ptr<ObjectTemplate> tree)
    : Asset(asset_type, std::move(name)), m_tree(std::move(tree))
{
}

// Defined here because unique_ptr needs the complete ObjectTemplate to delete it, and the header
// only declares that class.
TemplateAsset::~TemplateAsset() = default;

void TemplateAsset::free_content() { m_tree.reset(); }

} // namespace reef
