// Windows and controls on GTK 3: the window registry, top-level windows for the faces of the
// screen-face's pane, the native controls inside them, focus, and the module's table of entry
// points. This room and its neighbours in the window module are the only code that includes GTK.
#include "view/window.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/context.h"
#include "core/memory.h"
#include "core/series.h"
#include "host/natives.h"
#include "text/mold.h"
#include "view/display.h"
#include "view/events.h"
#include "view/pump.h"
#include "view/face.h"
#include "view/glyphs.h"

// The registry, newest window first. Entries live on the collected heap; this module's data is
// one of the collector's roots, so an entry stays alive as long as the process does.
Window_Entry *Registry;
bool View_Active;
// Control entries whose widget still exists: GTK holds them as signal data, so they must stay
// reachable even after a rebuild has dropped them from their window's list.
static Control_Entry *Live_Controls;
static bool Display_Open;

// --- small helpers --------------------------------------------------------------------------

bool View_Tracing() {
    static int on = -1;
    if (on < 0) on = getenv("T2_VIEW_DEBUG") != nullptr;
    return on;
}

void View_Trace(const char *format, ...) {
    if (!View_Tracing()) return;
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fflush(stderr);
}

static char *Utf8_Of(const char *text) {
    if (g_utf8_validate(text, -1, nullptr)) return g_strdup(text);
    char *converted = g_convert(text, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
    return converted ? converted : g_strdup("");
}

char *Face_Text_Utf8(const Value *face) { return Utf8_Of(Face_Text(face)); }

// The length of the longest prefix of at most limit bytes that ends between two characters.
static size_t Utf8_Prefix(const char *text, size_t limit) {
    size_t len = strnlen(text, limit);
    while (len > 0 && !g_utf8_validate(text, (gssize)len, nullptr)) len--;
    return len;
}

bool Same_Face(const Value *a, const Value *b) {
    return a && b && a->type == TYPE_OBJECT && b->type == TYPE_OBJECT && a->context == b->context;
}

Value *Screen_Face() {
    Value *sys = Root_Context ? Find_Word(Root_Context, "system") : nullptr;
    Value *view = sys ? Face_Field_Of(sys, "view", TYPE_OBJECT) : nullptr;
    return view ? Face_Field_Of(view, "screen-face", TYPE_OBJECT) : nullptr;
}

bool Is_Screen_Face(const Value *face) { return Same_Face(face, Screen_Face()); }

// The position of the face in the screen-face's pane block, or -1.
static int Screen_Pane_Position(const Value *face) {
    Value *screen = Screen_Face();
    Value *pane = screen ? Face_Field_Of(screen, "pane", TYPE_BLOCK) : nullptr;
    if (!pane) return -1;
    for (int32_t i = 0; i < pane->series->length; i++)
        if (Same_Face(Cell_At(pane->series, i), face)) return i;
    return -1;
}

Value *Focal_Face() {
    Value *screen = Screen_Face();
    Value *field = screen ? Face_Field_Of(screen, "focal-face", TYPE_OBJECT) : nullptr;
    if (field) return field;
    return Root_Context ? Find_Word(Root_Context, "focal-face") : nullptr;
}

bool Is_Focal_Face(const Value *face) { return Same_Face(Focal_Face(), face); }

void Set_Focal_Face(const Value *face) {
    Value *screen = Screen_Face();
    if (!screen) return;
    Set_Or_Add(screen->context, "focal-face", face);
    if (Root_Context) Set_Or_Add(Root_Context, "focal-face", face);
    Value *sys = Root_Context ? Find_Word(Root_Context, "system") : nullptr;
    Value *view = sys ? Face_Field_Of(sys, "view", TYPE_OBJECT) : nullptr;
    if (view && Face_Field(view, "focal-face")) Set_Or_Add(view->context, "focal-face", face);
}

static void Pair_Or(const Value *face, const char *name, int fx, int fy, int *x, int *y) {
    const Value *v = Face_Field_Of(face, name, TYPE_PAIR);
    *x = v ? (int)Pair_X(v) : fx;
    *y = v ? (int)Pair_Y(v) : fy;
}

// --- the registry -----------------------------------------------------------------------------

Window_Entry *Find_Window_Entry(const Value *face) {
    for (Window_Entry *e = Registry; e; e = e->next)
        if (Same_Face(&e->face, face)) return e;
    return nullptr;
}

Window_Entry *Window_Of_Widget(GtkWidget *window) {
    for (Window_Entry *e = Registry; e; e = e->next)
        if (e->window && e->window == window) return e;
    return nullptr;
}

bool Any_Window_Live() {
    for (Window_Entry *e = Registry; e; e = e->next)
        if (e->window) return true;
    return false;
}

void Remove_Window_Face(Window_Entry *entry) {
    Value face = entry->face;
    Value *screen = Screen_Face();
    Value *pane = screen ? Face_Field_Of(screen, "pane", TYPE_BLOCK) : nullptr;
    int32_t at = -1;
    if (pane)
        for (int32_t i = 0; i < pane->series->length && at < 0; i++)
            if (Same_Face(Cell_At(pane->series, i), &face)) at = i;
    if (at < 0) {
        Destroy_Window(entry);
        return;
    }
    Remove_Span(pane->series, at, 1);
    Value screen_face = *screen;
    Show_Face(&screen_face);
}

void Destroy_Window(Window_Entry *entry) {
    if (!entry->window) return;
    if (entry->popup) {
        gtk_grab_remove(entry->window);
        gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
    }
    gtk_widget_destroy(entry->window);
    // the request goes to the display now, so the window is gone even when the script goes
    // on computing without handling events
    gdk_display_flush(gdk_display_get_default());
}

// GTK has destroyed the window (by any path): the entry stays, without a window.
static void On_Window_Destroyed(GtkWidget *, gpointer data) {
    Window_Entry *entry = (Window_Entry *)data;
    Set_Window_Timer(entry, 0);
    if (entry->radio_group) {
        gtk_widget_destroy(entry->radio_group);
        g_object_unref(entry->radio_group);
        entry->radio_group = nullptr;
    }
    entry->window = nullptr;
    entry->layout = nullptr;
    if (!Any_Window_Live()) View_Active = false;
}

// --- controls ---------------------------------------------------------------------------------

static void Unlink_Live(Control_Entry *c) {
    if (c->live_prev) c->live_prev->live_next = c->live_next;
    else if (Live_Controls == c) Live_Controls = c->live_next;
    if (c->live_next) c->live_next->live_prev = c->live_prev;
    c->live_prev = c->live_next = nullptr;
}

static void On_Control_Destroyed(GtkWidget *, gpointer data) {
    Control_Entry *c = (Control_Entry *)data;
    Forget_Tracked_Canvas(c);
    c->widget = nullptr;
    c->inner = nullptr;
    if (c->font) pango_font_description_free(c->font);
    c->font = nullptr;
    Unlink_Live(c);
}

void Invalidate_Control(Control_Entry *c) {
    if (c->widget) gtk_widget_queue_draw(c->widget);
}

// The kinds a face may name. The layout dialect gives each face a kind facet; a face made by
// hand may name one by its style instead (style: 'button); any other face is a canvas.
static const struct {
    const char *name;
    int kind;
} Kind_Names[] = {
    {"canvas", KIND_CANVAS}, {"button", KIND_BUTTON}, {"field", KIND_FIELD}, {"password", KIND_FIELD},
    {"area", KIND_AREA},     {"check", KIND_CHECK},   {"radio", KIND_RADIO}, {"slider", KIND_SLIDER},
    {"progress", KIND_PROGRESS},
};

static const char *Kind_Name_Of(const Value *face) {
    const Value *kind = Face_Field_Of(face, "kind", TYPE_WORD);
    if (!kind) kind = Face_Field_Of(face, "style", TYPE_WORD);
    return kind ? Word_Name(kind) : "";
}

static int Control_Kind_Of(const Value *face) {
    const char *name = Kind_Name_Of(face);
    int kind = KIND_CANVAS;
    for (const auto &row : Kind_Names)
        if (strcasecmp(name, row.name) == 0) kind = row.kind;
    if (kind == KIND_FIELD || kind == KIND_AREA) {
        // an edit face with an effect, or a feel of its own, is drawn by us like any canvas
        const Value *effect = Face_Field(face, "effect");
        if (effect && effect->type != TYPE_NONE && effect->type != TYPE_UNSET) return KIND_CANVAS;
        const Value *feel = Face_Field_Of(face, "feel", TYPE_OBJECT);
        Value *ctx_text = Root_Context ? Find_Word(Root_Context, "ctx-text") : nullptr;
        Value *edit = ctx_text ? Face_Field_Of(ctx_text, "edit", TYPE_OBJECT) : nullptr;
        if (feel && edit && feel->context != edit->context) return KIND_CANVAS;
    }
    return kind;
}

// Writes parent-face into the faces below a window: the window's own children at depth 0,
// down to depth 8; a pane that is a single object is not descended.
static void Set_Parent_Faces(const Value *face, const Value *parent, int depth) {
    if (depth >= 9 || face->type != TYPE_OBJECT) return;
    Set_Or_Add(face->context, "parent-face", parent);
    const Value *pane = Face_Field_Of(face, "pane", TYPE_BLOCK);
    if (!pane) return;
    Value self = *face, block = *pane;
    for (int32_t i = Value_Index_Clamped(&block); i < block.series->length; i++) {
        Value child = *Cell_At(block.series, i);
        if (child.type == TYPE_OBJECT) Set_Parent_Faces(&child, &self, depth + 1);
    }
}

// The control's font from the face's font object; labels and entries also take its underline.
// A control whose font is unchanged is left alone.
static void Apply_Font(Control_Entry *c) {
    PangoFontDescription *font = Face_Font_Description(&c->face);
    if (c->font && pango_font_description_equal(c->font, font)) {
        pango_font_description_free(font);
        return;
    }
    if (c->font) pango_font_description_free(c->font);
    c->font = font;
    GtkWidget *target = c->inner;
    if (c->kind == KIND_CHECK || c->kind == KIND_RADIO) target = gtk_bin_get_child(GTK_BIN(c->inner));
    if (!target) return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_override_font(target, c->font);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!GTK_IS_LABEL(target) && !GTK_IS_ENTRY(target)) return;
    PangoAttrList *attrs = Face_Font_Attributes(&c->face);
    if (GTK_IS_LABEL(target)) gtk_label_set_attributes(GTK_LABEL(target), attrs);
    else gtk_entry_set_attributes(GTK_ENTRY(target), attrs);
    pango_attr_list_unref(attrs);
}

