// The UI pass of the renderer: rectangles in the order the UI raycaster tests
// them, each object's image, slider and text in that order.
#include "engine/render/renderer.hpp"

#include "engine/base/log.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_layer.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace reef {
namespace {

// Turns UI objects into fill and copy calls, and fills the caches those calls draw on. draw_ui
// takes the objects ui_draw_order returns for one part, finds each one's rectangle and pieces with
// screen_rect and parts_of, and hands the pieces to draw_image, draw_slider and draw_text.
// prepare_scene walks the same lists for both parts, so it asks for sprites and text layouts by
// the same rules. Text textures are shared through m_texts: text_entry makes an entry, and later
// calls reuse it while text, style and wrap width stay the same.
Uint8 channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

SDL_Rect screen_rect(Engine const& engine, SceneObject const& o)
{
    glm::vec2 const c = engine.ui_to_screen(o.ui_center());
    glm::vec2 const size = o.rect.size_delta;
    // Position and size are rounded separately, halves away from zero: centre 100 and width 51
    // give left 75 (from 74.5) and width 51.
    int const left = static_cast<int>(std::lround(c.x - size.x / 2));
    int const top = static_cast<int>(std::lround(c.y - size.y / 2));
    return {left, top, static_cast<int>(std::lround(size.x)), static_cast<int>(std::lround(size.y))};
}

// Tests the component's own flags only; whether its object is active is not looked at here.
bool live(Component const& c) { return !c.removed() && c.enabled(); }

} // namespace

// Nine pieces: corners unscaled, edges stretched one way, the centre both.
void Renderer::copy_sliced(SpriteTexture const& t, Color color, int border, SDL_Rect const& r)
{
    // Capped at half the texture and half the target so opposite corners cannot overlap. Border 20
    // on a 100 wide texture drawn 30 wide gives min(20, 50, 15) = 15: two 15 pixel corners and an
    // empty middle column.
    int const bx = std::min({border, t.width / 2, r.w / 2});
    int const by = std::min({border, t.height / 2, r.h / 2});
    int const sx[4] = {0, bx, t.width - bx, t.width};
    int const sy[4] = {0, by, t.height - by, t.height};
    int const dx[4] = {r.x, r.x + bx, r.x + r.w - bx, r.x + r.w};
    int const dy[4] = {r.y, r.y + by, r.y + r.h - by, r.y + r.h};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            SDL_Rect src{sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]};
            SDL_Rect dst{dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]};
            // Spans are empty when the corners meet in the middle or the capped border is 0; in
            // the latter case the centre piece alone covers the whole rectangle.
            if (src.w > 0 && src.h > 0 && dst.w > 0 && dst.h > 0)
                copy(t.texture, t.width, t.height, &src, dst, channel(color.r), channel(color.g), channel(color.b),
                     channel(color.a));
        }
}

namespace {

// What an object draws: its first live image, slider and text.
struct Parts {
    // Borrowed from the object's components, so a Parts must not outlive them.
    Image const* image = nullptr;
    Slider const* slider = nullptr;
    Text const* text = nullptr;
    // Reaches the image's colour only; slider and text are drawn without it.
    float tint = 1;
};

Parts parts_of(SceneObject const& o)
{
    Parts p;
    for (auto const& c : o.components()) {
        if (!live(*c))
            continue;
        // A second image, slider or text fails its own test and falls through the chain without
        // effect. A disabled button was already skipped above, so it does not grey the image.
        if (auto* i = dynamic_cast<Image const*>(c.get()); i && !p.image)
            p.image = i;
        else if (auto* s = dynamic_cast<Slider const*>(c.get()); s && !p.slider)
            p.slider = s;
        else if (auto* t = dynamic_cast<Text const*>(c.get()); t && !p.text)
            p.text = t;
        else if (auto* b = dynamic_cast<Button const*>(c.get()); b && !b->interactable)
            p.tint = 0.55f; // a button that cannot be pressed looks greyed
    }
    return p;
}

// -1 stands for no wrapping, so a real width is kept at 1 or more even when the rectangle has
// collapsed.
int wrap_width(Text const& text, SDL_Rect const& r) { return text.wrap == TextWrap::wrap ? std::max(1, r.w) : -1; }

} // namespace

