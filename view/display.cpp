// Opening the window module, and the View natives that must answer even when no display can
// be opened: show, unview, wait, do-events, alert, local-request-file forward to the module;
// init-view-system and the screen size at start-up need no window system at all.
#include "view/display.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/context.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "text/mold.h"
#include "view/face.h"
#include "view/screen.h"

extern "C" const unsigned char View_Module_Start[];
extern "C" const unsigned char View_Module_End[];

static const View_Host *Host;
static int Host_State;  // 0 not tried, 1 open, -1 no display

static Context *View_Object() {
    Value *sys = Root_Context ? Find_Word(Root_Context, "system") : nullptr;
    if (!sys || sys->type != TYPE_OBJECT) return nullptr;
    Value *view = Find_Word(sys->context, "view");
    return view && view->type == TYPE_OBJECT ? view->context : nullptr;
}

// The module is written to an anonymous memory file and opened from there, so nothing is left
// on disk; a temporary file stands in where memory files are refused.
static void *Open_Module_Image() {
    size_t size = (size_t)(View_Module_End - View_Module_Start);
    int fd = memfd_create("tovra-view-gtk", MFD_CLOEXEC);
    char path[64];
    char temp[] = "/tmp/tovra-view-gtk-XXXXXX";
    bool on_disk = false;
    if (fd < 0) {
        fd = mkstemp(temp);
        on_disk = true;
        if (fd < 0) return nullptr;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, View_Module_Start + done, size - done);
        if (n <= 0) break;
        done += (size_t)n;
    }
    void *lib = nullptr;
    if (done == size) {
        if (on_disk) snprintf(path, sizeof path, "%s", temp);
        else snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!lib) fprintf(stderr, "** View: the window module cannot be loaded: %s\n", dlerror());
    }
    if (on_disk) unlink(temp);
    close(fd);
    return lib;
}

const View_Host *View_Host_If_Open() { return Host_State == 1 ? Host : nullptr; }

const View_Host *View_Host_Ready() {
    if (Host_State) return View_Host_If_Open();
    Host_State = -1;
    const char *x11 = getenv("DISPLAY");
    const char *wayland = getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        fprintf(stderr, "** View: no display (DISPLAY and WAYLAND_DISPLAY are unset), so no window can be opened\n");
        return nullptr;
    }
    void *lib = Open_Module_Image();
    if (!lib) return nullptr;
    auto entry = reinterpret_cast<const View_Host *(*)()>(dlsym(lib, "Tovra_View_Host"));
    const View_Host *host = entry ? entry() : nullptr;
    if (!host || host->version != VIEW_HOST_VERSION || !host->Open_Display()) return nullptr;
    Host = host;
    Host_State = 1;
    int w = 0, h = 0;
    Host->Screen_Size(&w, &h);
    Store_Screen_Size(w, h);
    return Host;
}

void Store_Screen_Size(int width, int height) {
    Context *view = View_Object();
    if (!view) return;
    Value *screen = Find_Word(view, "screen-face");
    if (!screen || screen->type != TYPE_OBJECT) return;
    Value size;
    Set_Pair(&size, width < 320 ? 1024 : width, height < 240 ? 768 : height);
    Set_Or_Add(screen->context, "size", &size);
}

// At start-up the screen size comes from the X server itself, so a script can centre a
// window before the first one opens, without loading GTK. Without X (or with only Wayland, or
// a display on another host) the size is filled in when the display is opened.
void Set_Screen_Size() {
    int width, height;
    if (Ask_X_Screen_Size(&width, &height)) Store_Screen_Size(width, height);
}

void N_init_view_system(Value *out, Value *, int) {
    Set_None(out);
    Value *sys = Root_Context ? Find_Word(Root_Context, "system") : nullptr;
    if (!sys || sys->type != TYPE_OBJECT) return;
    if (!View_Object()) {
        Value view;
        Set_Object(&view, Make_Context(nullptr));
        Set_Or_Add(sys->context, "view", &view);
    }
    Context *view = View_Object();
    Value v;
    if (!Find_Word(view, "screen-gob")) { Set_None(&v); Set_Or_Add(view, "screen-gob", &v); }
    if (!Find_Word(view, "screen-size")) { Set_Pair(&v, 1024, 768); Set_Or_Add(view, "screen-size", &v); }
    if (!Find_Word(view, "screen-offset")) { Set_Pair(&v, 0, 0); Set_Or_Add(view, "screen-offset", &v); }
}

// --- natives that need the window system -----------------------------------------------------

// A face can only be shown on a display; without one the face is returned as it is and no
// window handle is ever made.
void N_show(Value *out, Value *args, int count) {
    const View_Host *host = View_Host_Ready();
    if (host) host->show(out, args, count);
    else *out = args[0];
}

// No window exists before the module is open, so there is nothing to close.
void N_unview(Value *out, Value *args, int count) {
    const View_Host *host = View_Host_If_Open();
    if (host) host->unview(out, args, count);
    else Set_None(out);
}

void N_do_events(Value *out, Value *args, int count) {
    const View_Host *host = View_Host_If_Open();
    if (host) host->do_events(out, args, count);
    else Set_None(out);
}

// Without a display the message goes to standard output, so it is not lost.
void N_alert(Value *out, Value *args, int count) {
    const View_Host *host = View_Host_Ready();
    if (host) {
        host->alert(out, args, count);
        return;
    }
    printf("%s\n", Form_To_Text(&args[0]));
    fflush(stdout);
    Set_None(out);
}

void N_local_request_file(Value *out, Value *args, int count) {
    const View_Host *host = View_Host_Ready();
    if (host) host->local_request_file(out, args, count);
    else Set_Logic(out, false);
}

// The milliseconds wait asks for: -1 until the windows close, 0 one pass, or the time; returns
// false for values that make wait do nothing.
static bool Wait_Milliseconds(const Value *v, int64_t *ms) {
    switch (v->type) {
    case TYPE_BLOCK:
        if (Value_Remaining(v) > 0) return false;
        *ms = -1;
        return true;
    case TYPE_INTEGER:
        if (v->integer <= 0 || v->integer > INT64_MAX / 1000) return false;
        *ms = v->integer * 1000;
        return true;
    case TYPE_DECIMAL:
        if (!(v->decimal > 0) || v->decimal > 9.2e15) return false;
        *ms = (int64_t)(v->decimal * 1000);
        return *ms > 0 || (*ms = 0, true);
    case TYPE_TIME: {
        int64_t total = v->seconds * 1000 + v->nanos / 1000000;
        if (total <= 0) return false;
        *ms = total;
        return true;
    }
    case TYPE_NONE:
    case TYPE_UNSET:
        *ms = 0;
        return true;
    default:
        return false;
    }
}

// Sleeps in short steps so that an interrupt from the console ends the wait.
static void Sleep_Milliseconds(int64_t ms) {
    while (ms > 0 && !Interrupt_Requested) {
        int64_t step = ms < 50 ? ms : 50;
        struct timespec t = {(time_t)(step / 1000), (long)(step % 1000) * 1000000L};
        nanosleep(&t, nullptr);
        ms -= step;
    }
}

void N_wait(Value *out, Value *args, int) {
    Set_None(out);
    int64_t ms;
    if (!Wait_Milliseconds(&args[0], &ms)) return;
    const View_Host *host = View_Host_If_Open();
    if (host) host->Wait_Events(ms);
    else if (ms > 0) Sleep_Milliseconds(ms);
}
