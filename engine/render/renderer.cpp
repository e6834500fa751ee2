/*
 * Turns a scene into a list of drawing operations and replays the changed parts of it into a
 * software-rendered surface. For each frame, draw has build_ops fill m_ops, damage compare that
 * list with m_last_ops, and replay run it once for each resulting rectangle; then the lists are
 * swapped. Operations hold bare texture pointers, so textures may be freed only after the replay.
 * The frame number is raised first because it marks which texts, sampled sprites and scaled copies
 * the frame uses, and the clean-up at the end goes by it.
 */
#include "engine/render/renderer.hpp"

#include "engine/scene/engine.hpp"
#include "engine/scene/ui_layer.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <stdexcept>

namespace reef {
namespace {

// Damage past this share of the screen is drawn as one whole frame.
constexpr double whole_frame_share = 0.6;
// More rectangles than this are drawn as their bounding box.
constexpr std::size_t max_rects = 12;
// The order-kept match of the changed middle of two lists is exact up to
// this many cells; past it the whole middle is damage.
constexpr std::size_t max_match_cells = 1u << 16;

bool empty(FrameRect const& r) { return r.w <= 0 || r.h <= 0; }

// Sizes are clamped to 0 when the two lie apart. {0,0,10,10} and {10,0,5,5} give a width of 0, so
// rectangles that only share an edge do not count as touching.
FrameRect intersect(FrameRect const& a, FrameRect const& b)
{
    int const x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int const x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool touches(FrameRect const& a, FrameRect const& b) { return !empty(intersect(a, b)); }

// Edges may coincide, so a rectangle holds itself; damage relies on this to stop growing.
bool holds(FrameRect const& outer, FrameRect const& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// An empty side adds nothing, wherever its corner lies: {0,0,0,0} with {50,50,10,10} stays
// {50,50,10,10}, where plain minima would stretch it to the origin.
FrameRect unite(FrameRect const& a, FrameRect const& b)
{
    if (empty(a))
        return b;
    if (empty(b))
        return a;
    int const x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int const x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Made opaque by the texture cache (set_texture_blending).
bool opaque(SDL_Texture* texture)
{
    // A failed query counts as not opaque, so replay then keeps drawing what lies underneath.
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    return SDL_GetTextureBlendMode(texture, &mode) == 0 && mode == SDL_BLENDMODE_NONE;
}

// copy uses this to find the reach and replay to draw, so both must build it from the same values
// or the extent would not fit the pixels drawn.
TurnedSprite turned_sprite(SDL_Rect const& dst, double degrees, int flip, std::uint8_t r, std::uint8_t g,
                           std::uint8_t b, std::uint8_t a)
{
    return {{dst.x, dst.y, dst.w, dst.h},
            degrees,
            (flip & SDL_FLIP_HORIZONTAL) != 0,
            (flip & SDL_FLIP_VERTICAL) != 0,
            r,
            g,
            b,
            a};
}

long long area(FrameRect const& r) { return empty(r) ? 0 : static_cast<long long>(r.w) * r.h; }

// Overlapping rectangles become their bounding box until none overlap.
void merge_overlaps(std::vector<FrameRect>& rects)
{
    // The scan starts over after each union, because the larger box may touch rectangles already
    // passed. With {0,0,10,10}, {20,0,10,10} and {5,5,20,2}, the first joins the third into
    // {0,0,25,10}, which only then reaches the second and ends as {0,0,30,10}. Each union removes
    // one rectangle, so the loop ends.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < rects.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j)
                if (touches(rects[i], rects[j])) {
                    rects[i] = unite(rects[i], rects[j]);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
    }
}

} // namespace

// The serial is compared beside the pointer because a new texture can get the address of a freed
// one. Unused fields keep their defaults, so comparing src and dst as bytes is exact. A field
// added to DrawOp that changes pixels must be added here, or its change would not be redrawn.
bool Renderer::DrawOp::same(DrawOp const& o) const
{
    return kind == o.kind && blend == o.blend && flip == o.flip && r == o.r && g == o.g && b == o.b && a == o.a &&
           texture == o.texture && serial == o.serial && std::memcmp(src, o.src, sizeof src) == 0 &&
           std::memcmp(dst, o.dst, sizeof dst) == 0 && degrees == o.degrees;
}

Renderer::Renderer(RendererOptions options) : m_options(std::move(options))
{
    if (m_options.width < 1 || m_options.height < 1 || m_options.width > max_side || m_options.height > max_side)
        throw std::runtime_error("renderer: a screen of " + std::to_string(m_options.width) + "x" +
                                 std::to_string(m_options.height) + " pixels is outside 1.." +
                                 std::to_string(max_side) + " on a side");
    m_frame = SDL_CreateRGBSurfaceWithFormat(0, m_options.width, m_options.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!m_frame)
        throw std::runtime_error(std::string("renderer: no frame buffer of ") + std::to_string(m_options.width) + "x" +
                                 std::to_string(m_options.height) + ": " + SDL_GetError());
    m_sdl = SDL_CreateSoftwareRenderer(m_frame);
    if (!m_sdl) {
        // The destructor does not run when the constructor throws, so the surface has to be freed
        // here.
        SDL_FreeSurface(m_frame);
        throw std::runtime_error(std::string("renderer: no software renderer: ") + SDL_GetError());
    }
    m_textures = std::make_unique<TextureCache>(m_sdl, m_options.sprite_dir);
    m_scaled = std::make_unique<ScaledCopies>(m_sdl);
    SDL_SetRenderDrawColor(m_sdl, 0, 0, 0, 255);
    SDL_RenderClear(m_sdl);
}

Renderer::~Renderer()
{
    for (auto& [text, entry] : m_texts)
        if (entry.texture)
            SDL_DestroyTexture(entry.texture);
    // SDL_DestroyRenderer also frees the textures that are left, and members outlive this body.
    // The caches are therefore emptied by hand while the renderer still exists, and the surface it
    // draws on goes last.
    m_textures.reset();
    m_scaled.reset();
    SDL_DestroyRenderer(m_sdl);
    SDL_FreeSurface(m_frame);
}

void Renderer::run_stage(Engine& engine, FrameStage stage)
{
    if (stage == FrameStage::render)
        draw(engine);
}

void Renderer::draw(Engine& engine)
{
    ++m_frame_number;
    bool const new_scene = engine.scene_name() != m_scene;
    if (new_scene) {
        m_scene = engine.scene_name();
        m_textures->new_period();
        prepare_scene(engine);
    }
    // Pictures new to the frame are decoded side by side, then the frame is
    // listed again with them.
    m_textures->set_deferring(true);
    build_ops(engine);
    m_textures->set_deferring(false);
    // build_ops clears the list first, so the second listing replaces the first instead of adding
    // to it.
    if (m_textures->resolve_deferred())
        build_ops(engine);
    FrameRect const screen{0, 0, m_options.width, m_options.height};
    std::vector<FrameRect> rects;
    // Before the first frame there is no earlier list that describes the buffer, so the whole
    // screen is drawn.
    if (m_partial && m_drawn_once)
        rects = damage();
    else
        rects.push_back(screen);
    // The rectangles do not overlap, so their areas add up without counting a pixel twice.
    m_drawn_pixels = 0;
    for (auto const& r : rects) {
        replay(r);
        m_drawn_pixels += area(r);
    }
    // With no damage the serial and m_damage stay as they were, and frame() goes on describing the
    // last change. Presenting also runs the drawings SDL still holds back, so the pixels are
    // complete before the serial moves on.
    if (!rects.empty()) {
        SDL_RenderSetClipRect(m_sdl, nullptr);
        SDL_RenderPresent(m_sdl);
        ++m_serial;
        m_damage = std::move(rects);
    }
    m_drawn_once = true;
    // Must follow replay, which reads m_ops. The kept list may name textures freed just below;
    // that does no harm, as damage compares their pointers and serials without following them.
    std::swap(m_ops, m_last_ops);
    drop_unused_texts();
    if (new_scene) {
        m_textures->drop_unused();
        m_sampled.drop_unused(m_frame_number);
        m_scaled->drop_unused(m_frame_number);
    }
}

// Changes src only when a kept copy is returned; on the other ways out the caller draws the
// original texture with the src it passed in.
SDL_Texture* Renderer::drawn_texture(DrawOp const& op, SDL_Rect const*& src)
{
    // Only a copy drawn whole (never clipped: `whole`) and on the frame
    // throughout, where SDL stretches exactly the part into the drawn size.
    bool const on_frame = op.dst[0] >= 0 && op.dst[1] >= 0 && op.dst[0] + op.dst[2] <= m_options.width &&
                          op.dst[1] + op.dst[3] <= m_options.height;
    if (!m_keep_scaled || op.kind != DrawOp::Kind::copy || !op.whole || !on_frame)
        return op.texture;
    // A source width of 0 stands for the whole texture and is replaced by its real size: for a
    // 100x80 texture the part becomes {0,0,100,80}.
    int part[4] = {op.src[0], op.src[1], op.src[2], op.src[3]};
    if (part[2] <= 0 && SDL_QueryTexture(op.texture, nullptr, nullptr, &part[2], &part[3]) != 0)
        return op.texture;
    SDL_Texture* copy = m_scaled->get(op.texture, op.serial, part, op.dst[2], op.dst[3], m_frame_number);
    if (!copy)
        return op.texture;
    // The copy already holds just the wanted part at its drawn size, so the source rectangle no
    // longer applies.
    src = nullptr;
    return copy;
}

void Renderer::build_ops(Engine& engine)
{
    m_ops.clear();
    // Unblended black goes under everything, so a damaged rectangle loses the last frame's pixels
    // before anything is blended over it.
    fill(0, 0, 0, 255, false, {0, 0, m_options.width, m_options.height});
    draw_ui(engine, UiPart::behind_world);
    draw_world(engine);
    draw_ui(engine, UiPart::in_front);
}

void Renderer::fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a, bool blend, SDL_Rect const& rect)
{
    DrawOp op;
    op.kind = DrawOp::Kind::fill;
    op.blend = blend;
    op.r = r;
    op.g = g;
    op.b = b;
    op.a = a;
    push_op(op, rect, {rect.x, rect.y, rect.w, rect.h});
}

// dst stays unclipped, since cutting it would change the scaling; only the extent is cut to the
// screen. On a screen 720 wide, a reach of {700,0,50,50} leaves {700,0,20,50}. An operation with
// nothing on screen is dropped, so listed extents are not empty.
void Renderer::push_op(DrawOp& op, SDL_Rect const& dst, FrameRect reach)
{
    op.dst[0] = dst.x;
    op.dst[1] = dst.y;
    op.dst[2] = dst.w;
    op.dst[3] = dst.h;
    op.extent = intersect(reach, {0, 0, m_options.width, m_options.height});
    if (!empty(op.extent))
        m_ops.push_back(op);
}

void Renderer::copy(SDL_Texture* t, int tex_w, int tex_h, SDL_Rect const* src, SDL_Rect const& dst, std::uint8_t r,
                    std::uint8_t g, std::uint8_t b, std::uint8_t a, double degrees, int flip, bool world)
{
    DrawOp op;
    op.kind = degrees != 0 || flip != 0 ? DrawOp::Kind::turned : DrawOp::Kind::copy;
    op.texture = t;
    op.serial = texture_serial(t);
    op.r = r;
    op.g = g;
    op.b = b;
    op.a = a;
    op.degrees = degrees;
    op.flip = static_cast<std::uint8_t>(flip);
    int const sw = src ? src->w : tex_w, sh = src ? src->h : tex_h;
    if (src) {
        op.src[0] = src->x;
        op.src[1] = src->y;
        op.src[2] = src->w;
        op.src[3] = src->h;
    }
    // A source rectangle that spans the whole texture is not a part, so it does not keep a picture
    // from the sampler.
    bool const part = src && (src->x != 0 || src->y != 0 || sw != tex_w || sh != tex_h);
    if ((op.kind == DrawOp::Kind::turned || world) && m_direct_turns && !part) {
        // The sampler knows no parts: the texels beside a part would bleed into its edge.
        if (auto const* s = m_sampled.get(t, op.serial, m_frame_number)) {
            FrameRect const reach = turned_reach(*s, turned_sprite(dst, degrees, flip, r, g, b, a));
            if (!empty(reach)) {
                // whole stays false on this path, so damage does not grow a rectangle to hold the
                // sprite. Without a sampled sprite, or with an empty reach, the code goes on to
                // SDL's path below.
                op.sampled = s;
                push_op(op, dst, reach);
                return;
            }
        }
    }
    // A straight copy at its own size may be clipped freely. A 64x64 texture drawn at 64x64 is not
    // marked; drawn at 96x64 it is.
    op.whole = op.kind == DrawOp::Kind::turned || sw != dst.w || sh != dst.h;
    FrameRect reach{dst.x, dst.y, dst.w, dst.h};
    if (op.kind == DrawOp::Kind::turned) {
        // Any turn stays within the circle through the corners (and a pixel of rounding).
        double const radius = std::hypot(dst.w, dst.h) / 2 + 2;
        // A 30x40 picture at (100,100) has a diagonal of 50, so the radius is 27 and the centre
        // (115,120); the reach becomes {88,93,54,54}.
        double const cx = dst.x + dst.w / 2.0, cy = dst.y + dst.h / 2.0;
        int const x0 = static_cast<int>(std::floor(cx - radius)), y0 = static_cast<int>(std::floor(cy - radius));
        int const x1 = static_cast<int>(std::ceil(cx + radius)), y1 = static_cast<int>(std::ceil(cy + radius));
        reach = {x0, y0, x1 - x0, y1 - y0};
    }
    push_op(op, dst, reach);
}

// The operations of either list left out of the longest order-kept match of
// the two: a pixel none of them touches sees the same operations in the same
// order in both frames, so it is unchanged.
std::vector<FrameRect> Renderer::damage() const
{
    auto const& was = m_last_ops;
    auto const& now = m_ops;
    std::size_t head = 0;
    while (head < was.size() && head < now.size() && was[head].same(now[head]))
        ++head;
    // The tail stops where the head ended, so no operation is counted twice and n and m cannot go
    // below 0. From A B C D to A C D, the head is A and the tail C D, which leaves only B as
    // damage.
    std::size_t tail = 0;
    while (tail < was.size() - head && tail < now.size() - head &&
           was[was.size() - 1 - tail].same(now[now.size() - 1 - tail]))
        ++tail;
    std::size_t const n = was.size() - head - tail, m = now.size() - head - tail;
    std::vector<FrameRect> rects;
    if (n == 0 && m == 0)
        return rects;
    std::vector<bool> was_kept(n), now_kept(m);
    // Past the limit nothing is marked as kept, so the whole middle is redrawn: more work, same
    // pixels. Two middles of 255 operations make 256 * 256 = 65536 cells, which is still matched.
    if (n > 0 && m > 0 && (n + 1) * (m + 1) <= max_match_cells) {
        // Lengths of the longest match of the suffixes, then one walk that keeps it.
        std::vector<std::uint32_t> len((n + 1) * (m + 1), 0);
        // Cell (i, j) is the longest match of the lists from i and from j on. The extra row and
        // column stay 0 for an empty rest, and filling runs backwards because a cell reads those
        // after it.
        auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return len[i * (m + 1) + j]; };
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                at(i, j) =
                    was[head + i].same(now[head + j]) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        // Steps past the operation whose loss keeps the longer match; on a tie the old list moves
        // on. From X Y to Y X, only Y is kept and X becomes damage in both lists, so a mere change
        // of order is redrawn too.
        for (std::size_t i = 0, j = 0; i < n && j < m;) {
            if (was[head + i].same(now[head + j])) {
                was_kept[i++] = true;
                now_kept[j++] = true;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    // Old extents are needed as well as new ones: a sprite that moved must vanish from its old
    // place and appear in the new one.
    for (std::size_t i = 0; i < n; ++i)
        if (!was_kept[i])
            rects.push_back(was[head + i].extent);
    for (std::size_t j = 0; j < m; ++j)
        if (!now_kept[j])
            rects.push_back(now[head + j].extent);
    FrameRect const screen{0, 0, m_options.width, m_options.height};
    // A rectangle that touches a scaled or turned copy takes it whole; growing
    // may make it touch more.
    for (bool grown = true; grown;) {
        merge_overlaps(rects);
        if (rects.size() > max_rects) {
            FrameRect box;
            for (auto const& r : rects)
                box = unite(box, r);
            rects = {box};
        }
        grown = false;
        // Only the present list matters here, as the old operations are not drawn again. Extents
        // lie within the screen, so the growing comes to an end.
        for (auto const& op : now)
            if (op.whole)
                for (auto& r : rects)
                    if (touches(r, op.extent) && !holds(r, op.extent)) {
                        r = unite(r, op.extent);
                        grown = true;
                    }
    }
    long long total = 0;
    for (auto const& r : rects)
        total += area(r);
    // On a 720x1280 screen of 921600 pixels, damage above 552960 pixels becomes one whole frame.
    if (static_cast<double>(total) > whole_frame_share * static_cast<double>(area(screen)))
        rects = {screen};
    return rects;
}

void Renderer::replay(FrameRect const& clip)
{
    SDL_Rect const c{clip.x, clip.y, clip.w, clip.h};
    SDL_RenderSetClipRect(m_sdl, &c);
    // What lies under the last drawing that covers the clip with opaque
    // pixels (a full-screen picture over the clearing fill) is never seen.
    std::size_t first = 0;
    for (std::size_t i = m_ops.size(); i-- > 0;) {
        DrawOp const& op = m_ops[i];
        bool const covers = holds({op.dst[0], op.dst[1], op.dst[2], op.dst[3]}, clip);
        // Turned, scaled and sampled pictures do not count as solid, even if their texture is
        // opaque. When nothing covers the clip, first stays 0 and the whole list is replayed.
        bool solid = false;
        if (op.kind == DrawOp::Kind::fill)
            solid = !op.blend || op.a == 255;
        else if (op.kind == DrawOp::Kind::copy)
            solid = !op.sampled && !op.whole && op.a == 255 && opaque(op.texture);
        if (covers && solid) {
            first = i;
            break;
        }
    }
    for (auto const& op : std::span(m_ops).subspan(first)) {
        if (!touches(op.extent, clip))
            continue;
        SDL_Rect const dst{op.dst[0], op.dst[1], op.dst[2], op.dst[3]};
        if (op.kind == DrawOp::Kind::fill) {
            SDL_SetRenderDrawBlendMode(m_sdl, op.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(m_sdl, op.r, op.g, op.b, op.a);
            SDL_RenderFillRect(m_sdl, &dst);
            continue;
        }
        if (op.sampled) {
            // SDL may hold drawings back; ours must land after them.
            SDL_RenderFlush(m_sdl);
            // This writes straight into the surface, where SDL's clip has no effect, so the clip
            // is passed along.
            draw_turned({static_cast<std::uint32_t*>(m_frame->pixels), m_frame->w, m_frame->h, m_frame->pitch}, clip,
                        *op.sampled, turned_sprite(dst, op.degrees, op.flip, op.r, op.g, op.b, op.a));
            continue;
        }
        SDL_Rect const src{op.src[0], op.src[1], op.src[2], op.src[3]};
        SDL_Rect const* from = op.src[2] > 0 ? &src : nullptr;
        SDL_Texture* const drawn = drawn_texture(op, from);
        // SDL keeps colour and alpha on the texture, and several operations can share one, so both
        // are set before each drawing.
        SDL_SetTextureColorMod(drawn, op.r, op.g, op.b);
        SDL_SetTextureAlphaMod(drawn, op.a);
        // An opaque picture is copied plainly, unless faded or turned (its
        // corners then are clear); SDL takes the mode with the drawing.
        bool const blend_opaque = !(op.kind == DrawOp::Kind::copy && op.a == 255) && opaque(drawn);
        if (blend_opaque)
            SDL_SetTextureBlendMode(drawn, SDL_BLENDMODE_BLEND);
        if (op.kind == DrawOp::Kind::copy)
            SDL_RenderCopy(m_sdl, drawn, from, &dst);
        else
            SDL_RenderCopyEx(m_sdl, drawn, from, &dst, op.degrees, nullptr, static_cast<SDL_RendererFlip>(op.flip));
        // opaque() reads this mode to know an opaque picture, so leaving it on blend would make
        // the texture count as see-through from then on.
        if (blend_opaque)
            SDL_SetTextureBlendMode(drawn, SDL_BLENDMODE_NONE);
    }
}

// The pixels are not copied: the view points into m_frame, so the next draw changes them, and the
// view must not be used after the renderer is gone.
FrameView Renderer::frame() const
{
    return {
        static_cast<std::uint32_t const*>(m_frame->pixels), m_frame->w, m_frame->h, m_frame->pitch, m_serial, m_damage};
}

// Texts are looked up by address, and that address is not followed here, so the entry of a Text
// that no longer exists can still be removed.
void Renderer::drop_unused_texts()
{
    for (auto it = m_texts.begin(); it != m_texts.end();) {
        if (it->second.used != m_frame_number) {
            if (it->second.texture)
                SDL_DestroyTexture(it->second.texture);
            // erase returns the next entry, so the iterator is stepped by hand only when the entry
            // stays.
            it = m_texts.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace reef
