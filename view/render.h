// Faces into images: the renderer behind to image! of a face, which draws a whole face tree
// (colour, image with colorize, the effect's draw block, edge, bitmap text, panes) into a new
// image without any window. Declared for the evaluator in eval/convert.h as well.
#pragma once
#include "core/value.h"

// Faces nested this deep are not drawn: a pane that holds its own face ends here.
constexpr int RENDER_DEPTH_LIMIT = 9;
// One to image! draws at most Render_Face_Limit faces (100,000) and, once their images add up
// to Render_Pixel_Limit pixels (2^27), no further face: later faces of the tree (in drawing
// order) are left out. The fuzz target lowers both to keep its runs short.
extern int64_t Render_Face_Limit, Render_Pixel_Limit;

// out becomes an image! of the face tree, or none for a non-object or at the depth limit.
void Render_Face_Image(Value *out, const Value *face, int depth);
