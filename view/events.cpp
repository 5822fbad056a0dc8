// Events on GTK 3: input on windows and canvases made into event objects for a face's feel and
// action, the window timers, and the pumps behind wait and do-events. Handlers run inside
// GTK's dispatch; a language error, throw or interrupt that leaves a handler is kept and raised
// again once GTK has returned, so no exception ever crosses GTK's frames.
#include "view/events.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <strings.h>

#include "core/context.h"
#include "core/image.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "natives/types/compare.h"
#include "view/face.h"
#include "view/glyphs.h"
#include "view/paint.h"

static std::exception_ptr Pending;
// The canvas whose pointer leave is awaited (the one the pointer last moved over).
static Control_Entry *Tracked;
// do-events makes no key events.
static int Do_Events_Depth;

void Raise_Pending() {
    if (!Pending) return;
    std::exception_ptr p = Pending;
    Pending = nullptr;
    std::rethrow_exception(p);
}

// Runs a handler body; anything it raises is kept for the pump. The widget is held while the
// body runs, so a rebuild inside the language cannot free it under GTK's feet.
template <typename Body>
static gboolean Guarded(GtkWidget *widget, Body body) {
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

void Forget_Tracked_Canvas(Control_Entry *c) {
    if (Tracked == c) Tracked = nullptr;
}

// --- events and feel calls --------------------------------------------------------------------

void Make_Event(Value *out, const char *type, int x, int y, const Value *key, const Value *face,
                const Value *window, bool shift, bool control, bool alt) {
    Context *ctx = Make_Context(Root_Context);
    Value v;
    Set_Word(&v, TYPE_WORD, type);
    Context_Append(ctx, "type", &v);
    Set_None(&v);
    Context_Append(ctx, "time", &v);
    Set_Pair(&v, x, y);
    Context_Append(ctx, "offset", &v);
    if (key) v = *key;
    else Set_None(&v);
    Context_Append(ctx, "key", &v);
    Context_Append(ctx, "face", face);
    Context_Append(ctx, "window", window);
    Set_None(&v);
    Context_Append(ctx, "value", &v);
    Set_Logic(&v, shift);
    Context_Append(ctx, "shift", &v);
    Set_Logic(&v, control);
    Context_Append(ctx, "control", &v);
    Set_Logic(&v, alt);
    Context_Append(ctx, "alt", &v);
    Set_Logic(&v, false);
    Context_Append(ctx, "double-click", &v);
    Set_Object(out, ctx);
}

// Runs body under an error trap; an error is reported as "** View <what> error: id text".
template <typename Body>
static bool Trapped(FILE *to, const char *what, Body body) {
    try {
        Error_Trap trap;
        body();
        return true;
    } catch (Error_Jump &) {
    } catch (std::bad_alloc &) {
        Last_Error = {"out-of-memory", nullptr, nullptr, nullptr};
    }
    fprintf(to, "** View %s error: %s %s\n", what, Last_Error.id ? Last_Error.id : "?",
            Last_Error.arg1 ? Last_Error.arg1 : "");
    fflush(to);
    return false;
}

static bool Is_Callable(const Value *v) { return v && (v->type == TYPE_FUNCTION || v->type == TYPE_NATIVE); }

bool Call_Feel(Value *result, const Value *function, Value *args, int count) {
    Set_None(result);
    if (!Is_Callable(function)) return false;
    Value f = *function;
    return Trapped(stderr, "event", [&] { Call_Function(result, f.func, args, count); });
}

static const Value *Feel_Function(const Value *face, const char *name) {
    const Value *feel = Face_Field_Of(face, "feel", TYPE_OBJECT);
    return feel ? Face_Field(feel, name) : nullptr;
}

bool Call_Detect(Window_Entry *entry, const Value *event) {
    const Value *detect = Feel_Function(&entry->face, "detect");
    if (!Is_Callable(detect)) return false;
    Value args[2] = {entry->face, *event}, result;
    bool ok = Call_Feel(&result, detect, args, 2);
    return !ok || result.type != TYPE_OBJECT;
}

bool Call_Engage(const Value *face, const char *action, const Value *event) {
    const Value *engage = Feel_Function(face, "engage");
    if (!Is_Callable(engage)) return false;
    Value args[3], result;
    args[0] = *face;
    Set_Word(&args[1], TYPE_WORD, action);
    args[2] = *event;
    return Call_Feel(&result, engage, args, 3);
}

static void Run_Action(const Value *face, const Value *action_field) {
    Value action = *action_field, result;
    if (Is_Callable(&action)) {
        Value args[2];
        args[0] = *face;
        Set_None(&args[1]);
        Trapped(stdout, "action", [&] { Call_Function(&result, action.func, args, 2); });
    } else if (action.type == TYPE_BLOCK) {
        Trapped(stdout, "action", [&] { Do_Block(&result, &action); });
    }
}

void Call_Face_Action(const Value *face) {
    const Value *action = Face_Field(face, "action");
    if (action) Run_Action(face, action);
}

const Value *Find_Key_Face(const Value *face, const Value *key, int depth) {
    if (depth >= 13 || face->type != TYPE_OBJECT) return nullptr;
    const Value *code = Face_Field(face, "keycode");
    if (code && (code->type == TYPE_CHAR || code->type == TYPE_WORD) && Values_Equal(code, key, false)) return face;
    if (code && code->type == TYPE_BLOCK)
        for (int32_t i = Value_Index_Clamped(code); i < code->series->length; i++)
            if (Values_Equal(Cell_At(code->series, i), key, false)) return face;
    const Value *pane = Face_Field(face, "pane");
    if (pane && pane->type == TYPE_OBJECT) return Find_Key_Face(pane, key, depth + 1);
    if (pane && pane->type == TYPE_BLOCK)
        for (int32_t i = Value_Index_Clamped(pane); i < pane->series->length; i++)
            if (const Value *found = Find_Key_Face(Cell_At(pane->series, i), key, depth + 1)) return found;
    return nullptr;
}

int Face_Rate(const Value *face) {
    const Value *rate = Face_Field(face, "rate");
    if (!rate) return 0;
    switch (rate->type) {
    case TYPE_INTEGER: return rate->integer > 0 ? (int)(1000 / rate->integer) : 50;
    case TYPE_DECIMAL: return rate->decimal > 0 ? (rate->decimal < 1e-3 ? 1000000000 : (int)(1000 / rate->decimal)) : 50;
    case TYPE_TIME: {
        int64_t ms = rate->seconds * 1000 + rate->nanos / 1000000;
        return ms > 0 ? (ms > 1000000000 ? 1000000000 : (int)ms) : 50;
    }
    default: return 0;
    }
}

// Calls fn on each face below face through its pane (a block, or one object).
template <typename Fn>
static void Each_Child(const Value *face, Fn fn) {
    const Value *pane_field = Face_Field(face, "pane");
    if (!pane_field) return;
    Value pane = *pane_field;
    if (pane.type == TYPE_OBJECT) fn(&pane);
    else if (pane.type == TYPE_BLOCK)
        for (int32_t i = Value_Index_Clamped(&pane); i < pane.series->length; i++) {
            Value child = *Cell_At(pane.series, i);
            fn(&child);
        }
}

int Tree_Rate(const Value *face, int depth) {
    if (depth >= 13 || face->type != TYPE_OBJECT) return 0;
    int best = Face_Rate(face);
    Each_Child(face, [&](const Value *child) {
        int r = Tree_Rate(child, depth + 1);
        if (r && (!best || r < best)) best = r;
    });
    return best;
}

void Dispatch_Time(const Value *face_in, int depth) {
    if (depth >= 13 || face_in->type != TYPE_OBJECT) return;
    Value face = *face_in;
    int rate = Face_Rate(&face);
    if (rate) {
        Value event;
        Make_Event(&event, "time", 0, 0, nullptr, &face, &face, false, false, false);
        if (View_Tracing()) {
            const Value *engage = Feel_Function(&face, "engage");
            View_Trace("[time] depth=%d rate=%d feel=%s\n", depth, rate, engage ? Type_Name(engage) : "none!");
        }
        Call_Engage(&face, "time", &event);
    }
    Each_Child(&face, [&](const Value *child) { Dispatch_Time(child, depth + 1); });
}

// --- keys ------------------------------------------------------------------------------------

// The virtual key number of a key (for the trace line), with Windows' numbering.
static unsigned Virtual_Key(guint k) {
    if (k >= GDK_KEY_a && k <= GDK_KEY_z) return k - GDK_KEY_a + 'A';
    if ((k >= GDK_KEY_A && k <= GDK_KEY_Z) || (k >= GDK_KEY_0 && k <= GDK_KEY_9)) return k;
    if (k >= GDK_KEY_F1 && k <= GDK_KEY_F24) return 0x70 + (k - GDK_KEY_F1);
    switch (k) {
    case GDK_KEY_BackSpace: return 8;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: case GDK_KEY_KP_Tab: return 9;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return 13;
    case GDK_KEY_Escape: return 27;
    case GDK_KEY_space: case GDK_KEY_KP_Space: return 32;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return 33;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return 34;
    case GDK_KEY_End: case GDK_KEY_KP_End: return 35;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: return 36;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return 37;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return 38;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return 39;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return 40;
    case GDK_KEY_Insert: case GDK_KEY_KP_Insert: return 45;
    case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return 46;
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return 16;
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: return 17;
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: return 18;
    default: return k > 0xff ? 0x100 + (k & 0xff) : 0xBA;  // punctuation and the rest: above 64
    }
}

// The key value of a key press: a char!, a word!, or false for keys that make no event.
static bool Key_Value(unsigned vk, bool ctrl, Value *key) {
    if (ctrl && vk > 64) {
        if (vk >= 'A' && vk <= 'Z') {
            Set_Char(key, (uint8_t)(vk - 'A' + 1));
            return true;
        }
        if (vk >= 0x70 && vk <= 0x7B) goto function_key;
        return false;
    }
    switch (vk) {
    case 8: case 9: case 13: case 27: Set_Char(key, (uint8_t)vk); return true;
    default: break;
    }
    {
        static const char *const named[] = {"page-up", "page-down", "end", "home", "left", "up", "right", "down"};
        if (vk >= 33 && vk <= 40) {
            Set_Word(key, TYPE_WORD, named[vk - 33]);
            return true;
        }
        if (vk == 45 || vk == 46) {
            Set_Word(key, TYPE_WORD, vk == 45 ? "insert" : "delete");
            return true;
        }
        if (vk < 0x70 || vk > 0x7B) return false;
    }
function_key:
    char name[4];
    snprintf(name, sizeof name, "f%u", vk - 0x6F);
    Set_Word(key, TYPE_WORD, name);
    return true;
}

static void Modifiers(guint state, bool *shift, bool *ctrl, bool *alt) {
    *shift = state & GDK_SHIFT_MASK;
    *ctrl = state & GDK_CONTROL_MASK;
    *alt = state & GDK_MOD1_MASK;
}

static void Pointer_In_Window(Window_Entry *entry, int *x, int *y) {
    *x = *y = 0;
    GdkWindow *w = entry->window ? gtk_widget_get_window(entry->window) : nullptr;
    GdkSeat *seat = w ? gdk_display_get_default_seat(gdk_window_get_display(w)) : nullptr;
    GdkDevice *pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer) gdk_window_get_device_position(w, pointer, x, y, nullptr);
}

