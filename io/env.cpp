// Environment natives: get-env and set-env read and change the process environment by the
// form text of their arguments; list-env answers an empty block.
#include <cstdlib>
#include <cstring>

#include "core/series.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "io/files.h"
#include "text/mold.h"

void N_get_env(Value *out, Value *args, int) {
    const char *text = getenv(Form_To_Text(&args[0]));
    if (text) Set_String(out, text);
    else Set_None(out);
}

// A name the environment cannot hold (empty, or with "=") is simply not set.
void N_set_env(Value *out, Value *args, int) {
    const char *name = Form_To_Text(&args[0]);
    const char *value = Form_To_Text(&args[1]);
    if (setenv(name, value, 1) == 0) Environment_Changed();
    Set_None(out);
}

void N_list_env(Value *out, Value *, int) { Set_Block(out); }