// The text a field or area holds now (g_free it).
static char *Control_Text(Control_Entry *c) {
    if (c->kind == KIND_FIELD) return g_strdup(gtk_entry_get_text(GTK_ENTRY(c->inner)));
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    return gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
}

void Store_Control_Text(Control_Entry *c) {
    if (!c->widget || (c->kind != KIND_FIELD && c->kind != KIND_AREA)) return;
    char *text = Control_Text(c);
    Value v;
    Set_String_Len(&v, text, strlen(text));
    g_free(text);
    Set_Or_Add(c->face.context, "text", &v);
}

// A field or area takes the face's text when it differs from what it holds: what the user typed
// is already in the face, so only a text the script gave is written, and the caret stays put
// otherwise. Check boxes and radios take their caption.
static void Set_Control_Text(Control_Entry *c) {
    char *text = Face_Text_Utf8(&c->face);
    c->quiet = true;
    switch (c->kind) {
    case KIND_FIELD:
    case KIND_AREA: {
        char *now = Control_Text(c);
        if (strcmp(now, text) != 0) {
            if (c->kind == KIND_FIELD) gtk_entry_set_text(GTK_ENTRY(c->inner), text);
            else gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner)), text, -1);
        }
        g_free(now);
        break;
    }
    case KIND_CHECK:
    case KIND_RADIO: {
        const char *now = gtk_button_get_label(GTK_BUTTON(c->inner));
        if (!now || strcmp(now, text) != 0) gtk_button_set_label(GTK_BUTTON(c->inner), text);
        break;
    }
    default: break;
    }
    c->quiet = false;
    g_free(text);
}

