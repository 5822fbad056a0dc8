// The draw dialect: a block of vector commands (pen, line, box, circle, curve, image, text,
// transforms, clipping ...) rendered into an image. Used by the draw native, by the face
// renderer and by canvas painting.
#pragma once
#include "core/image.h"
#include "core/value.h"

// Runs the commands of block from its index on img. The transform, clip rectangle, saved
// records, anti-alias switch and line cap are process-wide: reset at the start and at the end of
// every run; colours, fill, line width and font size live only in the run. A strict run raises
// an error at a word that names nothing; the window painters run without, as they cannot stop.
void Draw_Commands(Image_Record *img, const Value *block, bool strict = false);
