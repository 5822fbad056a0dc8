// The natives table in row order. A row whose handler is not linked in from its room
// falls back to a weak handler that raises "native-not-implemented" with the row's name.
#include "host/natives.h"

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

const Native_Entry Natives_Table[] = {
#define NATIVE(handler, name, spec) {name, spec, handler},
#undef NATIVE_SHARED
#define NATIVE_SHARED(handler, name, spec) {name, spec, handler},
#include "host/natives_list.h"
#undef NATIVE
#undef NATIVE_SHARED
};

const int Natives_Count = sizeof(Natives_Table) / sizeof(Natives_Table[0]);

int Find_Native_Row(const char *name) {
    for (int i = 0; i < Natives_Count; i++)
        if (strcmp(Natives_Table[i].name, name) == 0) return i;
    return -1;
}