// A check box or radio is on when the face's data is true, or else its state.
static void Set_Toggle_State(Control_Entry *c) {
    if (c->kind != KIND_CHECK && c->kind != KIND_RADIO) return;
    const Value *data = Face_Field(&c->face, "data");
    const Value *state = Face_Field(&c->face, "state");
    bool on = (data && Value_Is_True(data)) || (state && Value_Is_True(state));
    GtkToggleButton *toggle = GTK_TOGGLE_BUTTON(c->inner);
    if (gtk_toggle_button_get_active(toggle) == on) return;
    c->quiet = true;
    if (on || c->kind == KIND_CHECK) gtk_toggle_button_set_active(toggle, on);
    else if (c->owner->radio_group) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->owner->radio_group), TRUE);
    c->quiet = false;
}

static GtkWidget *Make_Control_Widget(Control_Entry *c) {
    char *caption = Face_Text_Utf8(&c->face);
    GtkWidget *w = nullptr;
    switch (c->kind) {
    case KIND_BUTTON:
        w = c->inner = gtk_button_new();
        break;
    case KIND_FIELD:
        w = c->inner = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(w), 1);
        gtk_entry_set_text(GTK_ENTRY(w), caption);
        // a password field shows a mask for each typed character
        if (strcasecmp(Kind_Name_Of(&c->face), "password") == 0) gtk_entry_set_visibility(GTK_ENTRY(w), FALSE);
        break;
    case KIND_AREA:
        c->inner = gtk_text_view_new();
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(c->inner), GTK_WRAP_WORD_CHAR);
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner)), caption, -1);
        w = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(w), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(w), c->inner);
        break;
    case KIND_CHECK:
        w = c->inner = gtk_check_button_new_with_label(caption);
        break;
    case KIND_RADIO: {
        // the window's radios share one group; a hidden member stands for "none chosen"
        Window_Entry *entry = c->owner;
        if (!entry->radio_group) entry->radio_group = GTK_WIDGET(g_object_ref_sink(gtk_radio_button_new(nullptr)));
        w = c->inner = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(entry->radio_group), caption);
        break;
    }
    default:
        w = c->inner = gtk_drawing_area_new();
        break;
    }
    g_free(caption);
    gtk_style_context_add_class(gtk_widget_get_style_context(w), "tovra");
    if (c->inner != w) gtk_style_context_add_class(gtk_widget_get_style_context(c->inner), "tovra");
    return w;
}

