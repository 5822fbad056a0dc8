// The GTK signal handlers of windows, controls and canvases: key presses, resizing, closing,
// painting, clicks, focus and typing in native controls, and the pointer over canvases. Each
// turns what GTK reports into event objects for the feels (view/events.cpp) and runs under
// Guarded, so what the language raises waits for the pump (view/pump.cpp).
#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/context.h"
#include "core/image.h"
#include "core/series.h"
#include "view/events.h"
#include "view/face.h"
#include "view/glyphs.h"
#include "view/keys.h"
#include "view/paint.h"
#include "view/pump.h"

bool Tab_Pressed;
// The canvas whose pointer leave is awaited (the one the pointer last moved over).
static Control_Entry *Tracked;

void Forget_Tracked_Canvas(Control_Entry *c) {
    if (Tracked == c) Tracked = nullptr;
}

// --- keys ------------------------------------------------------------------------------------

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

// The field or area of the window that has the keyboard focus, or null.
static Control_Entry *Focused_Text_Control(Window_Entry *entry) {
    GtkWidget *focus = entry->window ? gtk_window_get_focus(GTK_WINDOW(entry->window)) : nullptr;
    if (!focus) return nullptr;
    for (Control_Entry *c = entry->controls; c; c = c->next)
        if (c->widget && c->inner == focus && (c->kind == KIND_FIELD || c->kind == KIND_AREA)) return c;
    return nullptr;
}

// What a field or area holds: its text and the caret's place.
struct Text_Snapshot {
    char *text;
    int caret;
};

static Text_Snapshot Take_Snapshot(Control_Entry *c) {
    if (c->kind == KIND_FIELD) {
        GtkEditable *editable = GTK_EDITABLE(c->inner);
        return {gtk_editable_get_chars(editable, 0, -1), gtk_editable_get_position(editable)};
    }
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner));
    GtkTextIter start, end, caret;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
    return {gtk_text_buffer_get_text(buffer, &start, &end, FALSE), gtk_text_iter_get_offset(&caret)};
}

static void Restore_Snapshot(Control_Entry *c, const Text_Snapshot &snap) {
    c->quiet = true;
    if (c->kind == KIND_FIELD) {
        gtk_entry_set_text(GTK_ENTRY(c->inner), snap.text);
        gtk_editable_set_position(GTK_EDITABLE(c->inner), snap.caret);
    } else {
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner));
        gtk_text_buffer_set_text(buffer, snap.text, -1);
        GtkTextIter caret;
        gtk_text_buffer_get_iter_at_offset(buffer, &caret, snap.caret);
        gtk_text_buffer_place_cursor(buffer, &caret);
    }
    c->quiet = false;
    Store_Control_Text(c);
}

// A key pressed in a window goes to the window's detect as a key event; one detect lets through
// goes to the face whose keycode matches. Keys nobody took reach the focused control. A character
// typed into a native field or area is typed first, so that detect finds it in the face's text,
// and taken back out when detect refuses it.
static gboolean On_Key(GtkWidget *widget, GdkEventKey *event, gpointer data) {
    Window_Entry *entry = (Window_Entry *)data;
    if (Do_Events_Depth) return FALSE;
    if (entry->popup && event->keyval == GDK_KEY_Escape)
        return Guarded(widget, [&]() -> gboolean {
            Remove_Window_Face(entry);
            return TRUE;
        });
    return Guarded(widget, [&]() -> gboolean {
        bool shift, ctrl, alt;
        Modifiers(event->state, &shift, &ctrl, &alt);
        Value key;
        bool has_key = Key_Value(event->keyval, ctrl, &key);
        if (View_Tracing())
            View_Trace("[key] keyval=%#x ctrl=%d key=%s\n", event->keyval, ctrl,
                       !has_key ? "none" : key.type == TYPE_CHAR ? "char" : Word_Name(&key));
        if (!has_key) return FALSE;
        Control_Entry *typed_into = Is_Typed_Char(&key) && !alt ? Focused_Text_Control(entry) : nullptr;
        Text_Snapshot before = {nullptr, 0};
        if (typed_into) {
            before = Take_Snapshot(typed_into);
            gtk_window_propagate_key_event(GTK_WINDOW(entry->window), event);
        }
        struct Free_Snapshot {
            Text_Snapshot *snap;
            ~Free_Snapshot() { g_free(snap->text); }
        } free_snapshot{&before};
        Sync_Controls(entry);
        Trace_Edit_Sync(entry);
        int x, y;
        Pointer_In_Window(entry, &x, &y);
        Value face = entry->face, ev;
        Make_Event(&ev, "key", x, y, &key, &face, &face, shift, ctrl, alt);
        bool blocked;
        {
            struct Mark {
                bool was = Tab_Pressed;
                ~Mark() { Tab_Pressed = was; }
            } mark;
            Tab_Pressed = key.type == TYPE_CHAR && key.chr == 9;
            blocked = Call_Detect(entry, &ev);
        }
        if (blocked) {
            View_Trace("[key] handled by window detect\n");
            if (typed_into && typed_into->widget) Restore_Snapshot(typed_into, before);
            return TRUE;
        }
        View_Trace("[key] not handled\n");
        if (typed_into) return TRUE;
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
        Remove_Window_Face(entry);
        return TRUE;
    });
}

