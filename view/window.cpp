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
#include "eval/function.h"
#include "text/mold.h"
#include "view/controls.h"
#include "view/display.h"
#include "view/events.h"
#include "view/pump.h"
#include "view/face.h"
#include "view/glyphs.h"

// The registry, newest window first. Entries live on the collected heap; this module's data is
// one of the collector's roots, so an entry stays alive as long as the process does.
Window_Entry *Registry;
bool View_Active;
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

void Pair_Or(const Value *face, const char *name, int fx, int fy, int *x, int *y) {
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