static void Control_Geometry(const Value *face, int *x, int *y, int *w, int *h) {
    Pair_Or(face, "offset", 0, 0, x, y);
    Pair_Or(face, "size", 100, 24, w, h);
    if (*w < 2) *w = 2;
    if (*h < 2) *h = 2;
}

// The client size controls are cut to when built: the face's size, or the window's own once
// it has one.
static void Client_Size(Window_Entry *entry, int *w, int *h) {
    Pair_Or(&entry->face, "size", 400, 300, w, h);
    if (entry->width >= 11) *w = entry->width;
    if (entry->height >= 11) *h = entry->height;
}

static void Place_Control(Control_Entry *c, int client_w, int client_h, bool put) {
    int x, y, w, h;
    Control_Geometry(&c->face, &x, &y, &w, &h);
    if (w > client_w) w = client_w;
    if (h > client_h) h = client_h;
    gtk_widget_set_size_request(c->widget, w, h);
    GtkLayout *layout = GTK_LAYOUT(c->owner->layout);
    if (put) {
        gtk_layout_put(layout, c->widget, x, y);
        return;
    }
    // a control left where it is is not moved: a move lays the window out again
    int at_x = 0, at_y = 0;
    gtk_container_child_get(GTK_CONTAINER(layout), c->widget, "x", &at_x, "y", &at_y, nullptr);
    if (at_x != x || at_y != y) gtk_layout_move(layout, c->widget, x, y);
}

// An area shows its text from the face's para/scroll (the text's offset, so the negative of how
// far it is scrolled down), once GTK knows how tall the text is.
static void Set_Area_Scroll(Control_Entry *c) {
    const Value *para = Face_Field_Of(&c->face, "para", TYPE_OBJECT);
    const Value *scroll = para ? Face_Field_Of(para, "scroll", TYPE_PAIR) : nullptr;
    if (!scroll) return;
    GtkAdjustment *adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(c->inner));
    int y = -(int)Pair_Y(scroll);
    if ((int)gtk_adjustment_get_value(adjustment) == y) return;
    c->quiet = true;
    gtk_adjustment_set_value(adjustment, y);
    c->quiet = false;
    // a text just given is measured later; the place is taken again as the text grows
    c->scroll_target = (int)gtk_adjustment_get_value(adjustment) == y ? -1 : y;
}

static void On_Area_Measured(GtkAdjustment *adjustment, gpointer data) {
    Control_Entry *c = (Control_Entry *)data;
    if (c->scroll_target < 0) return;
    c->quiet = true;
    gtk_adjustment_set_value(adjustment, c->scroll_target);
    c->quiet = false;
    if ((int)gtk_adjustment_get_value(adjustment) == c->scroll_target) c->scroll_target = -1;
}

// Makes the control of a face and puts it into the window.
static Control_Entry *Make_Control(Window_Entry *entry, const Value *face, int kind, int client_w, int client_h) {
    Control_Entry *c = Mem_New<Control_Entry>();
    c->kind = kind;
    c->face = *face;
    c->owner = entry;
    Face_Field(face, "flags");
    GtkWidget *widget = Make_Control_Widget(c);
    Apply_Font(c);
    Set_Toggle_State(c);
    c->widget = widget;
    c->live_next = Live_Controls;
    if (Live_Controls) Live_Controls->live_prev = c;
    Live_Controls = c;
    g_signal_connect(widget, "destroy", G_CALLBACK(On_Control_Destroyed), c);
    if (Is_Canvas_Kind(c->kind)) Connect_Canvas_Events(c);
    else Connect_Control_Events(c);
    c->scroll_target = -1;
    if (c->kind == KIND_AREA) {
        g_signal_connect(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(c->inner)), "changed",
                         G_CALLBACK(On_Area_Measured), c);
        Set_Area_Scroll(c);
    }
    Place_Control(c, client_w, client_h, true);
    gtk_widget_show_all(widget);
    // every pointer movement over a canvas is an event of its own, as the feels expect
    if (Is_Canvas_Kind(c->kind))
        if (GdkWindow *canvas_window = gtk_widget_get_window(widget))
            gdk_window_set_event_compression(canvas_window, FALSE);
    return c;
}