// A pop-down closes at a press outside it, in another window of the program or anywhere else.
static gboolean On_Popup_Press(GtkWidget *widget, GdkEventButton *event, gpointer data) {
    Window_Entry *entry = (Window_Entry *)data;
    int x, y;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    if (event->x_root >= x && event->x_root < x + w && event->y_root >= y && event->y_root < y + h) return FALSE;
    return Guarded(widget, [&]() -> gboolean {
        Remove_Window_Face(entry);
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

static gboolean On_Layout_Press(GtkWidget *, GdkEventButton *event, gpointer data);

void Connect_Window_Events(Window_Entry *entry) {
    g_signal_connect(entry->window, "key-press-event", G_CALLBACK(On_Key), entry);
    g_signal_connect(entry->window, "configure-event", G_CALLBACK(On_Configure), entry);
    g_signal_connect(entry->window, "delete-event", G_CALLBACK(On_Delete), entry);
    g_signal_connect(entry->layout, "draw", G_CALLBACK(On_Window_Draw), entry);
    gtk_widget_add_events(entry->layout, GDK_BUTTON_PRESS_MASK);
    if (entry->popup) {
        gtk_widget_add_events(entry->window, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(entry->window, "button-press-event", G_CALLBACK(On_Popup_Press), entry);
    }
    g_signal_connect(entry->layout, "button-press-event", G_CALLBACK(On_Layout_Press), entry);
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
    if (c->quiet) return;
    if (c->kind == KIND_RADIO && GTK_IS_TOGGLE_BUTTON(widget) &&
        !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)))
        return;
    Guarded(widget, [&]() -> gboolean {
        Control_Clicked((Control_Entry *)data);
        return FALSE;
    });
}

// A field or area that takes the keyboard focus, by a click or by Tab, is the focal face; the
// face that had the focus is shown again (a drawn field loses its caret).
static gboolean On_Focus_In(GtkWidget *widget, GdkEvent *, gpointer data) {
    Control_Entry *c = (Control_Entry *)data;
    if (!Screen_Face()) return FALSE;
    Guarded(widget, [&]() -> gboolean {
        Value *focal = Focal_Face();
        Value old;
        Set_None(&old);
        if (focal && focal->type == TYPE_OBJECT && !Same_Face(focal, &c->face)) old = *focal;
        Set_Focal_Face(&c->face);
        if (old.type == TYPE_OBJECT) Show_Face(&old);
        return FALSE;
    });
    return FALSE;
}

// An area scrolled by the wheel, its scroll bar or its keys: the face's para/scroll follows (the
// text's offset, so negative as the text moves up), and the window's detect gets a scroll-line
// event about the area, whose offset is the direction, so that a scroller beside it can follow.
static void On_Area_Scrolled(GtkAdjustment *adjustment, gpointer data) {
    Control_Entry *c = (Control_Entry *)data;
    if (c->quiet || !c->widget) return;
    Guarded(nullptr, [&]() -> gboolean {
        int y = (int)gtk_adjustment_get_value(adjustment);
        Value face = c->face;
        int old_y = 0;
        if (Value *para = Face_Field_Of(&face, "para", TYPE_OBJECT)) {
            const Value *scroll = Face_Field_Of(para, "scroll", TYPE_PAIR);
            int x = scroll ? (int)Pair_X(scroll) : 0;
            old_y = scroll ? -(int)Pair_Y(scroll) : 0;
            Value v;
            Set_Pair(&v, x, -y);
            Set_Or_Add(para->context, "scroll", &v);
        }
        Window_Entry *entry = c->owner;
        if (!entry->window || y == old_y) return FALSE;
        Value window = entry->face, ev;
        Make_Event(&ev, "scroll-line", 0, y > old_y ? 1 : -1, nullptr, &face, &window, false, false, false);
        Call_Detect(entry, &ev);
        return FALSE;
    });
}

// What is typed into a field or area reaches the face's text at once.
static void On_Text_Changed(gpointer, gpointer data) {
    Control_Entry *c = (Control_Entry *)data;
    if (c->quiet || !c->widget) return;
    Guarded(nullptr, [&]() -> gboolean {
        Store_Control_Text(c);
        return FALSE;
    });
}

// A press on a field's frame or padding, which GTK leaves to the window beneath, focuses the
// field as a press on its text does, with the caret at the nearer end.
static gboolean On_Layout_Press(GtkWidget *, GdkEventButton *event, gpointer data) {
    Window_Entry *entry = (Window_Entry *)data;
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
    Control_Entry *hit = nullptr;
    for (Control_Entry *c = entry->controls; c; c = c->next) {
        if (!c->widget || !gtk_widget_get_visible(c->widget)) continue;
        GtkAllocation a;
        gtk_widget_get_allocation(c->widget, &a);
        if (event->x >= a.x && event->x < a.x + a.width && event->y >= a.y && event->y < a.y + a.height) hit = c;
    }
    if (!hit || (hit->kind != KIND_FIELD && hit->kind != KIND_AREA)) return FALSE;
    GtkAllocation a;
    gtk_widget_get_allocation(hit->widget, &a);
    bool at_end = event->x >= a.x + a.width / 2;
    if (hit->kind == KIND_FIELD) {
        gtk_entry_grab_focus_without_selecting(GTK_ENTRY(hit->inner));
        gtk_editable_set_position(GTK_EDITABLE(hit->inner), at_end ? -1 : 0);
    } else {
        gtk_widget_grab_focus(hit->inner);
    }
    return TRUE;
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
        g_signal_connect(c->inner, "focus-in-event", G_CALLBACK(On_Focus_In), c);
        g_signal_connect(c->inner, "changed", G_CALLBACK(On_Text_Changed), c);
        break;
    case KIND_AREA:
        g_signal_connect(c->inner, "focus-in-event", G_CALLBACK(On_Focus_In), c);
        g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner)), "changed", G_CALLBACK(On_Text_Changed), c);
        g_signal_connect(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(c->inner)), "value-changed",
                         G_CALLBACK(On_Area_Scrolled), c);
        break;
    default:
        break;
    }
}

