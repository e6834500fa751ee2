#pragma once
// The renderer: a system of the render stage that draws every frame into its
// frame buffer (screen_width × screen_height, ARGB8888) with SDL's software
// renderer. Headless that buffer is the screen; a window presents a copy of
// it, so both show the same pixels. Layers bottom-up, as the raycasters are
// asked top-down (raycaster.hpp): the UI behind the world (canvases of negative
// sorting order), world sprites through the main camera by sorting order, then
// the rest of the UI, each part in ui_draw_order, so what is drawn on top is
// what receives the click.
//
// A frame is first a list of drawing operations; only what differs from the
// last frame's list is drawn again. The operations left out of an order-kept
// match of the two lists mark the damage, and only the damaged rectangles are
// cleared and drawn again, each clipped to its rectangle, with every operation
// that touches it. SDL's scaled or turned copy does not give the same pixels
// when clipped, so a rectangle that touches one grows to hold it whole; world
// sprites, turned or not, are drawn by our own sampler instead
// (turned_draw.hpp), whose pixels do not depend on the clip, and SDL turns
// only what that cannot take (a part of a texture, a texture it cannot read,
// no room for its copy). SDL's scaled copies are kept, stretched once
// (scaled_copies.hpp); a new scene's are made while its texts are still
// being laid out. An unchanged frame draws nothing. Textures are
// never changed once made (a changed sprite or text is a new texture with a
// new serial).
//
// It owns the frame, the texture cache of sprites and the textures of laid
// out texts. A text is laid out when its string or style changes and not on
// steady frames; a text not drawn in a frame loses its texture. The first
// frame of a new scene frees the sprites it did not draw. Main thread.
#include "engine/platform/frame_view.hpp"
#include "engine/render/text_layout.hpp"
#include "engine/render/texture_cache.hpp"
#include "engine/render/sampled_sprites.hpp"
#include "engine/render/scaled_copies.hpp"
#include "engine/scene/engine_system.hpp"
#include "engine/scene/ui_layer.hpp"

#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

struct SDL_Surface;
struct SDL_Rect;
struct SDL_Texture;

namespace reef {

class SceneObject;
class Text;
class Image;
class Slider;

struct RendererOptions {
    int width = 720;
    int height = 1280;
    std::filesystem::path sprite_dir; // "<name>.png" for sprite "name"
};

class Renderer final : public EngineSystem {
public:
    static constexpr int max_side = 8192;
    // Throws std::runtime_error for a size outside 1..max_side or when SDL
    // cannot make the frame buffer.
    explicit Renderer(RendererOptions options);
    ~Renderer() override;
    Renderer(Renderer const&) = delete;
    Renderer& operator=(Renderer const&) = delete;

    std::string_view system_name() const override { return "renderer"; }
    void run_stage(Engine& engine, FrameStage stage) override;
    // One whole frame from the scene as it stands.
    void draw(Engine& engine);

    // The last frame drawn (black before the first), with its serial and damage.
    FrameView frame() const;
    // Off: every frame is drawn whole (what partial drawing is checked against).
    void set_partial_redraw(bool on) { m_partial = on; }
    // Screen pixels drawn again by the last frame (all of them for a whole one).
    long long last_drawn_pixels() const { return m_drawn_pixels; }
    TextureCache& textures() { return *m_textures; }
    // Off: world sprites and turned ones are drawn by SDL (what the sampler is checked against).
    void set_direct_turns(bool on) { m_direct_turns = on; }
    // Off: scaled copies are stretched by SDL at every drawing (what the
    // kept copies are checked against).
    void set_scaled_copies(bool on) { m_keep_scaled = on; }
    ScaledCopies const& scaled_copies() const { return *m_scaled; }
    SampledSprites const& sampled_sprites() const { return m_sampled; }
    SDL_Renderer* sdl_renderer() const { return m_sdl; }
    // Texts laid out since the renderer was made; steady frames add none.
    unsigned long long text_layouts() const { return m_text_layouts; }
    std::size_t cached_texts() const { return m_texts.size(); }

private:
    struct TextKey {
        std::string text;
        TextStyle style;
        bool operator==(TextKey const&) const = default;
    };
    struct TextEntry {
        TextKey key;
        SDL_Texture* texture = nullptr;
        TextBitmap layout; // pixels dropped once the texture is made
        unsigned long long used = 0;
    };