// Brings a control up to date with its face: place, size, font, text and state.
static void Refresh_Control(Control_Entry *c, int client_w, int client_h) {
    Place_Control(c, client_w, client_h, false);
    if (!Is_Canvas_Kind(c->kind)) Apply_Font(c);
    if (c->kind >= KIND_FIELD && c->kind <= KIND_RADIO) Set_Control_Text(c);
    Set_Toggle_State(c);
    if (c->kind == KIND_AREA) Set_Area_Scroll(c);
    gtk_widget_queue_draw(c->widget);
}

// Takes a control out of the window's container and puts it back on top of the others; it keeps
// its text, and the keyboard focus when it had it.
static void Restack_Control(Control_Entry *c, int client_w, int client_h) {
    GtkWidget *widget = c->widget;
    bool focused = c->inner && gtk_widget_has_focus(c->inner);
    g_object_ref(widget);
    gtk_container_remove(GTK_CONTAINER(c->owner->layout), widget);
    Place_Control(c, client_w, client_h, true);
    g_object_unref(widget);
    if (!focused) return;
    if (GTK_IS_ENTRY(c->inner)) gtk_entry_grab_focus_without_selecting(GTK_ENTRY(c->inner));
    else gtk_widget_grab_focus(c->inner);
}

static void Destroy_Controls(Control_Entry *list) {
    for (Control_Entry *c = list; c; c = c->next)
        if (c->widget) gtk_widget_destroy(c->widget);
}

// Takes the control of the face out of the list, when it has a live widget of that kind; the
// old list is mostly in pane order, so its head is tried first.
static Control_Entry *Take_Control(Control_Entry **list, const Value *face, int kind) {
    for (Control_Entry **at = list; *at; at = &(*at)->next) {
        Control_Entry *c = *at;
        if (!Same_Face(&c->face, face)) continue;
        if (!c->widget || c->kind != kind) return nullptr;
        *at = c->next;
        c->next = nullptr;
        return c;
    }
    return nullptr;
}

// Brings the window's controls in line with its face's pane. A face that already has its control
// keeps it, with what was typed into it, its caret and its focus: only its place, size and the
// values the script changed are written. Faces new to the pane get a control; controls whose face
// has left are destroyed. Controls stack in pane order.
void Build_Controls(Window_Entry *entry) {
    if (entry->window) {
        char *title = Face_Text_Utf8(&entry->face);
        char buffer[512];
        snprintf(buffer, sizeof buffer, *title ? "TOVRA - %s" : "TOVRA", title);
        buffer[Utf8_Prefix(buffer, strlen(buffer))] = 0;
        if (strcmp(buffer, gtk_window_get_title(GTK_WINDOW(entry->window)) ?: "") != 0)
            gtk_window_set_title(GTK_WINDOW(entry->window), buffer);
        g_free(title);
    }
    Control_Entry *old = entry->controls;
    entry->controls = nullptr;
    const Value *pane_field = entry->window ? Face_Field_Of(&entry->face, "pane", TYPE_BLOCK) : nullptr;
    if (!pane_field) {
        Destroy_Controls(old);
        if (entry->window) gtk_widget_queue_draw(entry->window);
        return;
    }
    int client_w, client_h;
    Client_Size(entry, &client_w, &client_h);
    Value pane = *pane_field, window_face = entry->face;
    Control_Entry **tail = &entry->controls;
    // once a control is made, or one is met out of its old order, the controls after it are
    // stacked again so that the pane's order holds on screen
    bool restack = false;
    int last_order = -1, order = 0;
    for (int32_t i = Value_Index_Clamped(&pane); i < pane.series->length; i++) {
        Value child = *Cell_At(pane.series, i);
        if (child.type != TYPE_OBJECT) continue;
        Set_Parent_Faces(&child, &window_face, 0);
        int kind = Control_Kind_Of(&child);
        Control_Entry *c = Take_Control(&old, &child, kind);
        if (c) {
            c->face = child;
            if (c->order < last_order) restack = true;
            last_order = c->order;
            if (restack) Restack_Control(c, client_w, client_h);
            Refresh_Control(c, client_w, client_h);
        } else {
            c = Make_Control(entry, &child, kind, client_w, client_h);
            restack = true;
        }
        c->order = order++;
        *tail = c;
        tail = &c->next;
    }
    Destroy_Controls(old);
    gtk_widget_queue_draw(entry->window);
}