// --- canvases --------------------------------------------------------------------------------

// The colour of the topmost canvas before c in its window that covers it (a panel a text lies
// on), or null.
static const Value *Colour_Under(Control_Entry *c) {
    GtkAllocation a;
    gtk_widget_get_allocation(c->widget, &a);
    const Value *colour = nullptr;
    for (Control_Entry *under = c->owner->controls; under && under != c; under = under->next) {
        if (!under->widget || under->kind != KIND_CANVAS) continue;
        GtkAllocation u;
        gtk_widget_get_allocation(under->widget, &u);
        if (u.x > a.x || u.y > a.y || u.x + u.width < a.x + a.width || u.y + u.height < a.y + a.height) continue;
        if (const Value *found = Face_Field_Of(&under->face, "color", TYPE_TUPLE)) colour = found;
    }
    return colour;
}

static gboolean On_Canvas_Draw(GtkWidget *widget, cairo_t *cr, gpointer data) {
    Control_Entry *c = (Control_Entry *)data;
    Window_Entry *entry = c->owner;
    Value face = c->face, window = entry->face;
    int left = 0, top = 0;
    if (entry->layout) gtk_widget_translate_coordinates(widget, entry->layout, 0, 0, &left, &top);
    Canvas_Paint paint = {&face, c->kind, true, &window, top, entry->height, nullptr};
    if (!Face_Field_Of(&face, "color", TYPE_TUPLE)) paint.under_colour = Colour_Under(c);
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

// After a press on a canvas: when the focal face is now a face drawn by us (a drawn field, a
// list), the native control that had the keyboard gives it up, so that no typing lands there.
static void Release_Native_Focus(Window_Entry *entry) {
    if (!entry->window) return;
    Value *focal = Focal_Face();
    if (!focal || focal->type != TYPE_OBJECT) return;
    for (Control_Entry *c = entry->controls; c; c = c->next)
        if (c->widget && Same_Face(&c->face, focal) && !Is_Canvas_Kind(c->kind)) return;
    gtk_window_set_focus(GTK_WINDOW(entry->window), nullptr);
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
        if (type[0] == 'd') Release_Native_Focus(entry);
        if (!motion && entry->window) Reposition_Controls(entry);
        Invalidate_Control(c);
        return TRUE;
    });
}

