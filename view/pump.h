// The pumps behind wait and do-events, the window timers, and the error that a GTK handler
// keeps until GTK has returned: no language error, throw or interrupt ever crosses GTK's frames.
#pragma once
#include <exception>

#include "view/window.h"

// What a handler raised, kept for the pump.
extern std::exception_ptr Pending;
// Non-zero while do-events runs: that path makes no key events.
extern int Do_Events_Depth;

// A language error, throw or interrupt caught inside a GTK handler is raised again here, once
// GTK has returned to the pump.
void Raise_Pending();

// Runs a handler body; anything it raises is kept for the pump. The widget is held while the
// body runs, so a rebuild inside the language cannot free it under GTK's feet.
template <typename Body>
gboolean Guarded(GtkWidget *widget, Body body) {
    gboolean result = FALSE;
    if (widget) g_object_ref(widget);
    try {
        result = body();
    } catch (...) {
        if (!Pending) Pending = std::current_exception();
        result = TRUE;
    }
    if (widget) g_object_unref(widget);
    return result;
}

// Starts, changes or stops the window's timer (ms 0 stops it).
void Set_Window_Timer(Window_Entry *entry, int ms);
void Pump_Messages();
void Wait_Events(int64_t ms);
void Do_Events_Native(Value *out, Value *args, int count);