    // One drawing operation; equal operations give equal pixels.
    struct DrawOp {
        enum class Kind : std::uint8_t { fill, copy, turned };
        Kind kind = Kind::fill;
        bool blend = true;  // fill: blended, else replaces
        bool whole = false; // scaled or turned by SDL: never drawn clipped
        std::uint8_t flip = 0;
        std::uint8_t r = 0, g = 0, b = 0, a = 0; // fill colour, or the texture's colour and alpha
        SDL_Texture* texture = nullptr;
        unsigned long long serial = 0; // the texture's
        int src[4] = {0, 0, 0, 0};     // w 0: the whole texture
        int dst[4] = {0, 0, 0, 0};
        double degrees = 0;
        FrameRect extent; // the screen pixels it can touch
        SampledSprite const* sampled = nullptr; // turned by the sampler (named by serial, so not compared)
        bool same(DrawOp const& o) const;
    };

    void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a, bool blend, SDL_Rect const& rect);
    // Places op at dst and keeps it when the part of the screen it can reach
    // (reach, at least dst) is on screen.
    void push_op(DrawOp& op, SDL_Rect const& dst, FrameRect reach);
    // World sprites (world: true) are drawn by the sampler turned or not:
    // it skips their clear texels, which SDL's copy blends one by one.
    void copy(SDL_Texture* t, int tex_w, int tex_h, SDL_Rect const* src, SDL_Rect const& dst, std::uint8_t r,
              std::uint8_t g, std::uint8_t b, std::uint8_t a, double degrees = 0, int flip = 0, bool world = false);
    std::vector<FrameRect> damage() const;
    void replay(FrameRect const& clip);
    // A new scene's first frame: its pictures decoded on workers while its
    // texts are laid out, and its scaled copies made while those finish.
    void prepare_scene(Engine& engine);
    // The texture op draws: its kept scaled copy where it has one (src then
    // the whole copy), else its own.
    SDL_Texture* drawn_texture(DrawOp const& op, SDL_Rect const*& src);
    void build_ops(Engine& engine);
    void draw_world(Engine& engine);
    void draw_ui(Engine& engine, UiPart part);
    void draw_image(Image const& image, SDL_Rect const& r, float tint);
    void draw_slider(Slider const& slider, SDL_Rect const& r);
    void draw_text(Text const& text, SDL_Rect const& r);
    void copy_sliced(SpriteTexture const& t, Color color, int border, SDL_Rect const& r);
    void draw_sprite_or_colour(std::string const& sprite, Color color, int border, SDL_Rect const& r);
    TextEntry* text_entry(Text const& text, int wrap_width);
    void drop_unused_texts();

    RendererOptions m_options;
    SDL_Surface* m_frame = nullptr;
    SDL_Renderer* m_sdl = nullptr;
    std::unique_ptr<TextureCache> m_textures;
    SampledSprites m_sampled;
    std::unique_ptr<ScaledCopies> m_scaled; // made with m_sdl, gone before it
    bool m_keep_scaled = true;
    bool m_images_only = false; // listing a new scene's pictures before its texts are ready
    bool m_direct_turns = true;
    TextRasterizer m_rasterizer;
    std::unordered_map<Text const*, TextEntry> m_texts;
    unsigned long long m_frame_number = 0;
    unsigned long long m_text_layouts = 0;
    std::string m_scene; // the scene the last frame showed
    std::vector<DrawOp> m_ops, m_last_ops;
    bool m_partial = true;
    bool m_drawn_once = false;
    unsigned long long m_serial = 0;
    std::vector<FrameRect> m_damage; // of frame m_serial
    long long m_drawn_pixels = 0;
};

} // namespace reef