// The wheel over a canvas: a scroll-line event, whose offset is the direction (0x1 down, 0x-1 up,
// 1x0 right, -1x0 left), goes to the window's detect and then, unless detect refuses it, to the
// engage of the face under the pointer.
static gboolean On_Canvas_Scroll(GtkWidget *, GdkEventScroll *event, gpointer data) {
    Control_Entry *c = (Control_Entry *)data;
    Window_Entry *entry = c->owner;
    int dx = 0, dy = 0;
    switch (event->direction) {
    case GDK_SCROLL_UP: dy = -1; break;
    case GDK_SCROLL_DOWN: dy = 1; break;
    case GDK_SCROLL_LEFT: dx = -1; break;
    case GDK_SCROLL_RIGHT: dx = 1; break;
    default: {
        double sx = 0, sy = 0;
        gdk_event_get_scroll_deltas((GdkEvent *)event, &sx, &sy);
        dx = sx > 0 ? 1 : sx < 0 ? -1 : 0;
        dy = sy > 0 ? 1 : sy < 0 ? -1 : 0;
        if (!dx && !dy) return TRUE;
    }
    }
    if (!c->widget || !entry->window) return FALSE;
    return Guarded(c->widget, [&]() -> gboolean {
        bool shift, ctrl, alt;
        Modifiers(event->state, &shift, &ctrl, &alt);
        Sync_Controls(entry);
        Value face = c->face, window = entry->face, ev;
        Make_Event(&ev, "scroll-line", dx, dy, nullptr, &face, &window, shift, ctrl, alt);
        if (Call_Detect(entry, &ev)) return TRUE;
        Call_Engage(&face, "scroll-line", &ev);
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
    gtk_widget_add_events(c->widget, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                         GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK);
    g_signal_connect(c->widget, "scroll-event", G_CALLBACK(On_Canvas_Scroll), c);
    g_signal_connect(c->widget, "draw", G_CALLBACK(On_Canvas_Draw), c);
    g_signal_connect(c->widget, "button-press-event", G_CALLBACK(On_Canvas_Press), c);
    g_signal_connect(c->widget, "button-release-event", G_CALLBACK(On_Canvas_Release), c);
    g_signal_connect(c->widget, "motion-notify-event", G_CALLBACK(On_Canvas_Motion), c);
    g_signal_connect(c->widget, "leave-notify-event", G_CALLBACK(On_Canvas_Leave), c);
}