static void Trace_Edit_Sync(Window_Entry *entry) {
    if (!View_Tracing()) return;
    GtkWidget *focus = entry->window ? gtk_window_get_focus(GTK_WINDOW(entry->window)) : nullptr;
    for (Control_Entry *c = entry->controls; c; c = c->next) {
        if (!c->widget || (c->kind != KIND_FIELD && c->kind != KIND_AREA)) continue;
        const Value *text = Face_Field_Of(&c->face, "text", TYPE_STRING);
        View_Trace("[key] sync %s hwnd=%p focus=%p len=%d text=%s\n", c->kind == KIND_AREA ? "area" : "field",
                   (void *)c->inner, (void *)focus, text ? Value_Remaining(text) : 0,
                   text ? Text_At(text->series, Value_Index_Clamped(text)) : "(non-string)");
    }
}

// A key pressed in a window: keys of the key table go to the window's detect, then to the face
// whose keycode matches; anything else, and keys nobody took, reach the focused control.
static gboolean On_Key(GtkWidget *widget, GdkEventKey *event, gpointer data) {
    Window_Entry *entry = (Window_Entry *)data;
    if (Do_Events_Depth) return FALSE;
    return Guarded(widget, [&]() -> gboolean {
        bool shift, ctrl, alt;
        Modifiers(event->state, &shift, &ctrl, &alt);
        unsigned vk = Virtual_Key(event->keyval);
        Value key;
        bool has_key = Key_Value(vk, ctrl, &key);
        if (View_Tracing())
            View_Trace("[key] vk=%u ctrl=%d key=%s\n", vk, ctrl,
                       !has_key ? "none" : key.type == TYPE_CHAR ? "char" : Word_Name(&key));
        if (!has_key) return FALSE;
        Sync_Controls(entry);
        Trace_Edit_Sync(entry);
        int x, y;
        Pointer_In_Window(entry, &x, &y);
        Value face = entry->face, ev;
        Make_Event(&ev, "key", x, y, &key, &face, &face, shift, ctrl, alt);
        if (Call_Detect(entry, &ev)) {
            View_Trace("[key] handled by window detect\n");
            return TRUE;
        }
        View_Trace("[key] not handled\n");
        const Value *found = Find_Key_Face(&face, &key, 0);
        if (!found) return FALSE;
        Value target = *found;
        Call_Face_Action(&target);
        if (entry->window) Reposition_Controls(entry);
        return TRUE;
    });
}