void Renderer::draw_ui(Engine& engine, UiPart part)
{
    for (SceneObject* o : ui_draw_order(engine, part)) {
        SDL_Rect const r = screen_rect(engine, *o);
        Parts const p = parts_of(*o);
        if (p.image)
            draw_image(*p.image, r, p.tint);
        if (p.slider)
            draw_slider(*p.slider, r);
        if (p.text)
            draw_text(*p.text, r);
    }
}

void Renderer::prepare_scene(Engine& engine)
{
    std::vector<std::string> sprites;
    std::vector<std::pair<Text const*, SDL_Rect>> texts;
    for (UiPart part : {UiPart::behind_world, UiPart::in_front})
        for (SceneObject* o : ui_draw_order(engine, part)) {
            Parts const p = parts_of(*o);
            if (p.image && !p.image->sprite.empty())
                sprites.push_back(p.image->sprite);
            if (p.slider) {
                for (auto const* name : {&p.slider->track_sprite, &p.slider->fill_sprite})
                    if (!name->empty())
                        sprites.push_back(*name);
            }
            // The rectangle is kept because its width goes into the cache key; an entry made with
            // another width would be laid out again when drawn.
            if (p.text && !p.text->text().empty())
                texts.emplace_back(p.text, screen_rect(engine, *o));
        }
    engine.for_each_object([&](SceneObject& o) {
        if (!o.active_in_hierarchy())
            return;
        for (auto* s : o.get_components<SpriteRenderer>())
            if (s->enabled() && !s->sprite.empty())
                sprites.push_back(s->sprite);
    });
    m_textures->prefetch(sprites);
    // While the texts' thread finishes, the pictures are listed (waiting for
    // their decoding) and their scaled copies made.
    if (m_keep_scaled) {
        // While this is set draw_text returns before text_entry, so listing the pictures lays out
        // no text.
        m_images_only = true;
        m_textures->set_deferring(true);
        build_ops(engine);
        m_textures->set_deferring(false);
        m_images_only = false;
        // Called for its effect alone; the texture it returns is not used here.
        for (auto const& op : m_ops) {
            SDL_Rect const* src = nullptr;
            drawn_texture(op, src);
        }
        m_ops.clear();
    }
    // Fills m_texts with the key draw_text will build, so an unchanged text is found there instead
    // of being rasterized while drawing.
    for (auto const& [text, r] : texts)
        text_entry(*text, wrap_width(*text, r));
}

void Renderer::draw_sprite_or_colour(std::string const& sprite, Color color, int border, SDL_Rect const& r)
{
    if (r.w <= 0 || r.h <= 0 || color.a <= 0)
        return;
    // No sprite name means a flat box of colour, while a name whose texture is not found draws
    // nothing at all.
    if (sprite.empty()) {
        fill(channel(color.r), channel(color.g), channel(color.b), channel(color.a), true, r);
        return;
    }
    SpriteTexture const* t = m_textures->find(sprite);
    if (!t)
        return;
    if (border > 0)
        copy_sliced(*t, color, border, r);
    else
        copy(t->texture, t->width, t->height, nullptr, r, channel(color.r), channel(color.g), channel(color.b),
             channel(color.a));
}

void Renderer::draw_image(Image const& image, SDL_Rect const& r, float tint)
{
    // A copy, so the tint never reaches the component. Alpha is left alone: greying changes
    // brightness, not transparency.
    Color c = image.color;
    c.r *= tint;
    c.g *= tint;
    c.b *= tint;
    draw_sprite_or_colour(image.sprite, c, image.slice_border, r);
}

void Renderer::draw_slider(Slider const& slider, SDL_Rect const& r)
{
    draw_sprite_or_colour(slider.track_sprite, slider.track_color, slider.slice_border, r);
    SDL_Rect fill = r;
    // The left edge stays and the width follows the value: 200 pixels at 0.25 give 50. A fill
    // sprite is squeezed into that width, not cropped.
    fill.w = static_cast<int>(std::lround(r.w * slider.value()));
    if (fill.w > 0)
        draw_sprite_or_colour(slider.fill_sprite, slider.fill_color, slider.slice_border, fill);
}