void Sync_Controls(Window_Entry *entry) {
    for (Control_Entry *c = entry->controls; c; c = c->next) {
        if (!c->widget) continue;
        if (c->kind == KIND_FIELD || c->kind == KIND_AREA) {
            Store_Control_Text(c);
        } else if (c->kind == KIND_CHECK || c->kind == KIND_RADIO) {
            Value v;
            Set_Logic(&v, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->inner)));
            Set_Or_Add(c->face.context, "data", &v);
        }
    }
}

void Reposition_Controls(Window_Entry *entry) {
    for (Control_Entry *c = entry->controls; c; c = c->next) {
        if (!c->widget || !entry->layout) continue;
        int x, y, w, h;
        Control_Geometry(&c->face, &x, &y, &w, &h);
        const Value *text = Face_Field_Of(&c->face, "text", TYPE_STRING);
        View_Trace("[repos] %s %d,%d %dx%d\n", text ? Text_At(text->series, Value_Index_Clamped(text)) : "?", x, y, w, h);
        gtk_layout_move(GTK_LAYOUT(entry->layout), c->widget, x, y);
        gtk_widget_set_size_request(c->widget, w, h);
        gtk_widget_queue_draw(c->widget);
    }
    if (entry->window) gtk_widget_queue_draw(entry->window);
}

// --- top-level windows ------------------------------------------------------------------------

static gboolean Activate_Window(gpointer data) {
    Window_Entry *entry = (Window_Entry *)data;
    if (entry->window) {
        gtk_window_present(GTK_WINDOW(entry->window));
        GtkWidget *active = gtk_window_is_active(GTK_WINDOW(entry->window)) ? entry->window : nullptr;
        View_Trace("[activate] hwnd=%p fg=%p act=%p\n", (void *)entry->window, (void *)active, (void *)active);
    }
    return G_SOURCE_REMOVE;
}

// The face a pop-down drops from: a window face whose options block holds the word popup and,
// after it, that face; null for any other window.
static const Value *Popup_Owner(const Value *face, bool *popup) {
    *popup = false;
    const Value *options = Face_Field_Of(face, "options", TYPE_BLOCK);
    if (!options) return nullptr;
    for (int32_t i = Value_Index_Clamped(options); i < options->series->length; i++) {
        const Value *v = Cell_At(options->series, i);
        if (!Is_Word_Named(v, "popup")) continue;
        *popup = true;
        return i + 1 < options->series->length && Cell_At(options->series, i + 1)->type == TYPE_OBJECT
                   ? Cell_At(options->series, i + 1) : nullptr;
    }
    return nullptr;
}

static Control_Entry *Find_Control(const Value *face) {
    for (Window_Entry *e = Registry; e; e = e->next)
        for (Control_Entry *c = e->controls; c; c = c->next)
            if (c->widget && Same_Face(&c->face, face)) return c;
    return nullptr;
}

// A pop-down opens right under the control it drops from, on its window, and takes the pointer
// and the keyboard once it is on screen.
static void Place_Popup(GtkWidget *window, const Value *owner_face, int *x, int *y) {
    Control_Entry *owner = owner_face ? Find_Control(owner_face) : nullptr;
    if (!owner || !gtk_widget_get_realized(owner->widget)) return;
    GtkWidget *top = gtk_widget_get_toplevel(owner->widget);
    if (!GTK_IS_WINDOW(top) || !gtk_widget_get_window(top)) return;
    int ox, oy, cx = 0, cy = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    gtk_widget_translate_coordinates(owner->widget, top, 0, 0, &cx, &cy);
    *x = ox + cx;
    *y = oy + cy + gtk_widget_get_allocated_height(owner->widget);
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(top));
}

static gboolean On_Popup_Mapped(GtkWidget *window, GdkEvent *, gpointer) {
    GdkWindow *w = gtk_widget_get_window(window);
    GdkSeat *seat = gdk_display_get_default_seat(gdk_window_get_display(w));
    gdk_seat_grab(seat, w, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, nullptr, nullptr);
    gtk_grab_add(window);
    return FALSE;
}