// --- top-level window ------------------------------------------------------------------------

static bool Wants_Resize(const Value *face) {
    const Value *options = Face_Field(face, "options");
    if (!options) return false;
    if (Is_Word_Named(options, "resize")) return true;
    if (options->type != TYPE_BLOCK) return false;
    for (int32_t i = Value_Index_Clamped(options); i < options->series->length; i++) {
        const Value *v = Cell_At(options->series, i);
        if ((v->type == TYPE_WORD || v->type == TYPE_LIT_WORD) && strcasecmp(Word_Name(v), "resize") == 0) return true;
    }
    return false;
}

static gboolean On_Configure(GtkWidget *widget, GdkEventConfigure *event, gpointer data) {
    Window_Entry *entry = (Window_Entry *)data;
    int w = event->width, h = event->height;
    if (entry->resizing || w < 2 || h < 2) return FALSE;
    bool changed = w != entry->width || h != entry->height;
    entry->width = w;
    entry->height = h;
    // the window being placed at the size its face asked for is no resize
    if (!changed || !Wants_Resize(&entry->face)) return FALSE;
    Guarded(widget, [&]() -> gboolean {
        struct Mark {
            Window_Entry *e;
            ~Mark() { e->resizing = false; }
        } mark{entry};
        entry->resizing = true;
        Value face = entry->face, size, ev;
        Set_Pair(&size, w, h);
        Set_Or_Add(face.context, "size", &size);
        Make_Event(&ev, "resize", w, h, nullptr, &face, &face, false, false, false);
        Call_Detect(entry, &ev);
        Build_Controls(entry);
        return FALSE;
    });
    return FALSE;
}

