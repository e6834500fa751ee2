#include "engine/render/texture_cache.hpp"

#include "engine/base/log.hpp"
#include "engine/render/pixel_file.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace reef {
namespace {

void stamp(SDL_Texture* t)
{
    static unsigned long long serial = 0;
    SDL_SetTextureUserData(t, reinterpret_cast<void*>(static_cast<std::uintptr_t>(++serial)));
}

} // namespace

unsigned long long texture_serial(SDL_Texture* texture)
{
    return texture ? reinterpret_cast<std::uintptr_t>(SDL_GetTextureUserData(texture)) : 0;
}

SDL_Texture* make_texture(SDL_Renderer* renderer, PixelImage const& image, std::string& error)
{
    // Rows are packed at four bytes a pixel: an image 100 wide has a pitch of 400 bytes.
    return make_texture(renderer, image.pixels.data(), image.width, image.height, image.width * 4, error);
}

SDL_Texture* make_texture(SDL_Renderer* renderer, std::uint32_t const* pixels, int width, int height, int pitch,
                          std::string& error)
{
    // Made and filled directly: no converted copy of a large picture on the way.
    // Streaming, so its pixels can be read back (the sampled copies, same_pixels).
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!t || SDL_UpdateTexture(t, nullptr, pixels, pitch) != 0) {
        error = SDL_GetError();
        if (t)
            SDL_DestroyTexture(t);
        return nullptr;
    }
    set_texture_blending(t, false);
    stamp(t);
    return t;
}

void set_texture_blending(SDL_Texture* texture, bool opaque)
{
    SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
}

namespace {

// True when a (streaming) texture holds exactly these pixels.
bool same_pixels(SpriteTexture const& entry, std::vector<std::uint32_t> const& pixels, int width, int height)
{
    void* held = nullptr;
    int pitch = 0;
    if (!entry.texture || entry.width != width || entry.height != height ||
        SDL_LockTexture(entry.texture, nullptr, &held, &pitch) != 0)
        return false;
    bool same = true;
    auto const row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; same && y < height; ++y)
        same = std::memcmp(static_cast<char const*>(held) + static_cast<std::ptrdiff_t>(y) * pitch,
                           pixels.data() + static_cast<std::size_t>(y) * width, row) == 0;
    SDL_UnlockTexture(entry.texture);
    return same;
}

} // namespace

// The file is decoded (or its stored pixels read) straight into the
// texture's own pixels: a full-screen picture is written once, not decoded
// into a buffer and copied over.
bool TextureCache::load_sprite_file(std::filesystem::path const& path, SpriteTexture& entry, std::string& error)
{
    SDL_Texture* t = nullptr;
    bool opaque = false;
    auto const stored = find_pixel_file(path);
    auto const target = [&](int w, int h, int& pitch, std::string& why) -> std::uint32_t* {
        t = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        void* pixels = nullptr;
        if (!t || SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) {
            why = "no texture for " + path.string() + ": " + SDL_GetError();
            return nullptr;
        }
        entry.width = w;
        entry.height = h;
        return static_cast<std::uint32_t*>(pixels);
    };
    bool ok = false;
    if (stored) {
        int pitch = 0;
        std::uint32_t* rows = target(stored->width, stored->height, pitch, error);
        ok = rows && read_pixel_file(*stored, rows, pitch, error);
        opaque = stored->opaque;
    } else {
        ok = try_decode_png_into(path, target, error, &opaque);
    }
    if (t && ok) {
        SDL_UnlockTexture(t);
        set_texture_blending(t, opaque);
        stamp(t);
        entry.texture = t;
        return true;
    }
    if (t)
        SDL_DestroyTexture(t);
    entry.width = entry.height = 0;
    return false;
}

TextureCache::TextureCache(SDL_Renderer* renderer, std::filesystem::path sprite_dir)
    : m_renderer(renderer), m_dir(std::move(sprite_dir))
{
}

