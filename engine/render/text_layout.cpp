#include "engine/render/text_layout.hpp"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pthread.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace reef {

namespace {

constexpr char const ellipsis[] = "\u2026";

// The text up to max_label_chars code points and max_label_lines lines, with
// "…" in place of the rest. Bytes that are not UTF-8 count one each.
std::string capped_text(std::string const& text, bool& cut)
{
    std::size_t chars = 0;
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const c = static_cast<unsigned char>(text[i]);
        if ((c & 0xc0) == 0x80)
            continue;
        if (chars == TextRasterizer::max_label_chars ||
            (c == '\n' && lines == TextRasterizer::max_label_lines)) {
            cut = true;
            std::string out = text.substr(0, i);
            while (!out.empty() && (out.back() == '\r' || out.back() == '\n'))
                out.pop_back();
            return out + ellipsis;
        }
        ++chars;
        lines += c == '\n';
    }
    return text;
}

// Where Debian puts the fonts of font_families (fonts-noto-cjk,
// fonts-tlwg-loma-otf, fonts-dejavu-core), with the caches fc-cache wrote
// for them. Fontconfig is given these folders and no rules: loading the
// desktop's configuration (some eighty files) and matching every label
// against its rules and all its fonts cost about 4 ms of CPU before the
// first frame, for the same pixels. Noto Serif CJK, beside Noto Sans CJK
// in its folder, covers the same characters, so it could never be chosen
// for one; left in, its twenty large character sets were merged into every
// new size's list of fonts (a quarter of a millisecond before the first
// frame).
constexpr char const game_fonts_config[] = R"(<?xml version="1.0"?>
<fontconfig>
  <dir>/usr/share/fonts/opentype/noto</dir>
  <dir>/usr/share/fonts/opentype/tlwg</dir>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <selectfont>
    <rejectfont><glob>/usr/share/fonts/opentype/noto/NotoSerifCJK-*</glob></rejectfont>
  </selectfont>
</fontconfig>
)";

bool has_family(FcConfig* config, char const* family)
{
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<FcChar8 const*>(family));
    FcFontSet* found = FcFontList(config, pattern, objects);
    bool const has = found && found->nfont > 0;
    if (found)
        FcFontSetDestroy(found);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return has;
}

// Once a process, before the first font map: the game's fonts become
// fontconfig's configuration, so Pango's own start of fontconfig finds it
// made. Where a font is missing, the desktop's configuration stays.
void use_game_fonts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        FcConfig* config = FcConfigCreate();
        if (!config)
            return;
        if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<FcChar8 const*>(game_fonts_config), FcFalse) &&
            FcConfigBuildFonts(config) && has_family(config, "Noto Sans CJK SC") && has_family(config, "Loma") &&
            has_family(config, "DejaVu Sans"))
            FcConfigSetCurrent(config); // takes a reference of its own
        FcConfigDestroy(config);
    });
}

PangoFontMap* new_font_map()
{
    use_game_fonts();
    return pango_cairo_font_map_new();
}

PangoContext* new_context(PangoFontMap* map)
{
    PangoContext* context = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Han characters in their simplified Chinese forms.
    pango_context_set_language(context, pango_language_from_string("zh-cn"));
    return context;
}

