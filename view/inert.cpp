// View natives that do no work of their own: view and layout give none (the library's
// versions of those words do the real work), hide and stylize give their first argument.
#include "eval/function.h"

void N_view(Value *out, Value *, int) { Set_None(out); }
void N_layout(Value *out, Value *, int) { Set_None(out); }
void N_hide(Value *out, Value *args, int) { *out = args[0]; }
void N_stylize(Value *out, Value *args, int) { *out = args[0]; }