// The user closes a window: detect may keep it; otherwise its face leaves the screen-face's
// pane and showing the screen-face destroys it.
static gboolean On_Delete(GtkWidget *widget, GdkEvent *, gpointer data) {
    Window_Entry *entry = (Window_Entry *)data;
    return Guarded(widget, [&]() -> gboolean {
        Sync_Controls(entry);
        Value face = entry->face, ev;
        Make_Event(&ev, "close", 0, 0, nullptr, &face, &face, false, false, false);
        if (Call_Detect(entry, &ev)) return TRUE;
        Value *screen = Screen_Face();
        Value *pane = screen ? Face_Field_Of(screen, "pane", TYPE_BLOCK) : nullptr;
        int32_t at = -1;
        if (pane)
            for (int32_t i = 0; i < pane->series->length && at < 0; i++)
                if (Same_Face(Cell_At(pane->series, i), &face)) at = i;
        if (at >= 0) {
            Remove_Span(pane->series, at, 1);
            Value screen_face = *screen;
            Show_Face(&screen_face);
        } else {
            Destroy_Window(entry);
        }
        return TRUE;
    });
}

// The pixel buffer paints are made in. A repaint happens for every pointer movement over a
// canvas, so the buffer is kept from one paint to the next instead of asking the collector
// for a few megabytes each time; it lives in the module's static data, which the collector
// scans. Every painter writes each pixel of the area it is given, so nothing needs clearing.
static Image_Record *Scratch;

