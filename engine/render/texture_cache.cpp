#include "engine/render/texture_cache.hpp"

#include "engine/base/log.hpp"

#include <SDL.h>

namespace reef {

SDL_Texture* make_texture(SDL_Renderer* renderer, PixelImage const& image, std::string& error)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(image.pixels.data()), image.width, image.height, 32, image.width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    if (!t) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

TextureCache::TextureCache(SDL_Renderer* renderer, std::filesystem::path sprite_dir)
    : m_renderer(renderer), m_dir(std::move(sprite_dir))
{
}

TextureCache::~TextureCache() { clear(); }

SpriteTexture const* TextureCache::find(std::string const& name)
{
    auto it = m_textures.find(name);
    if (it == m_textures.end()) {
        SpriteTexture entry;
        PixelImage image;
        std::string error;
        // A name is a file in the sprite folder, never a path out of it.
        if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
            name.starts_with(".")) {
            log_error("sprite \"" + name + "\": not a sprite name; nothing drawn for it");
        } else if (!try_load_png(m_dir / (name + ".png"), image, error)) {
            log_error("sprite \"" + name + "\": " + error + "; nothing drawn for it");
        } else if (entry.texture = make_texture(m_renderer, image, error); !entry.texture) {
            log_error("sprite \"" + name + "\": no texture for " + (m_dir / (name + ".png")).string() + ": " + error);
        } else {
            entry.width = image.width;
            entry.height = image.height;
        }
        it = m_textures.emplace(name, entry).first;
    }
    return it->second.texture ? &it->second : nullptr;
}

void TextureCache::put(std::string const& name, PixelImage const& image)
{
    std::string error;
    SDL_Texture* t = make_texture(m_renderer, image, error);
    if (!t) {
        log_error("sprite \"" + name + "\": no texture: " + error);
        return;
    }
    auto& entry = m_textures[name];
    if (entry.texture)
        SDL_DestroyTexture(entry.texture);
    entry = {t, image.width, image.height};
}

void TextureCache::clear()
{
    for (auto& [name, entry] : m_textures)
        if (entry.texture)
            SDL_DestroyTexture(entry.texture);
    m_textures.clear();
}

} // namespace reef