TextureCache::~TextureCache()
{
    m_pending.clear(); // waits for the workers
    clear();
}

void TextureCache::prefetch(std::vector<std::string> const& names)
{
    // A few pictures at once: a scene's large ones are few.
    constexpr std::size_t max_pending = 8;
    for (auto const& name : names) {
        if (m_pending.size() >= max_pending)
            break;
        if (m_textures.contains(name) || m_pending.contains(name) || name.empty() ||
            name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name.starts_with("."))
            continue;
        if (m_provider) {
            auto provided = m_provider(name);
            if (provided && provided->pixels)
                continue;
        }
        auto path = m_dir / (name + ".png");
        // The texture is made here, from the file's header: the renderer is
        // the main thread's, and the picture then needs no copy into it.
        int width = 0, height = 0;
        auto const stored = find_pixel_file(path);
        if (stored) {
            width = stored->width;
            height = stored->height;
        } else if (!try_read_png_size(path, width, height)) {
            continue; // find() names the missing or broken file
        }
        auto p = std::make_unique<Prefetch>();
        p->texture =
            SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        void* pixels = nullptr;
        int pitch = 0;
        if (!p->texture || SDL_LockTexture(p->texture, nullptr, &pixels, &pitch) != 0) {
            if (p->texture)
                SDL_DestroyTexture(p->texture);
            continue; // find() says why
        }
        p->width = width;
        p->height = height;
        try {
            p->job = std::async(std::launch::async, [path = std::move(path), stored, pixels, pitch, width, height] {
                Decoded d;
                if (stored) {
                    d.ok = read_pixel_file(*stored, static_cast<std::uint32_t*>(pixels), pitch, d.error);
                    d.opaque = stored->opaque;
                    return d;
                }
                d.ok = try_decode_png_into(
                    path,
                    [&](int w, int h, int& row_pitch, std::string& why) -> std::uint32_t* {
                        if (w != width || h != height) {
                            why = "the sprite file " + path.string() + " changed while it was read";
                            return nullptr;
                        }
                        row_pitch = pitch;
                        return static_cast<std::uint32_t*>(pixels);
                    },
                    d.error, &d.opaque);
                return d;
            });
        } catch (std::system_error const&) {
            continue; // no thread: find() decodes it
        }
        m_pending.emplace(name, std::move(p));
    }
}

TextureCache::Prefetch::~Prefetch()
{
    if (job.valid())
        job.wait(); // the worker writes into the texture until then
    if (texture) {
        SDL_UnlockTexture(texture);
        SDL_DestroyTexture(texture);
    }
}

bool TextureCache::resolve_deferred()
{
    bool made = finish_decodes();
    bool const at_once = m_wait_at_once;
    m_wait_at_once = false;
    if (m_deferred.empty())
        return made;
    // Small pictures cost the frame little: decoded within it, side by side,
    // they show at once. Large ones are left to the workers beside the frames.
    std::unordered_map<std::string, ProvidedSprite> large;
    if (!at_once)
        for (auto it = m_deferred.begin(); it != m_deferred.end();) {
            if (static_cast<long long>(it->second.width) * it->second.height > max_pixels_within_frame) {
                large.insert(m_deferred.extract(it++));
            } else {
                ++it;
            }
        }
    if (!m_deferred.empty()) {
        start_decodes();
        made = finish_decodes() || made;
    }
    if (!large.empty()) {
        m_deferred = std::move(large);
        start_decodes();
    }
    return made;
}

void TextureCache::start_decodes()
{
    m_decodes.reserve(m_deferred.size());
    for (auto& [name, sprite] : m_deferred)
        m_decodes.push_back({name, std::move(sprite), {}, {}, false});
    m_deferred.clear();
    m_next_decode.store(0, std::memory_order_relaxed);
    // A few threads take the pictures in turn: a table's bundle has a hundred.
    constexpr std::size_t at_once = 8;
    std::size_t const workers = std::min(at_once, m_decodes.size());
    try {
        for (std::size_t i = 0; i < workers; ++i)
            m_decoders.push_back(std::async(std::launch::async, [this] { run_decodes(); }));
    } catch (std::system_error const&) {
        // No thread to be had: what the started ones do not take is decoded here.
        run_decodes();
    }
}

