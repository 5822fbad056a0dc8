// The native controls of a window: the control kind a face names, the GTK widget made for it,
// and bringing a window's controls in line with its face's pane without making again those whose
// face is still there, so typed text, the caret and the focus stay.
#include <cstring>
#include <strings.h>

#include "core/context.h"
#include "core/memory.h"
#include "core/series.h"
#include "view/controls.h"
#include "view/events.h"
#include "view/face.h"
#include "view/glyphs.h"

// Control entries whose widget still exists: GTK holds them as signal data, so they must stay
// reachable even after a rebuild has dropped them from their window's list.
static Control_Entry *Live_Controls;

// The length of the longest prefix of at most limit bytes that ends between two characters.
static size_t Utf8_Prefix(const char *text, size_t limit) {
    size_t len = strnlen(text, limit);
    while (len > 0 && !g_utf8_validate(text, (gssize)len, nullptr)) len--;
    return len;
}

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

int Control_Kind_Of(const Value *face) {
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
void Client_Size(Window_Entry *entry, int *w, int *h) {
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
void Refresh_Control(Control_Entry *c, int client_w, int client_h) {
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

