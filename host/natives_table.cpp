// The natives table in row order, handed to the evaluator at start-up. A row whose handler is
// not linked in from its room falls back to a weak handler that raises "native-not-implemented"
// with the row's name.
#include "host/natives.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "eval/error.h"

static void Not_Implemented() {
    Throw_Error("native-not-implemented", Current_Native && Current_Native->name ? Current_Native->name : "?");
}

#define NATIVE(handler, name, spec) \
    __attribute__((weak)) void handler(Value *, Value *, int) { Not_Implemented(); }
#define NATIVE_SHARED(handler, name, spec)
#include "host/natives_list.h"
#undef NATIVE

static const Native_Entry Rows[] = {
#define NATIVE(handler, name, spec) {name, spec, handler},
#undef NATIVE_SHARED
#define NATIVE_SHARED(handler, name, spec) {name, spec, handler},
#include "host/natives_list.h"
#undef NATIVE
#undef NATIVE_SHARED
};

// The evaluator finds the rows through Natives_Table, filled here at start-up.
static bool Register_Rows() {
    Natives_Table = Rows;
    Natives_Count = sizeof(Rows) / sizeof(Rows[0]);
    return true;
}
static const bool Rows_Registered = Register_Rows();