TextBitmap lay_out(PangoContext* context, std::string const& text, TextStyle const& style)
{
    TextBitmap out;
    std::string shown = capped_text(text, out.cut);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, shown.data(), static_cast<int>(shown.size()));
    PangoFontDescription* font = pango_font_description_from_string(TextRasterizer::font_families);
    pango_font_description_set_absolute_size(font, std::max(1, style.font_size) * PANGO_SCALE);
    pango_font_description_set_weight(font, style.weight == FontWeight::bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    if (style.wrap_width > 0) {
        pango_layout_set_width(layout, style.wrap_width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_alignment(layout, style.align == HorizontalAlign::left    ? PANGO_ALIGN_LEFT
                                       : style.align == HorizontalAlign::right ? PANGO_ALIGN_RIGHT
                                                                               : PANGO_ALIGN_CENTER);
    // Wrapping can make more lines than the text has line breaks.
    if (pango_layout_get_line_count(layout) > TextRasterizer::max_label_lines) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, TextRasterizer::max_label_lines);
        std::string kept = shown.substr(0, static_cast<std::size_t>(line->start_index));
        while (!kept.empty() && (kept.back() == '\r' || kept.back() == '\n'))
            kept.pop_back();
        shown = kept + ellipsis;
        out.cut = true;
        pango_layout_set_text(layout, shown.data(), static_cast<int>(shown.size()));
    }
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    out.unknown_glyphs = pango_layout_get_unknown_glyphs_count(layout);
    // With a wrap width the lines are aligned within it; without, the box is
    // the text's own and the renderer aligns it in the rectangle.
    out.layout_width = style.wrap_width > 0 ? style.wrap_width : logical.width;
    out.layout_height = logical.height;
    int const left = std::min(ink.x, style.wrap_width > 0 ? 0 : logical.x);
    int const top = std::min(ink.y, logical.y);
    int const right = std::max(ink.x + ink.width, style.wrap_width > 0 ? style.wrap_width : logical.x + logical.width);
    int const bottom = std::max(ink.y + ink.height, logical.y + logical.height);
    // What lies past the largest bitmap is not drawn (no screen shows it).
    int const w = std::min(right - left, TextRasterizer::max_bitmap_side);
    int const h = std::min(bottom - top, TextRasterizer::max_bitmap_side);
    if (ink.width <= 0 || ink.height <= 0 || w <= 0 || h <= 0) {
        g_object_unref(layout);
        return out;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        cairo_move_to(cr, -left, -top);
        pango_cairo_show_layout(cr, layout);
        status = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    g_object_unref(layout);
    unsigned char const* data = status == CAIRO_STATUS_SUCCESS ? cairo_image_surface_get_data(surface) : nullptr;
    if (!data) {
        out.error = std::string("cannot draw the text (") + std::to_string(w) + " x " + std::to_string(h) +
                    " pixels): " + cairo_status_to_string(status == CAIRO_STATUS_SUCCESS ? CAIRO_STATUS_NULL_POINTER : status);
        cairo_surface_destroy(surface);
        return out;
    }

    out.offset_x = style.wrap_width > 0 ? left : left - logical.x;
    out.offset_y = top - logical.y;
    out.image.width = w;
    out.image.height = h;
    out.image.pixels.resize(static_cast<std::size_t>(w) * h);
    int const stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.image.pixels[static_cast<std::size_t>(y) * w + x] =
                std::uint32_t(data[static_cast<std::ptrdiff_t>(y) * stride + x]) << 24 | 0x00ffffffu;
    cairo_surface_destroy(surface);
    return out;
}

// The thread laying out the first texts, and what it made until a
// rasteriser takes it. The lock only orders starting and taking; the
// thread's results are read after joining it.
struct WarmUp {
    std::mutex lock;
    bool started = false;
    bool taken = false;
    std::thread thread;
    PangoFontMap* font_map = nullptr;
    PangoContext* context = nullptr;
    std::vector<std::pair<TextRequest, TextBitmap>> bitmaps;

    ~WarmUp()
    {
        if (thread.joinable())
            thread.join();
        if (context)
            g_object_unref(context);
        if (font_map)
            g_object_unref(font_map);
    }
};

WarmUp& warm_up()
{
    static WarmUp w;
    return w;
}

bool take_warm_up(PangoFontMap*& font_map, PangoContext*& context,
                  std::vector<std::pair<TextRequest, TextBitmap>>& bitmaps)
{
    WarmUp& w = warm_up();
    std::lock_guard<std::mutex> hold(w.lock);
    if (!w.started || w.taken || !w.thread.joinable())
        return false;
    w.taken = true;
    w.thread.join();
    font_map = std::exchange(w.font_map, nullptr);
    context = std::exchange(w.context, nullptr);
    bitmaps = std::move(w.bitmaps);
    return font_map && context;
}

} // namespace

void start_text_warm_up(std::vector<TextRequest> texts)
{
    WarmUp& w = warm_up();
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.started)
        return;
    w.started = true;
    try {
        w.thread = std::thread([&w, texts = std::move(texts)] {
            ::pthread_setname_np(::pthread_self(), "reef-text"); // for profilers and debuggers
            w.font_map = new_font_map();
            w.context = new_context(w.font_map);
            for (auto const& t : texts)
                w.bitmaps.emplace_back(t, lay_out(w.context, t.text, t.style));
        });
    } catch (std::system_error const&) {
        // No thread: the texts are laid out when drawn, as without a warm-up.
    }
}

void end_text_warm_up()
{
    WarmUp& w = warm_up();
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.thread.joinable())
        w.thread.join();
    w.taken = true;
    w.bitmaps.clear();
    if (w.context)
        g_object_unref(std::exchange(w.context, nullptr));
    if (w.font_map)
        g_object_unref(std::exchange(w.font_map, nullptr));
}

TextRasterizer::TextRasterizer() = default;

TextRasterizer::~TextRasterizer()
{
    if (m_context)
        g_object_unref(m_context);
    if (m_font_map)
        g_object_unref(m_font_map);
}

void TextRasterizer::make_context()
{
    if (m_context || take_warm_up(m_font_map, m_context, m_warmed))
        return;
    if (m_font_map)
        g_object_unref(m_font_map);
    m_font_map = new_font_map();
    m_context = new_context(m_font_map);
}

TextBitmap TextRasterizer::rasterize(std::string const& text, TextStyle const& style)
{
    if (text.empty())
        return {};
    make_context();
    for (auto it = m_warmed.begin(); it != m_warmed.end(); ++it)
        if (it->first.text == text && it->first.style == style) {
            TextBitmap made = std::move(it->second);
            m_warmed.erase(it);
            ++m_warmed_used;
            return made;
        }
    return lay_out(m_context, text, style);
}

} // namespace reef
