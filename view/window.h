// Windows and controls on GTK 3, and the module-side entry points of the other window rooms.
// The window registry and its control entries are records on the collected heap, reachable
// from a root of this module for as long as GTK can hand one back to a signal handler.
#pragma once
#include <gtk/gtk.h>

#include "core/value.h"

struct Window_Entry;

// Control kinds: what a face in a window's pane becomes.
enum Control_Kind {
    KIND_CANVAS = 0, KIND_BUTTON, KIND_FIELD, KIND_AREA, KIND_CHECK, KIND_RADIO, KIND_SLIDER,
    KIND_PROGRESS
};
// Canvases, sliders and progress bars are drawn by us and take the pointer themselves.
inline bool Is_Canvas_Kind(int kind) { return kind == KIND_CANVAS || kind == KIND_SLIDER || kind == KIND_PROGRESS; }

// One native control of a window, made for one face of the window face's pane. The entry
// outlives its widget: widget is null once GTK has destroyed it, and every handler checks
// that before touching it again after a call into the language.
struct Control_Entry {
    int kind;
    Value face;
    GtkWidget *widget;          // what sits in the window's container (null once destroyed)
    GtkWidget *inner;           // the widget that takes input (the text view of an area)
    PangoFontDescription *font;
    Window_Entry *owner;
    bool pressed;               // push button: drawn pressed while the pointer holds it down
    bool quiet;                 // set while the window layer itself changes the control's text or state
    int scroll_target;          // an area: where the script scrolled it, until its text is measured (-1 none)
    int order;                  // the control's place in its window's pane when last built
    Control_Entry *next;        // next control of the window, in pane order
    Control_Entry *live_prev, *live_next;  // the list of entries whose widget still exists
};

// One top-level window per window face; entries are never removed from the registry.
struct Window_Entry {
    Value face;
    GtkWidget *window;          // null when destroyed
    GtkWidget *layout;          // the fixed-position container of the controls
    Control_Entry *controls;
    GtkWidget *radio_group;     // hidden radio that holds the window's radios together
    bool resizing;
    bool popup;                 // a pop-down: it holds the pointer and keys until it closes
    guint timer;                // source id of the window's timer, 0 when none
    int width, height;          // client size last given to the window
    Window_Entry *next;
};

extern Window_Entry *Registry;
extern bool View_Active;

// Whether the trace switch T2_VIEW_DEBUG is set (read once).
bool View_Tracing();
void View_Trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The face's text (Face_Text) made valid UTF-8 for GTK (a Latin-1 text is converted); g_free the result.
char *Face_Text_Utf8(const Value *face);
bool Same_Face(const Value *a, const Value *b);
// The face's field name when it is a pair!, else fx by fy.
void Pair_Or(const Value *face, const char *name, int fx, int fy, int *x, int *y);
Value *Screen_Face();
bool Is_Screen_Face(const Value *face);

void Show_Face(const Value *face);
Window_Entry *Show_One_Window(const Value *face);
void Build_Controls(Window_Entry *entry);
void Sync_Controls(Window_Entry *entry);
// Copies the text of a field or area into its face's text, as a new string.
void Store_Control_Text(Control_Entry *c);
void Reposition_Controls(Window_Entry *entry);
void Destroy_Window(Window_Entry *entry);
Window_Entry *Find_Window_Entry(const Value *face);
Window_Entry *Window_Of_Widget(GtkWidget *window);
bool Any_Window_Live();
// Where a control shows a face's pixels (canvases and push buttons): redraw soon.
void Invalidate_Control(Control_Entry *c);
// Sets screen-face's focal-face (adding the field) and the global word focal-face.
void Set_Focal_Face(const Value *face);
bool Is_Focal_Face(const Value *face);
// The face that has the keyboard focus (screen-face's focal-face, else the global word), or null.
Value *Focal_Face();

// Takes the window's face out of screen-face's pane and shows screen-face, which destroys the
// window; a window whose face is not there is destroyed directly.
void Remove_Window_Face(Window_Entry *entry);

// Dialogs (view/dialogs.cpp).
void Alert_Native(Value *out, Value *args, int count);
void Local_Request_File_Native(Value *out, Value *args, int count);
