// The floor of an idle screen: SDL's software renderer on a frame of the
// screen's size, paced like the client (sleep until the next frame is due).
// "clear": clear and present each frame; "blend": one blended full-screen
// texture drawn over the clear each frame.
// Usage: idle_floor clear|blend FPS SECONDS [WIDTH HEIGHT]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: idle_floor clear|blend FPS SECONDS [WIDTH HEIGHT]\n");
        return 2;
    }
    bool const blend = std::strcmp(argv[1], "blend") == 0;
    int const fps = std::max(1, std::atoi(argv[2]));
    double const seconds = std::atof(argv[3]);
    int const w = argc > 5 ? std::atoi(argv[4]) : 720, h = argc > 5 ? std::atoi(argv[5]) : 1280;
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = frame ? SDL_CreateSoftwareRenderer(frame) : nullptr;
    if (!r) {
        std::fprintf(stderr, "idle_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    std::vector<Uint32> pixels(std::size_t(w) * h);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xc0000000u | static_cast<Uint32>(i * 2654435761u >> 8);
    SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    using clock = std::chrono::steady_clock;
    auto const period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / fps));
    auto const end = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
    while (clock::now() < end) {
        auto const start = clock::now();
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        if (blend)
            SDL_RenderCopy(r, t, nullptr, nullptr);
        SDL_RenderPresent(r);
        std::this_thread::sleep_until(start + period);
    }
    SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(frame);
    return 0;
}
