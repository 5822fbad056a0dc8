// The door to the window system. The rooms that include GTK (window, events, dialogs,
// glyphs) are built into a module that the executable carries and opens only when a script
// first asks for a window, a dialog or the screen; this header is the table of entry points
// the module hands back, shared by both sides.
#pragma once
#include "core/value.h"
#include "eval/function.h"

struct Image;

// Entry points of the window module. Natives take their usual arguments.
struct View_Host {
    int version;
    // Opens the display; false (after saying why on standard error) when there is none.
    bool (*Open_Display)();
    // The screen's size in pixels once the display is open.
    void (*Screen_Size)(int *width, int *height);
    Native_Handler show;
    Native_Handler unview;
    Native_Handler do_events;
    Native_Handler alert;
    Native_Handler local_request_file;
    // Waits for events: -1 until the last window closes, 0 one pass over pending events,
    // n > 0 for n milliseconds.
    void (*Wait_Events)(int64_t ms);
};

constexpr int VIEW_HOST_VERSION = 1;

// The module's one exported symbol.
extern "C" const View_Host *Tovra_View_Host();

// The module, loaded and with its display open, or null when no display can be opened. The
// first failure prints one line on standard error; later calls stay quiet.
const View_Host *View_Host_Ready();
// The module when an earlier call opened it, without opening it now.
const View_Host *View_Host_If_Open();
// Writes the screen size into system/view/screen-face/size (nothing without a screen-face).
void Store_Screen_Size(int width, int height);
// At start-up: the screen size from the display into the screen-face, when X is at hand.
void Set_Screen_Size();

// The local-request-file native: the file dialog over a parms block; request-file calls it.
void N_local_request_file(Value *out, Value *args, int count);
