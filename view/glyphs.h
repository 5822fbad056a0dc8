// Text on screen: the window module's font engine. Faces' fonts become Pango font
// descriptions; the painters' glyphs are drawn by Pango into their pixel buffers; finished
// buffers are put on a cairo context. Only the window module includes this header.
#pragma once
#include <cairo.h>
#include <pango/pango.h>

#include "core/image.h"
#include "core/value.h"

// The face's font: font/name (default "Arial"), font/size in pixels (an integer! of at least 6,
// default 12), bold and italic from font/style (a word, or a block of words). The caller frees it.
PangoFontDescription *Face_Font_Description(const Value *face);
// The same font as an attribute list, with underline when font/style asks for it (for labels
// and entries). The caller unrefs it.
PangoAttrList *Face_Font_Attributes(const Value *face);
// Puts the pixels of img on cr with their top-left corner at (x, y), by their opacity.
void Put_Image(cairo_t *cr, const Image_Record *img, int x, int y);
// Hands the painters the Pango glyph engine; the window layer calls it once the display is open.
void Install_Glyphs();
