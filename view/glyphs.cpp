// Text on screen: glyphs drawn by Pango with a face's font into the painters' pixel buffers,
// and finished buffers put on screen through cairo. Image pixels carry transparency (0 opaque);
// cairo's carry premultiplied opacity, so both directions convert.
#include "view/glyphs.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/series.h"
#include "view/face.h"
#include "view/paint.h"

// --- fonts ------------------------------------------------------------------------------------

static const int FONT_NAME_LIMIT = 127;

struct Font_Style {
    bool bold, italic, underline;
};

static void Style_Word(const Value *word, Font_Style *style) {
    if (Is_Word_Named(word, "bold")) style->bold = true;
    else if (Is_Word_Named(word, "italic")) style->italic = true;
    else if (Is_Word_Named(word, "underline")) style->underline = true;
}

static Font_Style Face_Font_Style(const Value *font) {
    Font_Style style = {false, false, false};
    const Value *v = Face_Field(font, "style");
    if (v && v->type == TYPE_WORD) Style_Word(v, &style);
    if (v && v->type == TYPE_BLOCK)
        for (int32_t i = Value_Index_Clamped(v); i < v->series->length; i++) Style_Word(Cell_At(v->series, i), &style);
    return style;
}

PangoFontDescription *Face_Font_Description(const Value *face) {
    PangoFontDescription *desc = pango_font_description_new();
    const Value *font = Face_Field_Of(face, "font", TYPE_OBJECT);
    const Value *name = font ? Face_Field_Of(font, "name", TYPE_STRING) : nullptr;
    const Value *size = font ? Face_Field_Of(font, "size", TYPE_INTEGER) : nullptr;
    if (name && Value_Remaining(name) > 0) {
        char family[FONT_NAME_LIMIT + 1];
        snprintf(family, sizeof family, "%s", Text_At(name->series, Value_Index_Clamped(name)));
        pango_font_description_set_family(desc, family);
    } else {
        pango_font_description_set_family(desc, "Arial");
    }
    // a size is the character height in pixels; a thousand is as large as a glyph gets here
    int64_t pixels = size ? std::clamp<int64_t>(size->integer, 6, 1000) : 12;
    pango_font_description_set_absolute_size(desc, (double)pixels * PANGO_SCALE);
    Font_Style style = font ? Face_Font_Style(font) : Font_Style{false, false, false};
    pango_font_description_set_weight(desc, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return desc;
}

PangoAttrList *Face_Font_Attributes(const Value *face) {
    PangoAttrList *list = pango_attr_list_new();
    PangoFontDescription *desc = Face_Font_Description(face);
    pango_attr_list_insert(list, pango_attr_font_desc_new(desc));
    pango_font_description_free(desc);
    const Value *font = Face_Field_Of(face, "font", TYPE_OBJECT);
    if (font && Face_Font_Style(font).underline) pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    return list;
}

// --- layouts ----------------------------------------------------------------------------------

// One Pango context for all the painters' text, with grey (not sub-pixel) anti-aliasing so
// that a glyph's coverage is one number per pixel.
static PangoContext *Text_Context() {
    static PangoContext *context = nullptr;
    if (context) return context;
    context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    return context;
}

// One line of the face's text; bytes that are not UTF-8 show as replacement characters.
static PangoLayout *Line_Layout(const Value *face, const char *text, int count) {
    PangoLayout *layout = pango_layout_new(Text_Context());
    PangoAttrList *attributes = Face_Font_Attributes(face);
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    gchar *valid = g_utf8_make_valid(text, count);
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
    return layout;
}

static void Measure(const Value *face, const char *text, int count, int *width, int *height) {
    PangoLayout *layout = Line_Layout(face, text, count);
    pango_layout_get_pixel_size(layout, width, height);
    g_object_unref(layout);
}

// Pango's line: the font's ascent and descent plus its line gap, as a character cell with its
// external leading.
static int Line_Height(const Value *face) {
    int width, height;
    Measure(face, "X", 1, &width, &height);
    return height;
}

// Renders the layout onto a transparent cairo surface covering the part of its ink that is
// inside clip, then blends that surface into img by coverage.
static void Draw(Image_Record *img, const Value *face, int x, int y, const char *text, int count, Rgb colour,
                 const Text_Clip *clip) {
    int x1 = std::max({clip->x1, 0}), y1 = std::max({clip->y1, 0});
    int x2 = std::min(clip->x2, img->width), y2 = std::min(clip->y2, img->height);
    if (x1 >= x2 || y1 >= y2 || count <= 0 || y >= y2 || x >= x2) return;
    PangoLayout *layout = Line_Layout(face, text, count);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // the ink's box on the image, cut to the clip (in 64 bits: x + ink may be far out)
    int64_t left = std::max<int64_t>(x1, (int64_t)x + ink.x), top = std::max<int64_t>(y1, (int64_t)y + ink.y);
    int64_t right = std::min<int64_t>(x2, (int64_t)x + ink.x + ink.width);
    int64_t bottom = std::min<int64_t>(y2, (int64_t)y + ink.y + ink.height);
    if (left >= right || top >= bottom) {
        g_object_unref(layout);
        return;
    }
    int w = (int)(right - left), h = (int)(bottom - top);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t *cr = cairo_create(surface);
    cairo_translate(cr, (double)(x - left), (double)(y - top));
    cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
    pango_cairo_show_layout(cr, layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const uint8_t *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int i = 0; i < h; i++) {
        const uint32_t *s = reinterpret_cast<const uint32_t *>(data + (size_t)i * stride);
        uint8_t *d = img->pixels + ((size_t)(top + i) * img->width + (size_t)left) * 4;
        for (int j = 0; j < w; j++, d += 4) {
            uint32_t p = s[j];
            int o = (int)(p >> 24);
            if (o == 0) continue;
            int keep = 255 - o;
            d[0] = (uint8_t)(((p >> 16) & 255) + (d[0] * keep + 127) / 255);
            d[1] = (uint8_t)(((p >> 8) & 255) + (d[1] * keep + 127) / 255);
            d[2] = (uint8_t)((p & 255) + (d[2] * keep + 127) / 255);
            d[3] = (uint8_t)((d[3] * keep + 127) / 255);
        }
    }
    cairo_surface_destroy(surface);
    g_object_unref(layout);
}

// --- on screen --------------------------------------------------------------------------------

// One row of image pixels (red, green, blue, transparency) as cairo's premultiplied ARGB words.
static void Convert_Row(const uint8_t *s, uint32_t *d, int width) {
    bool opaque = true;
    for (int j = 0; j < width; j++) opaque &= s[j * 4 + 3] == 0;
    if (opaque) {
        for (int j = 0; j < width; j++, s += 4) d[j] = 0xff000000u | (uint32_t)s[0] << 16 | (uint32_t)s[1] << 8 | s[2];
        return;
    }
    for (int j = 0; j < width; j++, s += 4) {
        uint32_t o = 255u - s[3];
        d[j] = o << 24 | (s[0] * o / 255) << 16 | (s[1] * o / 255) << 8 | (s[2] * o / 255);
    }
}

void Put_Image(cairo_t *cr, const Image_Record *img, int x, int y) {
    if (!img || !img->pixels || img->width < 1 || img->height < 1) return;
    // one surface kept from call to call: canvases repaint whole at every expose
    static cairo_surface_t *surface = nullptr;
    if (!surface || cairo_image_surface_get_width(surface) != img->width ||
        cairo_image_surface_get_height(surface) != img->height) {
        if (surface) cairo_surface_destroy(surface);
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img->width, img->height);
    }
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return;
    // only the rows and columns the expose asks for are converted and sent
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    int left = std::max(0, (int)std::floor(x1) - x), top = std::max(0, (int)std::floor(y1) - y);
    int right = std::min(img->width, (int)std::ceil(x2) - x), bottom = std::min(img->height, (int)std::ceil(y2) - y);
    if (left >= right || top >= bottom) return;
    cairo_surface_flush(surface);
    uint8_t *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int i = top; i < bottom; i++)
        Convert_Row(img->pixels + ((size_t)i * img->width + left) * 4,
                    reinterpret_cast<uint32_t *>(data + (size_t)i * stride) + left, right - left);
    cairo_surface_mark_dirty_rectangle(surface, left, top, right - left, bottom - top);
    cairo_save(cr);
    cairo_set_source_surface(cr, surface, x, y);
    cairo_rectangle(cr, x + left, y + top, right - left, bottom - top);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Install_Glyphs() {
    static const Glyph_Painter painter = {Line_Height, Measure, Draw};
    Install_Glyph_Painter(&painter);
}