static void Create_Window(Window_Entry *entry, int width, int height) {
    int x, y;
    Pair_Or(&entry->face, "offset", 60, 60, &x, &y);
    const Value *owner = Popup_Owner(&entry->face, &entry->popup);
    GtkWidget *window = gtk_window_new(entry->popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    if (entry->popup) {
        gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DROPDOWN_MENU);
        Place_Popup(window, owner, &x, &y);
        g_signal_connect(window, "map-event", G_CALLBACK(On_Popup_Mapped), nullptr);
    }
    entry->window = window;
    entry->layout = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(window), entry->layout);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_move(GTK_WINDOW(window), x, y);
    entry->width = width;
    entry->height = height;
    g_signal_connect(window, "destroy", G_CALLBACK(On_Window_Destroyed), entry);
    Connect_Window_Events(entry);
    gtk_widget_realize(window);
    gtk_widget_show_all(window);
    View_Active = true;
    gtk_window_present(GTK_WINDOW(window));
    g_idle_add(Activate_Window, entry);
}

Window_Entry *Show_One_Window(const Value *face) {
    Window_Entry *entry = Find_Window_Entry(face);
    int width = 400, height = 300;
    if (const Value *size = Face_Field_Of(face, "size", TYPE_PAIR)) {
        width = Pair_X(size) < 20 ? 20 : Pair_X(size) > 30000 ? 30000 : (int)Pair_X(size);
        height = Pair_Y(size) < 20 ? 20 : Pair_Y(size) > 30000 ? 30000 : (int)Pair_Y(size);
    }
    if (!entry) {
        entry = Mem_New<Window_Entry>();
        entry->face = *face;
        entry->next = Registry;
        Registry = entry;
    }
    const Value *text = Face_Field_Of(face, "text", TYPE_STRING);
    View_Trace("[view] Show_One_Window text=%s size=%dx%d hwnd=%p\n",
               text ? Text_At(text->series, Value_Index_Clamped(text)) : "(none)", width, height,
               (void *)entry->window);
    if (!entry->window) Create_Window(entry, width, height);
    if (entry->width != width || entry->height != height) {
        gtk_window_resize(GTK_WINDOW(entry->window), width, height);
        entry->width = width;
        entry->height = height;
    }
    if (const Value *pane = Face_Field_Of(face, "pane", TYPE_BLOCK)) {
        Value block = *pane;
        for (int32_t i = Value_Index_Clamped(&block); i < block.series->length; i++) {
            Value child = *Cell_At(block.series, i);
            if (child.type == TYPE_OBJECT) Call_Redraw(&child);
        }
    }
    Build_Controls(entry);
    int ms = Tree_Rate(face, 0);
    View_Trace("[rate] ms=%d\n", ms);
    if (entry->window) Set_Window_Timer(entry, ms);
    return entry;
}

// A face below a window: its control is refreshed, or made again when it has none.
static void Show_Child_Face(const Value *face) {
    View_Trace("[show] child face\n");
    Control_Entry *found = nullptr;
    for (Window_Entry *e = Registry; e && !found; e = e->next)
        for (Control_Entry *c = e->controls; c; c = c->next)
            if (Same_Face(&c->face, face)) {
                found = c;
                break;
            }
    Value *focal = Focal_Face();
    const Value *focal_style = focal ? Face_Field_Of(focal, "style", TYPE_WORD) : nullptr;
    bool is_focal = Is_Focal_Face(face);
    View_Trace("[show] entry=%p owner=%p hwnd=%p kind=%d focal-style=%s match=%d\n", (void *)found,
               found ? (void *)found->owner : nullptr, found ? (void *)found->widget : nullptr,
               found ? found->kind : -1, focal_style ? Word_Name(focal_style) : "?", is_focal);
    if (!found) return;
    Call_Redraw(face);
    if (!found->widget || Control_Kind_Of(face) != found->kind) {
        Build_Controls(found->owner);
        return;
    }
    int client_w, client_h;
    Client_Size(found->owner, &client_w, &client_h);
    Refresh_Control(found, client_w, client_h);
    if (is_focal && (found->kind == KIND_FIELD || found->kind == KIND_AREA)) {
        GtkWidget *top = gtk_widget_get_toplevel(found->widget);
        if (GTK_IS_WINDOW(top)) gtk_window_present(GTK_WINDOW(top));
        // a field Tab moves to has its text selected, as in any GTK window; otherwise the caret
        // stays where it was, as it does when a window comes back to the front
        if (Tab_Pressed && !gtk_widget_has_focus(found->inner)) gtk_widget_grab_focus(found->inner);
        else if (GTK_IS_ENTRY(found->inner)) gtk_entry_grab_focus_without_selecting(GTK_ENTRY(found->inner));
        else gtk_widget_grab_focus(found->inner);
        GtkWidget *focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
        GtkWidget *active = GTK_IS_WINDOW(top) && gtk_window_is_active(GTK_WINDOW(top)) ? top : nullptr;
        View_Trace("[focus] hwnd=%p top=%p focus=%p active=%p\n", (void *)found->inner, (void *)top,
                   (void *)focus, (void *)active);
    }
}

