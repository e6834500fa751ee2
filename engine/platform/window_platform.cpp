#include "engine/base/log.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/frame_pacer.hpp"
#include "engine/platform/letterbox.hpp"
#include "engine/platform/process_launch.hpp"
#include "engine/platform/platform_layer.hpp"
#include "engine/scene/engine.hpp"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace reef {
namespace {

// SDL's "Left" becomes "left". The cast to unsigned char matters because tolower is undefined for
// negative values, which bytes of non-ASCII names can be.
std::string key_name(SDL_Keycode key)
{
    std::string name = SDL_GetKeyName(key);
    for (auto& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

class WindowPlatform final : public PlatformLayer {
public:
    WindowPlatform(Pacing pacing, std::function<FrameView()> frame, std::string const& title)
        : m_pacer(pacing), m_frame(std::move(frame))
    {
        // The frame is drawn in software: shown through the window system's
        // own image path, not a GL texture (which would load a GL stack of
        // some 60 MB for one copy a frame).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
        // Without a display SDL falls back to drivers that show nothing; a
        // window nobody sees is a mistake unless asked for by name.
        std::string const driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if ((driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            throw std::runtime_error("cannot open a window: no display (set DISPLAY), SDL found only its \"" + driver +
                                     "\" video driver");
        }
        FrameView const f = m_frame();
        // A phone screen is taller than most displays: shrink the window to fit.
        SDL_Rect usable{0, 0, f.width, f.height};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
            m_scale = std::min({1.0, double(usable.w) / f.width, double(usable.h - 40) / f.height});
        m_scale = std::max(m_scale, 0.25);
        m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    static_cast<int>(std::lround(f.width * m_scale)),
                                    static_cast<int>(std::lround(f.height * m_scale)), SDL_WINDOW_RESIZABLE);
        if (!m_window) {
            std::string why = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            throw std::runtime_error("cannot open a window: " + why);
        }
        // Someone sits at this window: a URL opens in their browser too.
        set_open_url_handler([](std::string const& url) {
            record_opened_url(url);
            if (!launch_detached({"xdg-open", url}, std::chrono::milliseconds(0)))
                log_error("open url: cannot start xdg-open for " + url);
        });
    }

    ~WindowPlatform() override
    {
        // Only the converted copy is freed here; the window's own surface belongs to SDL and goes
        // with the window.
        if (m_shown)
            SDL_FreeSurface(m_shown);
        set_open_url_handler({});
        SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    double begin_frame(Engine& engine) override
    {
        double dt = m_pacer.begin_frame();
        auto to_screen = [&](int x, int y) {
            FrameView const f = m_frame();
            Letterbox const box = letterbox_for(f.width, f.height);
            return glm::vec2(box.to_screen_x(x, f.width), box.to_screen_y(y, f.height));
        };
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT:
                m_close = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    glm::vec2 p = to_screen(e.button.x, e.button.y);
                    if (e.type == SDL_MOUSEBUTTONDOWN)
                        engine.input().feed_pointer_down(p.x, p.y);
                    else
                        engine.input().feed_pointer_up(p.x, p.y);
                } else if (e.button.button == SDL_BUTTON_RIGHT) {
                    // A right click (a phone's long press) is a key at the
                    // pointer's place, so it never starts a drag.
                    glm::vec2 p = to_screen(e.button.x, e.button.y);
                    engine.input().feed_pointer_move(p.x, p.y);
                    if (e.type == SDL_MOUSEBUTTONDOWN)
                        engine.input().feed_key_down("mouse right");
                    else
                        engine.input().feed_key_up("mouse right");
                }
                break;
            case SDL_MOUSEMOTION: {
                glm::vec2 p = to_screen(e.motion.x, e.motion.y);
                engine.input().feed_pointer_move(p.x, p.y);
                break;
            }
            case SDL_KEYDOWN:
                if (!e.key.repeat)
                    engine.input().feed_key_down(key_name(e.key.keysym.sym));
                break;
            case SDL_KEYUP:
                engine.input().feed_key_up(key_name(e.key.keysym.sym));
                break;
            case SDL_WINDOWEVENT:
                // What the window showed may be gone: the next frame goes out whole.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_RESTORED)
                    m_presented_serial = 0;
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                    engine.set_focus(true);
                else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    engine.set_focus(false);
                break;
            default:
                break;
            }
        }
        return dt;
    }

    void present(Engine&) override
    {
        if (bool const visible = device().cursor_visible; visible != m_cursor_visible) {
            SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
            m_cursor_visible = visible;
        }
        FrameView const f = m_frame();
        SDL_Surface* target = SDL_GetWindowSurface(m_window);
        if (f.empty() || !target)
            return;
        Letterbox const box = letterbox(target->w, target->h, f.width, f.height);
        bool const same_place = box.x == m_box.x && box.y == m_box.y && box.w == m_box.w && box.h == m_box.h;
        // An idle screen costs nothing here: the window still shows this frame.
        if (f.serial != 0 && f.serial == m_presented_serial && same_place)
            return;
        SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(f.pixels), f.width, f.height,
                                                              32, f.pitch, SDL_PIXELFORMAT_ARGB8888);
        if (!src)
            return;
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
        SDL_Rect dest{box.x, box.y, box.w, box.h};
        bool const unscaled = box.w == f.width && box.h == f.height;
        // Only the damage when the window shows the frame before this one.
        // A scaled picture goes out whole: a clipped scaled copy gives other
        // pixels than the same part of a whole one.
        bool const only_damage = unscaled && same_place && f.serial != 0 && m_presented_serial != 0 &&
                                 f.serial == m_presented_serial + 1 && !f.damage.empty();
        if (only_damage) {
            m_update_rects.clear();
            for (FrameRect const& d : f.damage) {
                SDL_Rect from{d.x, d.y, d.w, d.h};
                SDL_Rect to{box.x + d.x, box.y + d.y, d.w, d.h};
                SDL_BlitSurface(src, &from, target, &to);
                m_update_rects.push_back({box.x + d.x, box.y + d.y, d.w, d.h});
            }
            SDL_FreeSurface(src);
            SDL_UpdateWindowSurfaceRects(m_window, m_update_rects.data(), static_cast<int>(m_update_rects.size()));
        } else {
            if (unscaled && box.x == 0 && box.y == 0) {
                SDL_BlitSurface(src, nullptr, target, &dest);
            } else {
                // Bars first: the window's old picture would show through them.
                SDL_Rect bars[2] = {{0, 0, target->w, target->h}, {0, 0, 0, 0}};
                int count = 1;
                if (box.x > 0) {
                    bars[0] = {0, 0, box.x, target->h};
                    bars[1] = {box.x + box.w, 0, target->w - box.x - box.w, target->h};
                    count = 2;
                } else if (box.y > 0) {
                    bars[0] = {0, 0, target->w, box.y};
                    bars[1] = {0, box.y + box.h, target->w, target->h - box.y - box.h};
                    count = 2;
                } else {
                    count = 0;
                }
                if (count > 0)
                    SDL_FillRects(target, bars, count, SDL_MapRGB(target->format, 0, 0, 0));
                if (unscaled)
                    SDL_BlitSurface(src, nullptr, target, &dest);
                else
                    SDL_BlitScaled(src, nullptr, target, &dest);
            }
            SDL_FreeSurface(src);
            SDL_UpdateWindowSurface(m_window);
        }
        m_presented_serial = f.serial;
        m_box = box;
        m_target_full_size = target->w == f.width && target->h == f.height;
        m_shown_stale = true;
    }

