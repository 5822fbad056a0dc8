// The face renderer: each face becomes a transparent image of its size, painted in order with
// its colour, its image (colorized), its effect's draw block, its edge and its text; then the
// faces of its pane are rendered the same way and composited at their offsets.
#include "view/render.h"

#include <algorithm>
#include <cstring>

#include "core/image.h"
#include "core/series.h"
#include "view/draw.h"
#include "view/face.h"
#include "view/font.h"
#include "view/image.h"

// Every colorize of an effect block that names a tuple! colour (written, or a word naming
// one), applied to the pixels.
static void Apply_Colorize(Image_Record *img, const Value *effect) {
    Series *s = effect->series;
    for (int32_t i = Value_Index_Clamped(effect); i + 1 < s->length; i++) {
        if (!Is_Word_Named(Cell_At(s, i), "colorize")) continue;
        const Value *colour = Cell_At(s, i + 1);
        if (colour->type == TYPE_WORD) colour = Word_Value(colour);
        if (!colour || colour->type != TYPE_TUPLE) continue;
        Rgb c = Tuple_Rgb(colour);
        int64_t level = 128;
        if (i + 2 < s->length) {
            const Value *l = Cell_At(s, i + 2);
            if (l->type == TYPE_INTEGER) level = l->integer;
            else if (l->type == TYPE_DECIMAL) level = l->decimal > 255 ? 255 : l->decimal < 0 ? 0 : (int64_t)l->decimal;
        }
        level = std::clamp<int64_t>(level, 0, 255);
        size_t count = (size_t)img->width * img->height;
        for (size_t p = 0; p < count; p++) {
            uint8_t *px = img->pixels + p * 4;
            px[0] = (uint8_t)((px[0] * (255 - level) + level * c.r) / 255);
            px[1] = (uint8_t)((px[1] * (255 - level) + level * c.g) / 255);
            px[2] = (uint8_t)((px[2] * (255 - level) + level * c.b) / 255);
        }
    }
}

static void Paint_Face_Image(Image_Record *img, const Value *face) {
    const Value *picture = Face_Field_Of(face, "image", TYPE_IMAGE);
    if (!picture || !picture->image) return;
    Image_Record *temp = Image_New(img->width, img->height);
    Clear_Image(temp, {0, 0, 0}, 255);
    Blend_Image(temp, picture->image, 0, 0, img->width, img->height);
    const Value *effect = Face_Field_Of(face, "effect", TYPE_BLOCK);
    if (effect && Value_Remaining(effect) >= 3) Apply_Colorize(temp, effect);
    Blend_Image(img, temp, 0, 0, img->width, img->height);
}

static void Paint_Edge(Image_Record *img, const Value *face) {
    const Value *edge = Face_Edge(face);
    const Value *colour = edge ? Face_Field_Of(edge, "color", TYPE_TUPLE) : nullptr;
    if (!colour) return;
    Rgb c = Tuple_Rgb(colour);
    int64_t w = img->width, h = img->height;
    Fill_Rect(img, 0, 0, w - 1, 0, c);
    Fill_Rect(img, 0, h - 1, w - 1, h - 1, c);
    Fill_Rect(img, 0, 0, 0, h - 1, c);
    Fill_Rect(img, w - 1, 0, w - 1, h - 1, c);
}

// Centred at row y: x = (width - text width) / 2, or 0 when the text is wider by more than one.
static void Centred_Line(Image_Record *img, const Value *text, int64_t y, int64_t scale, Rgb c) {
    int64_t spare = img->width - (int64_t)Value_Remaining(text) * 6 * scale;
    int64_t x = spare < -1 ? 0 : spare / 2;
    Draw_Bitmap_Text(img, x, y, Text_At(text->series, Value_Index_Clamped(text)), scale, c);
}

