// make: construction of new values from a datatype and a spec, or from a prototype.
#include "core/context.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "eval/object.h"
#include "host/natives.h"

void N_make(Value *out, Value *args, int count) {
    Value *type = &args[0], *spec = &args[1];
    if (type->type == TYPE_DATATYPE) {
        switch (type->datatype) {
        case TYPE_OBJECT:
            Make_Object(out, nullptr, Is_Block_Type(spec->type) ? spec : nullptr);
            return;
        case TYPE_FUNCTION: {
            Value body;
            if (count >= 3) body = args[2];
            else Set_Block(&body);
            Function_Record *f = Make_Function(spec, &body);
            if (count >= 4 && args[3].type != TYPE_UNSET && f->params->param_count > 0) {
                Value *cell = Find_Word_Sym(f->frame, f->params->param_syms[0]);
                if (cell) *cell = args[3];
            }
            Set_Function_Value(out, f);
            return;
        }
        default:
            *out = *type;
            return;
        }
    }
    if (type->type == TYPE_OBJECT) {
        Make_Object(out, type, spec->type == TYPE_BLOCK ? spec : nullptr);
        return;
    }
    *out = *type;
}