static Image_Record *Scratch_Image(int w, int h) {
    if (!Scratch || (int64_t)Scratch->width * Scratch->height < (int64_t)w * h) {
        Scratch = nullptr;
        Scratch = Image_New(w, h);
    } else {
        Scratch->width = w;
        Scratch->height = h;
    }
    return Scratch;
}

// Paints an image of the widget's size with paint and puts it on screen. Painting raises no
// errors; should memory run out, the paint is skipped.
template <typename Paint>
static void Paint_Widget(GtkWidget *widget, cairo_t *cr, Paint paint) {
    int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    if (w < 1 || h < 1) return;
    try {
        Image_Record *img = Scratch_Image(w, h);
        paint(img);
        Put_Image(cr, img, 0, 0);
    } catch (...) {
    }
}

// Whether a control that paints every pixel of its own (a canvas or a push button) covers the
// rectangle of the window: the window's background would be painted there only to be hidden.
static bool Covered_By_Control(Window_Entry *entry, int x1, int y1, int x2, int y2) {
    for (Control_Entry *c = entry->controls; c; c = c->next) {
        if (!c->widget || (!Is_Canvas_Kind(c->kind) && c->kind != KIND_BUTTON)) continue;
        if (!gtk_widget_get_visible(c->widget)) continue;
        GtkAllocation a;
        gtk_widget_get_allocation(c->widget, &a);
        if (a.x <= x1 && a.y <= y1 && a.x + a.width >= x2 && a.y + a.height >= y2) return true;
    }
    return false;
}

// Paints a window's background, only the rows GTK asks for; the controls are drawn over it by
// the container.
static gboolean On_Window_Draw(GtkWidget *widget, cairo_t *cr, gpointer data) {
    Window_Entry *entry = (Window_Entry *)data;
    Value face = entry->face;
    int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    int top = y1 > 0 ? (int)std::floor(y1) : 0, bottom = y2 < h ? (int)std::ceil(y2) : h;
    if (w < 1 || bottom <= top) return FALSE;
    int left = x1 > 0 ? (int)std::floor(x1) : 0, right = x2 < w ? (int)std::ceil(x2) : w;
    if (right > left && Covered_By_Control(entry, left, top, right, bottom)) return FALSE;
    try {
        Image_Record *img = Scratch_Image(w, bottom - top);
        Paint_Window_Background(img, &face, top, w, bottom - top, h);
        Put_Image(cr, img, 0, top);
    } catch (...) {
    }
    return FALSE;
}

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

