/*
 * Draws the scene into an ARGB surface in memory through an SDL software renderer bound to that
 * surface. The constructor builds surface, renderer and texture cache in that order, and the
 * destructor takes them down in reverse. Each draw raises a frame number, paints the layers from
 * the back to the front, then removes the text entries that do not carry the current number.
 */
#include "engine/render/renderer.hpp"

#include "engine/scene/engine.hpp"
#include "engine/scene/ui_layer.hpp"

#include <SDL.h>

#include <stdexcept>

namespace reef {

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
        SDL_FreeSurface(m_frame);
        throw std::runtime_error(std::string("renderer: no software renderer: ") + SDL_GetError());
    }
    m_textures = std::make_unique<TextureCache>(m_sdl, m_options.sprite_dir);
    SDL_SetRenderDrawColor(m_sdl, 0, 0, 0, 255);
    SDL_RenderClear(m_sdl);
}

Renderer::~Renderer()
{
    for (auto& [text, entry] : m_texts)
        if (entry.texture)
            SDL_DestroyTexture(entry.texture);
    // The cache was given this SDL renderer, and destroying an SDL renderer frees its textures
    // too, so the cache has to go while the renderer still exists.
    m_textures.reset();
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
    // The new period opens before anything is drawn and drop_unused runs after the last layer, so
    // the sprites of this first frame count as used.
    if (new_scene) {
        m_scene = engine.scene_name();
        m_textures->new_period();
    }
    SDL_SetRenderDrawBlendMode(m_sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_sdl, 0, 0, 0, 255);
    SDL_RenderClear(m_sdl);
    draw_ui(engine, UiPart::behind_world);
    draw_world(engine);
    draw_ui(engine, UiPart::in_front);
    SDL_RenderPresent(m_sdl);
    drop_unused_texts();
    if (new_scene)
        m_textures->drop_unused();
}

FrameView Renderer::frame() const
{
    // Points at the surface's own pixels and copies nothing here; the next draw writes to the same
    // memory.
    return {static_cast<std::uint32_t const*>(m_frame->pixels), m_frame->w, m_frame->h, m_frame->pitch};
}

void Renderer::drop_unused_texts()
{
    for (auto it = m_texts.begin(); it != m_texts.end();) {
        if (it->second.used != m_frame_number) {
            if (it->second.texture)
                SDL_DestroyTexture(it->second.texture);
            it = m_texts.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace reef
