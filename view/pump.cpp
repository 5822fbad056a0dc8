// The pumps behind wait and do-events and the window timers. Handlers run inside GTK's
// dispatch; what they raise is kept in Pending and raised again here, between iterations.
#include "view/pump.h"

#include "core/series.h"
#include "eval/eval.h"
#include "view/events.h"

std::exception_ptr Pending;
int Do_Events_Depth;

void Raise_Pending() {
    if (!Pending) return;
    std::exception_ptr p = Pending;
    Pending = nullptr;
    std::rethrow_exception(p);
}

// --- timers ----------------------------------------------------------------------------------

static gboolean On_Timer(gpointer data) {
    Window_Entry *entry = (Window_Entry *)data;
    Guarded(nullptr, [&]() -> gboolean {
        View_Trace("[timer] wp=%u\n", 1u);
        Value face = entry->face;
        Dispatch_Time(&face, 0);
        return FALSE;
    });
    return G_SOURCE_CONTINUE;
}

void Set_Window_Timer(Window_Entry *entry, int ms) {
    if (entry->timer) g_source_remove(entry->timer);
    entry->timer = 0;
    if (ms <= 0) return;
    entry->timer = g_timeout_add(ms < 10 ? 10 : ms > 60000 ? 60000 : ms, On_Timer, entry);
}

// --- pumps -----------------------------------------------------------------------------------

// Handles what is pending without blocking; a bounded number of rounds, so a timer that is
// always due cannot keep the caller here. What the script printed so far is written out first,
// as the waits below block.
void Pump_Messages() {
    fflush(stdout);
    for (int round = 0; round < 256 && g_main_context_pending(nullptr); round++) {
        g_main_context_iteration(nullptr, FALSE);
        Raise_Pending();
    }
}

static gboolean On_Wait_Over(gpointer data) {
    *(bool *)data = true;
    return G_SOURCE_REMOVE;
}

void Wait_Events(int64_t ms) {
    Raise_Pending();
    if (ms == 0) {
        Pump_Messages();
        return;
    }
    if (ms > 0) {
        // GTK runs while the time passes, so a timer or a click is handled at once
        bool over = false;
        guint source = g_timeout_add((guint)(ms > G_MAXUINT ? G_MAXUINT : ms), On_Wait_Over, &over);
        struct Remove {
            bool *over;
            guint source;
            ~Remove() { if (!*over) g_source_remove(source); }
        } remove{&over, source};
        while (!over) {
            fflush(stdout);
            g_main_context_iteration(nullptr, TRUE);
            Raise_Pending();
            Check_Interrupt();
        }
        return;
    }
    if (!Any_Window_Live()) {
        View_Active = false;
        return;
    }
    struct Clear {
        ~Clear() { View_Active = false; }
    } clear;
    View_Active = true;
    for (;;) {
        Pump_Messages();
        if (!View_Active || !Any_Window_Live()) return;
        fflush(stdout);
        g_main_context_iteration(nullptr, TRUE);
        Raise_Pending();
        Check_Interrupt();
    }
}

void Do_Events_Native(Value *out, Value *, int) {
    Set_None(out);
    View_Active = true;
    struct Depth {
        Depth() { Do_Events_Depth++; }
        ~Depth() { Do_Events_Depth--; }
    } depth;
    while (View_Active && Any_Window_Live()) {
        fflush(stdout);
        g_main_context_iteration(nullptr, TRUE);
        Raise_Pending();
        Check_Interrupt();
    }
}