void Connect_Window_Events(Window_Entry *entry) {
    g_signal_connect(entry->window, "key-press-event", G_CALLBACK(On_Key), entry);
    g_signal_connect(entry->window, "configure-event", G_CALLBACK(On_Configure), entry);
    g_signal_connect(entry->window, "delete-event", G_CALLBACK(On_Delete), entry);
    g_signal_connect(entry->layout, "draw", G_CALLBACK(On_Window_Draw), entry);
}

// --- controls --------------------------------------------------------------------------------

static void Control_Clicked(Control_Entry *c) {
    Window_Entry *owner = c->owner;
    Value face = c->face;
    const Value *action_field = Face_Field(&face, "action");
    Value action;
    if (action_field) action = *action_field;
    else Set_None(&action);
    Sync_Controls(owner);
    Run_Action(&face, &action);
    if (owner->window) {
        View_Trace("[action] reposition\n");
        Reposition_Controls(owner);
    }
}

static void On_Clicked(GtkWidget *widget, gpointer data) {
    // GTK also reports a click on the radio button a click takes the check away from; only
    // the one the user clicked, which is now on, runs its action
    Control_Entry *c = (Control_Entry *)data;
    if (c->kind == KIND_RADIO && GTK_IS_TOGGLE_BUTTON(widget) &&
        !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)))
        return;
    Guarded(widget, [&]() -> gboolean {
        Control_Clicked((Control_Entry *)data);
        return FALSE;
    });
}

static gboolean On_Focus_In(GtkWidget *, GdkEvent *, gpointer data) {
    Control_Entry *c = (Control_Entry *)data;
    if (Screen_Face()) Set_Focal_Face(&c->face);
    return FALSE;
}

static gboolean On_Button_Draw(GtkWidget *widget, cairo_t *cr, gpointer data) {
    Control_Entry *c = (Control_Entry *)data;
    Value face = c->face;
    bool pressed = gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_ACTIVE;
    bool disabled = !gtk_widget_is_sensitive(widget);
    Paint_Widget(widget, cr, [&](Image_Record *img) { Paint_Button(img, &face, pressed, disabled); });
    return TRUE;
}

void Connect_Control_Events(Control_Entry *c) {
    switch (c->kind) {
    case KIND_BUTTON:
        g_signal_connect(c->inner, "draw", G_CALLBACK(On_Button_Draw), c);
        // fall through: a push button is clicked like a check box
    case KIND_CHECK:
    case KIND_RADIO:
        g_signal_connect(c->inner, "clicked", G_CALLBACK(On_Clicked), c);
        break;
    case KIND_FIELD:
    case KIND_AREA:
        g_signal_connect(c->inner, "focus-in-event", G_CALLBACK(On_Focus_In), c);
        break;
    default:
        break;
    }
}

// --- canvases --------------------------------------------------------------------------------

static gboolean On_Canvas_Draw(GtkWidget *widget, cairo_t *cr, gpointer data) {
    Control_Entry *c = (Control_Entry *)data;
    Window_Entry *entry = c->owner;
    Value face = c->face, window = entry->face;
    int left = 0, top = 0;
    if (entry->layout) gtk_widget_translate_coordinates(widget, entry->layout, 0, 0, &left, &top);
    Canvas_Paint paint = {&face, c->kind, true, &window, top, entry->height};
    Paint_Widget(widget, cr, [&](Image_Record *img) { Paint_Canvas(img, &paint); });
    return TRUE;
}

// The pointer position relative to the face: the window position less the offsets of the face
// and of its parents up to (not including) the window face, at most twelve of them.
static void Face_Relative(const Value *face, const Value *window_face, int *x, int *y) {
    Value f = *face;
    for (int n = 0; n < 12 && f.type == TYPE_OBJECT && !Same_Face(&f, window_face); n++) {
        if (const Value *offset = Face_Field_Of(&f, "offset", TYPE_PAIR)) {
            *x -= (int)Pair_X(offset);
            *y -= (int)Pair_Y(offset);
        }
        const Value *parent = Face_Field(&f, "parent-face");
        if (!parent) break;
        f = *parent;
    }
}

