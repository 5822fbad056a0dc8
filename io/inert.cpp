// Natives that exist only so that language-level code can call them: ports, security,
// tracing and memory statistics have no work to do here, so each handler gives none,
// its first argument, false or true.
#include "eval/function.h"

// Shared by every handler that answers none, so they all set the result the same way.
static void Give_None(Value *out) { Set_None(out); }
// Copies the whole first argument cell, index included, and reads args[0] without checking the
// count; called through do with no arguments, that cell is one of the none cells
// Call_Without_Arguments fills, so the answer is none.
static void Give_First(Value *out, const Value *args) { *out = args[0]; }

// Arguments and count are ignored here and in the handlers down to recycle; the result is none.
void N_close(Value *out, Value *, int) { Give_None(out); }
void N_read_io(Value *out, Value *, int) { Give_None(out); }
void N_write_io(Value *out, Value *, int) { Give_None(out); }
void N_update(Value *out, Value *, int) { Give_None(out); }
void N_query(Value *out, Value *, int) { Give_None(out); }
void N_access_os(Value *out, Value *, int) { Give_None(out); }
void N_browse(Value *out, Value *, int) { Give_None(out); }
void N_set_browser_path(Value *out, Value *, int) { Give_None(out); }
void N_do_browser(Value *out, Value *, int) { Give_None(out); }
void N_get_modes(Value *out, Value *, int) { Give_None(out); }
void N_set_modes(Value *out, Value *, int) { Give_None(out); }
void N_create_link(Value *out, Value *, int) { Give_None(out); }
void N_trace(Value *out, Value *, int) { Give_None(out); }
void N_stats(Value *out, Value *, int) { Give_None(out); }
void N_recycle(Value *out, Value *, int) { Give_None(out); }

// Each of these passes its first argument through unchanged: protect of a block answers that same
// block at the same index.
void N_protect(Value *out, Value *args, int) { Give_First(out, args); }
void N_unprotect(Value *out, Value *args, int) { Give_First(out, args); }
void N_encloak(Value *out, Value *args, int) { Give_First(out, args); }
void N_decloak(Value *out, Value *args, int) { Give_First(out, args); }
void N_secure(Value *out, Value *args, int) { Give_First(out, args); }
void N_alias(Value *out, Value *args, int) { Give_First(out, args); }
void N_path(Value *out, Value *args, int) { Give_First(out, args); }
void N_entab(Value *out, Value *args, int) { Give_First(out, args); }
void N_detab(Value *out, Value *args, int) { Give_First(out, args); }
void N_else(Value *out, Value *args, int) { Give_First(out, args); }

// Fixed answers that ignore every argument: these three give false and script? gives true.
void N_port_q(Value *out, Value *, int) { Set_Logic(out, 0); }
void N_input_q(Value *out, Value *, int) { Set_Logic(out, 0); }
void N_connected_q(Value *out, Value *, int) { Set_Logic(out, 0); }
void N_script_q(Value *out, Value *, int) { Set_Logic(out, 1); }
