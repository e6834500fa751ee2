// The floor of a first frame: what any program that draws one CJK label with
// SDL2 and Pango pays from its start — loading SDL2, Pango, Cairo and
// fontconfig with their libraries, a 720 × 1280 software frame, fontconfig's
// font list, shaping and rasterising the label, one copy into the frame.
#include <SDL.h>
#include <pango/pangocairo.h>

#include <cstdio>

int main()
{
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = frame ? SDL_CreateSoftwareRenderer(frame) : nullptr;
    if (!r) {
        std::fprintf(stderr, "first_frame_floor: %s\n", SDL_GetError());
        return 1;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 80);
    cairo_t* cr = cairo_create(s);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC 28");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "大厅 登录", -1);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(s);
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 400, 80);
    SDL_UpdateTexture(t, nullptr, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s));
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_Rect dst{160, 600, 400, 80};
    SDL_RenderCopy(r, t, nullptr, &dst);
    SDL_RenderPresent(r);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(frame);
    return 0;
}