Renderer::TextEntry* Renderer::text_entry(Text const& text, int wrap_width)
{
    // Holds what shapes the layout. Colour, shadow and vertical alignment are applied in
    // draw_text, so changing them costs no new rasterizing.
    TextKey key{text.text(), {text.font_size, text.weight, text.align, wrap_width}};
    // Entries are found by the component's address; the key comparison below also catches a
    // different text that now sits at the same address.
    auto [it, added] = m_texts.try_emplace(&text);
    TextEntry& e = it->second;
    if (added || !(e.key == key)) {
        if (e.texture)
            SDL_DestroyTexture(e.texture);
        e.texture = nullptr;
        // Stored before rasterizing, so a layout that fails also counts as done: its error is
        // logged once and not tried again until the key changes.
        e.key = std::move(key);
        e.layout = m_rasterizer.rasterize(e.key.text, e.key.style);
        ++m_text_layouts;
        if (!e.layout.error.empty())
            log_error("text of " + text.object().path() + ": " + e.layout.error);
        // Boxes in place of letters are easy to miss on a screen: said once
        // per layout, so the golden run can refuse them.
        if (e.layout.unknown_glyphs > 0) {
            std::string shown = e.key.text.substr(0, 80);
            // Looks at the first byte left out: while it is a UTF-8 continuation byte, the cut
            // moves back. A three-byte character at bytes 79 to 81 is dropped whole, leaving 79
            // bytes.
            while (!shown.empty() && shown.size() < e.key.text.size() &&
                   (static_cast<unsigned char>(e.key.text[shown.size()]) & 0xC0) == 0x80)
                shown.pop_back(); // not in the middle of a character
            log_error("text of " + text.object().path() + ": " + std::to_string(e.layout.unknown_glyphs) +
                      " character(s) no font has, drawn as boxes: \"" + shown + "\"");
        }
        if (!e.layout.image.pixels.empty()) {
            std::string error;
            e.texture = make_texture(m_sdl, e.layout.image, error);
            if (!e.texture)
                log_error("text of " + text.object().path() + ": no texture: " + error);
        }
        // Only the pixels are released; draw_text still needs the image's width and height.
        e.layout.image.pixels = {};
    }
    e.used = m_frame_number;
    return &e;
}

void Renderer::draw_text(Text const& text, SDL_Rect const& r)
{
    if (text.text().empty() || m_images_only)
        return;
    TextEntry* e = text_entry(text, wrap_width(text, r));
    // Tested after text_entry, so a fully transparent text is still laid out and marked as used in
    // this frame.
    if (!e->texture || text.color.a <= 0)
        return;
    float const hx = text.align == HorizontalAlign::left ? 0 : text.align == HorizontalAlign::right ? 1 : 0.5f;
    float const vy = text.vertical_align == VerticalAlign::top      ? 0
                     : text.vertical_align == VerticalAlign::bottom ? 1
                                                                    : 0.5f;
    TextBitmap const& l = e->layout;
    // The factor shares out the free space: a 120 wide layout centred in 200 starts 40 in. A 240
    // wide one starts at -20 and sticks out equally on both sides.
    int const box_x = r.x + static_cast<int>(std::lround((r.w - l.layout_width) * hx));
    int const box_y = r.y + static_cast<int>(std::lround((r.h - l.layout_height) * vy));
    SDL_Rect dst{box_x + l.offset_x, box_y + l.offset_y, l.image.width, l.image.height};
    // Drawn first so the text covers it. Its alpha is multiplied by the text's, so both fade
    // together: 0.5 times 0.4 gives 0.2.
    if (text.shadow.a > 0) {
        SDL_Rect s = dst;
        s.x += text.shadow_offset;
        s.y += text.shadow_offset;
        copy(e->texture, l.image.width, l.image.height, nullptr, s, channel(text.shadow.r), channel(text.shadow.g),
             channel(text.shadow.b), channel(text.shadow.a * text.color.a));
    }
    copy(e->texture, l.image.width, l.image.height, nullptr, dst, channel(text.color.r), channel(text.color.g),
         channel(text.color.b), channel(text.color.a));
}

} // namespace reef
