// libedit, opened when the console first needs it. Loading it and the libraries it pulls in
// (terminfo, libbsd, libmd) cost every start a few milliseconds, though only the console on a
// terminal uses it; so the executable is not linked against it, and these routines, under
// libedit's own names, open it at the first call and pass each call on. When it cannot be
// opened, el_init and history_init give null and the console reads plain lines.
#include <dlfcn.h>
#include <histedit.h>

#include <cstdarg>

namespace {

struct Line_Editor_Api {
    EditLine *(*el_init)(const char *, FILE *, FILE *, FILE *);
    void (*el_end)(EditLine *);
    const char *(*el_gets)(EditLine *, int *);
    int (*el_set)(EditLine *, int, ...);
    int (*el_source)(EditLine *, const char *);
    const LineInfo *(*el_line)(EditLine *);
    int (*el_insertstr)(EditLine *, const char *);
    History *(*history_init)();
    void (*history_end)(History *);
    int (*history)(History *, HistEvent *, int, ...);
};

Line_Editor_Api Api;

bool Line_Editor_Ready() {
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state) return state > 0;
    state = -1;
    void *lib = dlopen("libedit.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libedit.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
#define LOAD(name)                                                                  \
    Api.name = reinterpret_cast<decltype(Api.name)>(dlsym(lib, #name));            \
    if (!Api.name) return false;
    LOAD(el_init) LOAD(el_end) LOAD(el_gets) LOAD(el_set) LOAD(el_source) LOAD(el_line) LOAD(el_insertstr)
    LOAD(history_init) LOAD(history_end) LOAD(history)
#undef LOAD
    state = 1;
    return true;
}

}  // namespace

// The variadic two take at most four more arguments (every request the console and libedit
// itself make), each a pointer or an int, and all of them come in registers; passing four on
// whatever the request is gives the library what it reads.
extern "C" {

EditLine *el_init(const char *program, FILE *in, FILE *out, FILE *err) {
    return Line_Editor_Ready() ? Api.el_init(program, in, out, err) : nullptr;
}

void el_end(EditLine *el) {
    if (Line_Editor_Ready() && el) Api.el_end(el);
}

const char *el_gets(EditLine *el, int *count) { return Line_Editor_Ready() ? Api.el_gets(el, count) : nullptr; }

int el_set(EditLine *el, int op, ...) {
    if (!Line_Editor_Ready()) return -1;
    va_list ap;
    va_start(ap, op);
    void *a = va_arg(ap, void *), *b = va_arg(ap, void *), *c = va_arg(ap, void *), *d = va_arg(ap, void *);
    va_end(ap);
    return Api.el_set(el, op, a, b, c, d);
}

int el_source(EditLine *el, const char *file) { return Line_Editor_Ready() ? Api.el_source(el, file) : -1; }

const LineInfo *el_line(EditLine *el) { return Line_Editor_Ready() ? Api.el_line(el) : nullptr; }

int el_insertstr(EditLine *el, const char *text) { return Line_Editor_Ready() ? Api.el_insertstr(el, text) : -1; }

History *history_init() { return Line_Editor_Ready() ? Api.history_init() : nullptr; }

void history_end(History *h) {
    if (Line_Editor_Ready() && h) Api.history_end(h);
}

int history(History *h, HistEvent *event, int op, ...) {
    if (!Line_Editor_Ready()) return -1;
    va_list ap;
    va_start(ap, op);
    void *a = va_arg(ap, void *), *b = va_arg(ap, void *), *c = va_arg(ap, void *);
    va_end(ap);
    return Api.history(h, event, op, a, b, c);
}

}  // extern "C"