void TextureCache::run_decodes()
{
    for (std::size_t i; (i = m_next_decode.fetch_add(1, std::memory_order_relaxed)) < m_decodes.size();) {
        auto& job = m_decodes[i];
        try {
            job.ok = job.sprite.pixels(job.pixels, job.error);
        } catch (std::exception const& e) {
            job.ok = false;
            job.error = e.what();
        }
    }
}

bool TextureCache::decoding(std::string const& name, std::shared_ptr<void const> const& owner) const
{
    return std::any_of(m_decodes.begin(), m_decodes.end(),
                       [&](Decode const& d) { return d.name == name && d.sprite.owner == owner; });
}

bool TextureCache::finish_decodes()
{
    if (m_decodes.empty())
        return false;
    for (auto& d : m_decoders)
        d.get();
    m_decoders.clear();
    bool changed = false;
    for (auto& job : m_decodes) {
        // Provided anew meanwhile, or no longer: the next find() decides.
        auto const now = m_provider ? m_provider(job.name) : std::nullopt;
        if (!now || now->owner != job.sprite.owner)
            continue;
        auto it = m_textures.find(job.name);
        bool const filled =
            job.ok && job.pixels.size() == static_cast<std::size_t>(job.sprite.width) * job.sprite.height;
        // The picture drawn before under a new owner (a bundle's copy of a
        // shipped sprite): its texture stays, so nothing is drawn again.
        if (filled && it != m_textures.end() &&
            same_pixels(it->second, job.pixels, job.sprite.width, job.sprite.height)) {
            it->second.source = job.sprite.owner;
            it->second.source_id = job.sprite.owner.get();
            it->second.used = m_uses;
            continue;
        }
        // The old texture goes first, so a full-screen picture is never held three times.
        if (it != m_textures.end()) {
            if (it->second.texture)
                SDL_DestroyTexture(it->second.texture);
            m_textures.erase(it);
        }
        SDL_Texture* t = nullptr;
        std::string error = job.error;
        if (!filled)
            error = error.empty() ? "the provided pixels do not fill the sprite" : error;
        else
            t = make_texture(m_renderer, job.pixels.data(), job.sprite.width, job.sprite.height, job.sprite.width * 4,
                             error);
        // A failure is remembered for this owner: one error line, not one a frame.
        if (!t)
            log_error("sprite \"" + job.name + "\": no texture: " + error);
        std::vector<std::uint32_t>().swap(job.pixels);
        m_textures.insert_or_assign(job.name, SpriteTexture{t, t ? job.sprite.width : 0, t ? job.sprite.height : 0,
                                                            m_uses, job.sprite.owner, job.sprite.owner.get()});
        changed = true;
    }
    m_decodes.clear();
    return changed;
}

bool TextureCache::take_prefetched(std::string const& name, SpriteTexture& entry, std::string& error)
{
    auto it = m_pending.find(name);
    Prefetch& p = *it->second;
    Decoded d = p.job.get();
    if (!d.ok) {
        error = std::move(d.error);
        m_pending.erase(it);
        return false;
    }
    SDL_Texture* t = std::exchange(p.texture, nullptr);
    SDL_UnlockTexture(t);
    set_texture_blending(t, d.opaque);
    stamp(t);
    entry.texture = t;
    entry.width = p.width;
    entry.height = p.height;
    m_pending.erase(it);
    return true;
}

