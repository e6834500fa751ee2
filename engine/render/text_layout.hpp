#pragma once
// Text shaped and rasterised by Pango over Cairo (HarfBuzz, fontconfig) with
// fallback across the fonts the game's languages need: Noto Sans CJK for
// Chinese and Latin, Loma (Thai TLWG) for Thai. The rasteriser owns its font
// map; glyphs come out white with coverage in alpha, to be tinted when drawn.
// Hinting is off and antialiasing fixed, and fontconfig is given only the
// folders of these fonts (when all are installed), so the pixels depend
// neither on the desktop's font settings nor on its other fonts. Main
// thread (one rasteriser per renderer).
//
// The first screen's texts can be laid out ahead: start_text_warm_up() does
// it on a thread of its own with a font map of its own, while the process
// goes on starting. The first rasteriser to draw a text waits for that
// thread, then takes its font map (faces loaded, glyphs cached) and its
// bitmaps, so no Pango object is ever used by two threads at once.
#include "engine/render/png_file.hpp"
#include "engine/scene/ui_elements.hpp"

#include <string>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;

namespace reef {

struct TextStyle {
    int font_size = 28;
    FontWeight weight = FontWeight::regular;
    HorizontalAlign align = HorizontalAlign::center;
    int wrap_width = -1; // pixels; -1 does not wrap
    bool operator==(TextStyle const&) const = default;
};

struct TextBitmap {
    PixelImage image; // white, alpha = coverage; empty for an empty text
    int offset_x = 0; // of the image's top-left from the layout's origin
    int offset_y = 0;
    int layout_width = 0; // the logical box lines are aligned by
    int layout_height = 0;
    int unknown_glyphs = 0; // characters no font has (drawn as boxes)
    bool cut = false;       // past a cap: the rest is shown as "…"
    std::string error;      // why nothing could be drawn; empty otherwise
};

struct TextRequest {
    std::string text;
    TextStyle style;
};

// Starts laying out the texts ahead on a thread (once a process; a later
// call does nothing). A text drawn with exactly that text and style is then
// drawn from the bitmap made ahead; any other is laid out as usual.
void start_text_warm_up(std::vector<TextRequest> texts);
// Waits for the warm-up's thread and drops what no rasteriser took. Called
// before the process ends: Pango's and HarfBuzz's own clean-up at exit must
// not run under a thread still laying out.
void end_text_warm_up();

class TextRasterizer {
public:
    TextRasterizer();
    ~TextRasterizer();
    TextRasterizer(TextRasterizer const&) = delete;
    TextRasterizer& operator=(TextRasterizer const&) = delete;

    TextBitmap rasterize(std::string const& text, TextStyle const& style);
    static constexpr char const* font_families = "Noto Sans CJK SC, Loma, DejaVu Sans";
    // What one label shows at most; the text itself is kept whole (the trace
    // and the log have it). A bitmap larger than the side cap is cut there.
    static constexpr std::size_t max_label_chars = 4000;
    static constexpr int max_label_lines = 200;
    static constexpr int max_bitmap_side = 4096;

    // How many texts came from the warm-up, and how many of its bitmaps no
    // text has asked for (yet).
    int warmed_texts_used() const { return m_warmed_used; }
    std::size_t warmed_texts_left() const { return m_warmed.size(); }

private:
    void make_context();

    PangoFontMap* m_font_map = nullptr; // made (or taken from the warm-up) at the first text
    PangoContext* m_context = nullptr;
    std::vector<std::pair<TextRequest, TextBitmap>> m_warmed;
    int m_warmed_used = 0;
};

} // namespace reef