static gboolean Canvas_Mouse(Control_Entry *c, const char *type, double ex, double ey, guint state) {
    Window_Entry *entry = c->owner;
    if (!c->widget || !entry->window) return FALSE;
    return Guarded(c->widget, [&]() -> gboolean {
        bool shift, ctrl, alt;
        Modifiers(state, &shift, &ctrl, &alt);
        Sync_Controls(entry);
        int x = 0, y = 0;
        if (c->widget && entry->layout)
            gtk_widget_translate_coordinates(c->widget, entry->layout, (int)ex, (int)ey, &x, &y);
        Value face = c->face, window = entry->face, ev;
        Face_Relative(&face, &window, &x, &y);
        bool motion = type[0] == 'o' || type[0] == 'a';
        if (type[0] == 'o') Tracked = c;
        else if (type[0] == 'a') Tracked = nullptr;
        Make_Event(&ev, type, x, y, nullptr, &face, &window, shift, ctrl, alt);
        bool engaged = Call_Engage(&face, type, &ev);
        if (type[0] == 'u' && !engaged) Call_Face_Action(&face);
        if (!motion && entry->window) Reposition_Controls(entry);
        Invalidate_Control(c);
        return TRUE;
    });
}

// The second press of a quick double click on a canvas makes no event (its release still
// makes up); a third press starts over.
static bool Is_Double_Click(Control_Entry *c, GdkEventButton *event) {
    static Control_Entry *last_canvas;
    static guint32 last_time;
    static double last_x, last_y;
    int time_limit = 400, distance = 5;
    g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &time_limit, "gtk-double-click-distance",
                 &distance, nullptr);
    bool is_double = last_canvas == c && event->time - last_time <= (guint32)time_limit &&
                     std::abs(event->x - last_x) <= distance && std::abs(event->y - last_y) <= distance;
    last_canvas = is_double ? nullptr : c;
    last_time = event->time;
    last_x = event->x;
    last_y = event->y;
    return is_double;
}

static gboolean On_Canvas_Press(GtkWidget *, GdkEventButton *event, gpointer data) {
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
    Control_Entry *c = (Control_Entry *)data;
    if (Is_Double_Click(c, event)) return TRUE;
    return Canvas_Mouse(c, "down", event->x, event->y, event->state);
}

static gboolean On_Canvas_Release(GtkWidget *, GdkEventButton *event, gpointer data) {
    if (event->button != 1) return FALSE;
    return Canvas_Mouse((Control_Entry *)data, "up", event->x, event->y, event->state);
}

static gboolean On_Canvas_Motion(GtkWidget *, GdkEventMotion *event, gpointer data) {
    return Canvas_Mouse((Control_Entry *)data, "over", event->x, event->y, event->state);
}

static gboolean On_Canvas_Leave(GtkWidget *, GdkEventCrossing *event, gpointer data) {
    Control_Entry *c = (Control_Entry *)data;
    // one away for each time the pointer came over the canvas
    if (Tracked != c) return FALSE;
    return Canvas_Mouse(c, "away", event->x, event->y, event->state);
}

void Connect_Canvas_Events(Control_Entry *c) {
    gtk_widget_add_events(c->widget, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                         GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(c->widget, "draw", G_CALLBACK(On_Canvas_Draw), c);
    g_signal_connect(c->widget, "button-press-event", G_CALLBACK(On_Canvas_Press), c);
    g_signal_connect(c->widget, "button-release-event", G_CALLBACK(On_Canvas_Release), c);
    g_signal_connect(c->widget, "motion-notify-event", G_CALLBACK(On_Canvas_Motion), c);
    g_signal_connect(c->widget, "leave-notify-event", G_CALLBACK(On_Canvas_Leave), c);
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
