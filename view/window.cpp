// Windows and controls on GTK 3: the window registry, top-level windows for the faces of the
// screen-face's pane, the native controls inside them, and the module's table of entry points.
// This room and its neighbours in the window module are the only code that includes GTK.
#include <gtk/gtk.h>

#include <cstdio>

#include "host/natives.h"
#include "view/display.h"
#include "view/glyphs.h"
#include "view/window.h"

static bool Display_Open;

static bool Open_Display() {
    if (Display_Open) return true;
    if (!gtk_init_check(nullptr, nullptr)) {
        const char *name = getenv("DISPLAY");
        fprintf(stderr, "** View: cannot open the display %s, so no window can be opened\n", name ? name : "");
        return false;
    }
    Display_Open = true;
    Install_Glyphs();
    return true;
}

static void Screen_Size(int *width, int *height) {
    GdkScreen *screen = gdk_screen_get_default();
    *width = screen ? gdk_screen_get_width(screen) : 0;
    *height = screen ? gdk_screen_get_height(screen) : 0;
}

static void Show_Native(Value *out, Value *args, int) { *out = args[0]; }
static void Unview_Native(Value *out, Value *, int) { Set_None(out); }
static void Do_Events_Native(Value *out, Value *, int) { Set_None(out); }
static void Wait(int64_t) {}

extern "C" __attribute__((visibility("default"))) const View_Host *Tovra_View_Host() {
    static const View_Host host = {
        VIEW_HOST_VERSION, Open_Display, Screen_Size, Show_Native, Unview_Native, Do_Events_Native,
        Alert_Native, Local_Request_File_Native, Wait,
    };
    return &host;
}
