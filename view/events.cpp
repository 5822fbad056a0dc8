// Events on GTK 3: the pump behind wait and do-events, and the calls of a face's feel and
// action they lead to.
#include <gtk/gtk.h>

#include "view/window.h"
