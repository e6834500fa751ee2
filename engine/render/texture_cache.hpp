#pragma once
// The renderer's textures of sprites, by sprite name, loaded on first use from
// "<sprite_dir>/<name>.png" and kept until the owner drops the unused ones
// (the renderer does after the first frame of each scene) or clears it.
// The cache owns every texture; the renderer owns the cache, and the cache
// dies before the SDL renderer it made them with. A sprite that cannot be
// loaded is logged once (an engine-log error naming the file) and remembered
// as missing, so it is drawn as nothing without asking the disk again.
// Sprites made elsewhere (textures loaded from asset bundles) come from a
// provider asked first, by name, on every find: while it gives the same
// pixels the texture made from them is kept, when it gives others the
// texture is made again, and when it gives none the folder's file is used.
// Main thread.
#include "engine/render/png_file.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace reef {

struct SpriteTexture {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    unsigned long long used = 0;      // the use period it was last found in
    std::weak_ptr<void const> source; // the provider's pixels it was made from
    void const* source_id = nullptr;
};

// A texture of a picture with no alpha channel is made not to blend (a
// plain copy draws it); a drawing that fades it blends it (see the renderer).
void set_texture_blending(SDL_Texture* texture, bool opaque);

// A sprite the provider has: owner names it (a new owner, a new texture);
// pixels() gives straight-alpha 0xAARRGGBB pixels, rows without padding, and
// is called only when a texture is made, on a worker thread (several side by
// side) while the main thread runs on: it must stay safe while the provider's
// picture is destroyed meanwhile.
struct ProvidedSprite {
    std::shared_ptr<void const> owner;
    int width = 0;
    int height = 0;
    std::function<bool(std::vector<std::uint32_t>& pixels, std::string& error)> pixels;
};
using SpriteProvider = std::function<std::optional<ProvidedSprite>(std::string const& name)>;

// Makes a blending, linearly scaled texture of straight-alpha pixels; null
// (with SDL's reason in error) when the renderer refuses. Streaming, so the
// renderer can read its pixels back (sampled_sprites.hpp): on the software
// renderer that costs nothing more than a static texture.
SDL_Texture* make_texture(SDL_Renderer* renderer, PixelImage const& image, std::string& error);
SDL_Texture* make_texture(SDL_Renderer* renderer, std::uint32_t const* pixels, int width, int height, int pitch,
                          std::string& error);

// A number of its own for every texture made here (0 for any other), never
// reused, so a drawing that names it names its pixels: textures are not
// changed once made.
unsigned long long texture_serial(SDL_Texture* texture);

class TextureCache {
public:
    TextureCache(SDL_Renderer* renderer, std::filesystem::path sprite_dir);
    ~TextureCache();
    TextureCache(TextureCache const&) = delete;
    TextureCache& operator=(TextureCache const&) = delete;

    // Null for a sprite that is missing or broken.
    SpriteTexture const* find(std::string const& name);
    void set_provider(SpriteProvider provider) { m_provider = std::move(provider); }
    // Starts decoding the files of these sprites on worker threads (those not
    // loaded yet, not from the provider, and in the folder); find() takes what
    // they decoded. A new scene's first frame decodes its pictures side by
    // side this way while its texts are laid out.
    void prefetch(std::vector<std::string> const& names);
    // While deferring, a provided sprite that needs a new texture is not
    // decoded by find(): it answers with the texture drawn before under that
    // name (null when none), and resolve_deferred() decodes all such on
    // worker threads. Pictures of up to max_pixels_within_frame are waited
    // for and made at once; larger ones are left decoding, and the next
    // frame's resolve_deferred() waits for them and makes their textures, so
    // their decoding overlaps the wait between frames and they appear
    // exactly one frame later, whatever the threads' timing. The first frame
    // of a use period (a new scene) waits for all at once. A decoded picture
    // equal to the texture drawn before keeps that texture (nothing to draw
    // again). True when textures were made: the frame asks find() again.
    static constexpr long long max_pixels_within_frame = 256 * 256;
    void set_deferring(bool on) { m_deferring = on; }
    bool resolve_deferred();
    // Adds (or replaces) a sprite made in memory.
    void put(std::string const& name, PixelImage const& image);
    void clear();
    // Use periods: a sprite found since the last new_period() is in use.
    void new_period()
    {
        ++m_uses;
        m_wait_at_once = true;
    }
    // Frees the textures not found in this period (missing ones stay
    // remembered, so they are not logged again).
    void drop_unused();
    std::size_t size() const { return m_textures.size(); }
    std::filesystem::path const& sprite_dir() const { return m_dir; }

private:
    // A sprite file decoded by a worker straight into a texture made for it,
    // locked until the worker is done; a prefetch dropped untaken waits for
    // its worker before the texture goes.
    struct Decoded {
        bool ok = false;
        bool opaque = false;
        std::string error;
    };
    struct Prefetch {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        std::future<Decoded> job;
        Prefetch() = default;
        Prefetch(Prefetch const&) = delete;
        Prefetch& operator=(Prefetch const&) = delete;
        ~Prefetch();
    };
    bool load_sprite_file(std::filesystem::path const& path, SpriteTexture& entry, std::string& error);
    bool take_prefetched(std::string const& name, SpriteTexture& entry, std::string& error);
    // A provided sprite decoded off the main thread.
    struct Decode {
        std::string name;
        ProvidedSprite sprite;
        std::vector<std::uint32_t> pixels;
        std::string error;
        bool ok = false;
    };
    void start_decodes();
    void run_decodes();
    bool finish_decodes();
    bool decoding(std::string const& name, std::shared_ptr<void const> const& owner) const;
    SDL_Renderer* m_renderer;
    std::filesystem::path m_dir;
    std::unordered_map<std::string, SpriteTexture> m_textures; // texture null: missing
    unsigned long long m_uses = 0;
    SpriteProvider m_provider;
    std::unordered_map<std::string, std::unique_ptr<Prefetch>> m_pending;
    std::unordered_map<std::string, ProvidedSprite> m_deferred;
    bool m_deferring = false;
    bool m_wait_at_once = true; // the first frame is a new scene's too
    // In flight from an earlier frame: workers take the next index; the
    // main thread changes the list only once they have ended.
    std::vector<Decode> m_decodes;
    std::atomic<std::size_t> m_next_decode{0};
    std::vector<std::future<void>> m_decoders;
};

} // namespace reef
