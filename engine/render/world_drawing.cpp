// The world pass of the renderer: sprite renderers through the main camera,
// lowest sorting order first, tree order within one order.
#include "engine/render/renderer.hpp"

#include "engine/scene/camera.hpp"
#include "engine/scene/engine.hpp"

#include <SDL.h>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace reef {
namespace {

// Draws sprite renderers by projecting each object's position through the camera and sizing its
// picture in screen pixels. draw_world collects and sorts them, then skips those that are
// transparent, have no texture or round to zero size. Scale is the product of the local scales up
// the parent chain, and only the z angle of the rotation is used.
glm::vec3 world_scale(SceneObject const& o)
{
    glm::vec3 s = o.local_scale;
    for (auto const* p = o.parent(); p; p = p->parent())
        s *= p->local_scale;
    return s;
}

Uint8 channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

} // namespace

void Renderer::draw_world(Engine& engine)
{
    Camera const* camera = main_camera(engine);
    if (!camera)
        return;
    std::vector<SpriteRenderer const*> sprites;
    engine.for_each_object([&](SceneObject& o) {
        if (!o.active_in_hierarchy())
            return;
        for (auto* s : o.get_components<SpriteRenderer>())
            if (s->enabled() && !s->sprite.empty())
                sprites.push_back(s);
    });
    std::stable_sort(sprites.begin(), sprites.end(),
                     [](auto const* a, auto const* b) { return a->sorting_order < b->sorting_order; });
    // The view is twice orthographic_size high: 1280 pixels at size 5 give 128 pixels per world
    // unit.
    float const pixels_per_world = engine.screen_size().y / (2 * camera->orthographic_size);
    for (SpriteRenderer const* s : sprites) {
        if (s->color.a <= 0)
            continue;
        SpriteTexture const* t = m_textures->find(s->sprite);
        if (!t)
            continue;
        SceneObject const& o = s->object();
        glm::vec3 const scale = world_scale(o);
        // The fallback also keeps the division below from meeting zero. A 200 pixel texture at 100
        // is 2 units wide, or 256 pixels at 128 per unit.
        float const ppu = s->pixels_per_unit > 0 ? s->pixels_per_unit : 100;
        float const w = t->width / ppu * std::abs(scale.x) * pixels_per_world;
        float const h = t->height / ppu * std::abs(scale.y) * pixels_per_world;
        glm::vec2 const c = camera->world_to_screen(o.world_position());
        SDL_Rect dst{static_cast<int>(std::lround(c.x - w / 2)), static_cast<int>(std::lround(c.y - h / 2)),
                     static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))};
        if (dst.w <= 0 || dst.h <= 0)
            continue;
        // World angles turn counter-clockwise with y up; the screen's turn clockwise.
        double const degrees = -glm::degrees(glm::eulerAngles(o.world_rotation()).z);
        int flip = SDL_FLIP_NONE;
        // Two mirrorings cancel out: flip_x on an object with negative x scale draws unflipped.
        // The size above uses absolute scales, so the sign matters only here.
        if (s->flip_x != (scale.x < 0))
            flip |= SDL_FLIP_HORIZONTAL;
        if (scale.y < 0)
            flip |= SDL_FLIP_VERTICAL;
        // Angles under a thousandth of a degree become exactly 0, but only for an unflipped
        // sprite.
        copy(t->texture, t->width, t->height, nullptr, dst, channel(s->color.r), channel(s->color.g),
             channel(s->color.b), channel(s->color.a),
             std::abs(degrees) < 1e-3 && flip == SDL_FLIP_NONE ? 0.0 : degrees, flip, true);
    }
}

} // namespace reef