    void wait_for_next_frame() override { m_pacer.wait_for_next_frame(); }
    bool close_requested() const override { return m_close; }

    std::optional<FrameView> shown_frame() const override
    {
        // False until the first present, and whenever the frame had to be scaled, since the pixels
        // would not match one for one.
        if (!m_target_full_size)
            return std::nullopt;
        if (m_shown_stale) {
            // Read back from the window's own surface: what the window shows.
            if (m_shown)
                SDL_FreeSurface(m_shown);
            SDL_Surface* target = SDL_GetWindowSurface(m_window);
            m_shown = target ? SDL_ConvertSurfaceFormat(target, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
            m_shown_stale = false;
        }
        if (!m_shown)
            return std::nullopt;
        // Points into m_shown, so the view dies when a later call refreshes the copy or the window
        // is destroyed.
        return FrameView{static_cast<std::uint32_t const*>(m_shown->pixels), m_shown->w, m_shown->h, m_shown->pitch};
    }

private:
    // Where the picture lies in the window, as last shown; before the first
    // frame, as the window would show it.
    Letterbox letterbox_for(int width, int height) const
    {
        if (m_box.w > 0)
            return m_box;
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        return letterbox(w, h, width, height);
    }

    FramePacer m_pacer;
    Letterbox m_box;
    std::function<FrameView()> m_frame;
    SDL_Window* m_window = nullptr;
    mutable SDL_Surface* m_shown = nullptr; // made when asked for
    mutable bool m_shown_stale = true;
    bool m_target_full_size = false;
    // The frame serial the window shows; 0: unknown, copy it all.
    unsigned long long m_presented_serial = 0;
    std::vector<SDL_Rect> m_update_rects;
    double m_scale = 1; // of the window at its opening
    bool m_close = false;
    bool m_cursor_visible = true;
};

} // namespace

std::unique_ptr<PlatformLayer> make_window_platform(Pacing pacing, std::function<FrameView()> frame,
                                                    std::string const& title)
{
    return std::make_unique<WindowPlatform>(pacing, std::move(frame), title);
}

} // namespace reef
