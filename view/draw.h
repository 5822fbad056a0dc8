// The draw dialect: a block of vector commands (pen, line, box, circle, curve, image, text,
// transforms, clipping ...) rendered into an image. Used by the draw native, by the face
// renderer and by canvas painting.
#pragma once
#include "core/image.h"
#include "core/value.h"

// Runs the commands of block from its index on img. The transform, clip rectangle, saved
// records, anti-alias switch and line cap are process-wide: reset here at the start of every
// run and left as the run ends; colours, fill, line width and font size live only in the run.
void Draw_Commands(Image_Record *img, const Value *block);
