// Text on screen: glyphs drawn by Pango with a face's font into the painters' pixel buffers.
#include <gtk/gtk.h>

#include "view/window.h"