static void Paint_Text(Image_Record *img, const Value *face) {
    const Value *text = Face_Field(face, "text");
    if (!text || (text->type != TYPE_STRING && text->type != TYPE_BLOCK)) return;
    int64_t scale = 1;
    Rgb c = {0, 0, 0};
    if (const Value *font = Face_Field_Of(face, "font", TYPE_OBJECT)) {
        const Value *size = Face_Field(font, "size");
        // any size past a billion points gives the largest scale, as a billion does
        int64_t points = !size ? 0 : size->type == TYPE_INTEGER ? std::clamp<int64_t>(size->integer, -1e9, 1e9)
                                   : size->type == TYPE_DECIMAL ? (int64_t)std::clamp(size->decimal, -1e9, 1e9)
                                                                : 0;
        if (points >= 5) scale = std::min<int64_t>(8, (points + 4) / 9);
        if (const Value *colour = Face_Field_Of(font, "color", TYPE_TUPLE)) c = Tuple_Rgb(colour);
    }
    int64_t spare = img->height - 8 * scale;
    int64_t y = spare < -1 ? 0 : spare / 2;
    if (text->type == TYPE_STRING) {
        Centred_Line(img, text, y, scale, c);
        return;
    }
    Series *s = text->series;
    for (int32_t i = Value_Index_Clamped(text); i < s->length; i++, y += 9 * scale)
        if (Cell_At(s, i)->type == TYPE_STRING) Centred_Line(img, Cell_At(s, i), y, scale, c);
}

static void Paint_Child(Image_Record *img, const Value *child, int depth) {
    if (child->type != TYPE_OBJECT) return;
    Value rendered;
    Render_Face_Image(&rendered, child, depth + 1);
    if (rendered.type != TYPE_IMAGE) return;
    const Value *offset = Face_Field_Of(child, "offset", TYPE_PAIR);
    int64_t x = offset ? Pair_X(offset) : 0, y = offset ? Pair_Y(offset) : 0;
    Blend_Image(img, rendered.image, x, y, rendered.image->width, rendered.image->height);
}

static void Paint_Pane(Image_Record *img, const Value *face, int depth) {
    const Value *pane = Face_Field(face, "pane");
    if (!pane) return;
    if (pane->type == TYPE_OBJECT) {
        Paint_Child(img, pane, depth);
        return;
    }
    if (pane->type != TYPE_BLOCK) return;
    Value children = *pane;  // the pane may be changed while children render: keep this series
    for (int32_t i = Value_Index_Clamped(&children); i < children.series->length; i++) {
        Value child = *Cell_At(children.series, i);
        Paint_Child(img, &child, depth);
    }
}

// What one to image! has drawn so far. Panes may share faces, or hold their own face, so a tree
// nine deep can name a billion faces: past the budget, further faces are left out as faces
// below the depth limit are. The top face itself is always drawn.
int64_t Render_Face_Limit = 100000, Render_Pixel_Limit = (int64_t)1 << 27;
static int64_t Faces_Rendered, Pixels_Rendered;

void Render_Face_Image(Value *out, const Value *face, int depth) {
    Set_None(out);
    if (face->type != TYPE_OBJECT || depth >= RENDER_DEPTH_LIMIT) return;
    if (depth == 0) Faces_Rendered = Pixels_Rendered = 0;
    else if (Faces_Rendered >= Render_Face_Limit || Pixels_Rendered >= Render_Pixel_Limit) return;
    int64_t w = 1, h = 1;
    const Value *size = Face_Field_Of(face, "size", TYPE_PAIR);
    const Value *picture = Face_Field_Of(face, "image", TYPE_IMAGE);
    if (size && picture && picture->image && (Pair_X(size) < 1 || Pair_Y(size) < 1)) {
        w = picture->image->width, h = picture->image->height;
    } else if (size) {
        w = std::max<int64_t>(1, Pair_X(size)), h = std::max<int64_t>(1, Pair_Y(size));
    }
    Value result;
    Set_Image(&result, w, h);
    Image_Record *img = result.image;
    Faces_Rendered++;
    Pixels_Rendered += (int64_t)img->width * img->height;
    Clear_Image(img, {0, 0, 0}, 255);
    if (const Value *colour = Face_Field_Of(face, "color", TYPE_TUPLE)) Fill_Image(img, Tuple_Rgb(colour));
    Paint_Face_Image(img, face);
    const Value *effect = Face_Field(face, "effect");
    if (effect && effect->type != TYPE_NONE && effect->type != TYPE_UNSET) {
        if (const Value *draw = Effect_Draw_Block(effect, 2)) {
            Value block = *draw;
            Draw_Commands(img, &block, true);
        }
    }
    Paint_Edge(img, face);
    Paint_Text(img, face);
    Paint_Pane(img, face, depth);
    *out = result;
}