SpriteTexture const* TextureCache::find(std::string const& name)
{
    auto it = m_textures.find(name);
    std::optional<ProvidedSprite> provided = m_provider ? m_provider(name) : std::nullopt;
    bool const was_provided = it != m_textures.end() && it->second.source_id;
    if (provided && provided->pixels) {
        m_pending.erase(name);
        if (!was_provided || it->second.source.expired() || it->second.source_id != provided->owner.get()) {
            // Never decoded here while a worker decodes it already.
            if (bool const in_flight = decoding(name, provided->owner); m_deferring || in_flight) {
                if (!in_flight)
                    m_deferred.try_emplace(name, std::move(*provided));
                // Until the new pixels are decoded, the picture drawn before stays.
                if (it != m_textures.end() && it->second.texture) {
                    it->second.used = m_uses;
                    return &it->second;
                }
                return nullptr;
            }
            // The old texture goes first, so a full-screen picture is never held three times.
            if (it != m_textures.end()) {
                if (it->second.texture)
                    SDL_DestroyTexture(it->second.texture);
                m_textures.erase(it);
            }
            std::string error;
            std::vector<std::uint32_t> pixels;
            SDL_Texture* t = nullptr;
            if (!provided->pixels(pixels, error) ||
                pixels.size() != static_cast<std::size_t>(provided->width) * provided->height)
                error = error.empty() ? "the provided pixels do not fill the sprite" : error;
            else
                t = make_texture(m_renderer, pixels.data(), provided->width, provided->height, provided->width * 4,
                                 error);
            // A failure is remembered for this owner: one error line, not one a frame.
            if (!t)
                log_error("sprite \"" + name + "\": no texture: " + error);
            it = m_textures
                     .emplace(name, SpriteTexture{t, t ? provided->width : 0, t ? provided->height : 0, m_uses,
                                                  provided->owner, provided->owner.get()})
                     .first;
        }
        it->second.used = m_uses;
        return it->second.texture ? &it->second : nullptr;
    }
    if (was_provided) {
        if (it->second.texture)
            SDL_DestroyTexture(it->second.texture);
        m_textures.erase(it);
        it = m_textures.end();
    }
    if (it == m_textures.end()) {
        SpriteTexture entry;
        std::string error;
        // A name is a file in the sprite folder, never a path out of it.
        if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
            name.starts_with(".")) {
            log_error("sprite \"" + name + "\": not a sprite name; nothing drawn for it");
        } else if (m_pending.contains(name)) {
            if (!take_prefetched(name, entry, error))
                log_error("sprite \"" + name + "\": " + error + "; nothing drawn for it");
        } else if (auto const path = m_dir / (name + ".png"); !load_sprite_file(path, entry, error)) {
            log_error("sprite \"" + name + "\": " + error + "; nothing drawn for it");
        }
        it = m_textures.emplace(name, entry).first;
    }
    it->second.used = m_uses;
    return it->second.texture ? &it->second : nullptr;
}

void TextureCache::drop_unused()
{
    m_pending.clear(); // decoded for a frame that did not draw them
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second.texture && it->second.used != m_uses) {
            SDL_DestroyTexture(it->second.texture);
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::put(std::string const& name, PixelImage const& image)
{
    std::string error;
    SDL_Texture* t = make_texture(m_renderer, image, error);
    // On failure an entry already under this name stays as it was.
    if (!t) {
        log_error("sprite \"" + name + "\": no texture: " + error);
        return;
    }
    auto& entry = m_textures[name];
    if (entry.texture)
        SDL_DestroyTexture(entry.texture);
    // The null source_id lets the sprite pass for a file's: find() keeps it while the provider has
    // nothing of that name, and drop_unused() may free it like the others.
    entry = {t, image.width, image.height, m_uses, {}, nullptr};
}

void TextureCache::clear()
{
    m_pending.clear();
    m_deferred.clear();
    for (auto& d : m_decoders)
        d.wait();
    m_decoders.clear();
    m_decodes.clear();
    for (auto& [name, entry] : m_textures)
        if (entry.texture)
            SDL_DestroyTexture(entry.texture);
    m_textures.clear();
}

} // namespace reef