void Show_Face(const Value *value) {
    if (value->type == TYPE_BLOCK) {
        Value block = *value;
        for (int32_t i = Value_Index_Clamped(&block); i < block.series->length; i++) {
            Value item = *Cell_At(block.series, i);
            Show_Face(&item);
        }
        return;
    }
    if (value->type != TYPE_OBJECT) return;
    Value face = *value;
    if (Is_Screen_Face(&face)) {
        for (Window_Entry *e = Registry; e; e = e->next) {
            if (Screen_Pane_Position(&e->face) >= 0 || !e->window) continue;
            View_Trace("[view] destroy stale window\n");
            Destroy_Window(e);
        }
        if (!Any_Window_Live()) View_Active = false;
        const Value *pane_field = Face_Field_Of(&face, "pane", TYPE_BLOCK);
        if (!pane_field) return;
        Value pane = *pane_field;
        for (int32_t i = Value_Index_Clamped(&pane); i < pane.series->length; i++) {
            Value item = *Cell_At(pane.series, i);
            if (item.type == TYPE_OBJECT) Show_One_Window(&item);
        }
        return;
    }
    if (Screen_Pane_Position(&face) >= 0) Show_One_Window(&face);
    else Show_Child_Face(&face);
}

// --- natives and the module's table -----------------------------------------------------------

static void Show_Native(Value *out, Value *args, int) {
    *out = args[0];
    Value face = args[0];
    Show_Face(&face);
    Raise_Pending();
}

static void Unview_Native(Value *out, Value *, int) {
    Set_None(out);
    for (Window_Entry *e = Registry; e; e = e->next) Destroy_Window(e);
    View_Active = false;
}

// Controls are sized exactly as their faces ask, so the theme's minimum sizes and paddings
// are taken down for them.
static void Install_Control_Style() {
    static const char css[] =
        ".tovra { min-height: 0; min-width: 0; }\n"
        "button.tovra { padding: 0; border-width: 0; }\n"
        // a field's text sits where a label's beside it does, two pixels below the top of
        // the text's line box
        "entry.tovra { padding: 0 3px 6px 3px; }\n"
        "checkbutton.tovra, radiobutton.tovra { padding: 0; }\n";
    GtkCssProvider *provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

static bool Open_Display() {
    if (Display_Open) return true;
    // The windows draw with cairo alone; without this GDK loads the OpenGL drivers (some 50 MB
    // resident) to look at their visuals. The switch is read while GTK starts, and taken away
    // again so that programs the script starts do not inherit it.
    bool gl_switch = !getenv("GDK_GL") && setenv("GDK_GL", "disable", 0) == 0;
    // Without a D-Bus session the settings store cannot save what a file dialog remembers, and
    // says so on the terminal at every change: the settings are kept in memory instead. The
    // store is chosen once, so the switch can go again at once.
    const char *bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    const char *backend = getenv("GSETTINGS_BACKEND");
    bool settings_switch = (!bus || !*bus) && (!backend || !*backend) && setenv("GSETTINGS_BACKEND", "memory", 1) == 0;
    bool ok = gtk_init_check(nullptr, nullptr);
    if (settings_switch) {
        g_object_unref(g_settings_backend_get_default());
        unsetenv("GSETTINGS_BACKEND");
    }
    if (gl_switch) unsetenv("GDK_GL");
    if (!ok) {
        const char *name = getenv("DISPLAY");
        fprintf(stderr, "** View: cannot open the display %s, so no window can be opened\n", name ? name : "");
        return false;
    }
    Install_Control_Style();
    Display_Open = true;
    Install_Glyphs();
    return true;
}

static void Screen_Size(int *width, int *height) {
    GdkScreen *screen = gdk_screen_get_default();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    *width = screen ? gdk_screen_get_width(screen) : 0;
    *height = screen ? gdk_screen_get_height(screen) : 0;
    G_GNUC_END_IGNORE_DEPRECATIONS
}

extern "C" __attribute__((visibility("default"))) const View_Host *Tovra_View_Host() {
    static const View_Host host = {
        VIEW_HOST_VERSION, Open_Display, Screen_Size, Show_Native, Unview_Native, Do_Events_Native,
        Alert_Native, Local_Request_File_Native, Wait_Events,
    };
    return &host;
}
