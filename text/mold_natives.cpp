// The natives that turn values into text: mold, form, and the string builders join,
// rejoin and reform, which form the elements of a block without evaluating them.
#include <cstring>

#include "text/mold.h"

// mold value /only
void N_mold(Value *out, Value *args, int count) {
    Mold_To_String(out, &args[0], true);
    bool only = count >= 2 && Value_Is_True(&args[1]);
    Series *s = out->series;
    if (only && (args[0].type == TYPE_BLOCK || args[0].type == TYPE_PAREN) && s->length > 1) {
        memmove(s->data.bytes, s->data.bytes + 1, (size_t)s->length - 2);
        Set_Series_Length(s, s->length - 2);
    }
}

void N_form(Value *out, Value *args, int) { Mold_To_String(out, &args[0], false); }

// The form texts of every element of a block's series, from its first element whatever
// the block's index; a non-block gives an empty string.
static void Join_Elements(Value *out, const Value *block, bool spaced) {
    Series *text = Make_Series(KIND_TEXT, 32);
    if (block->type == TYPE_BLOCK && block->series) {
        Series *s = block->series;
        for (int32_t i = 0; i < s->length; i++) {
            if (spaced && i) Append_Byte(text, ' ');
            Form_Value(text, Cell_At(s, i));
        }
    }
    Set_Series(out, TYPE_STRING, text, 0);
}

void N_join(Value *out, Value *args, int) { Join_Elements(out, &args[0], false); }
void N_rejoin(Value *out, Value *args, int) { Join_Elements(out, &args[0], false); }
void N_reform(Value *out, Value *args, int) { Join_Elements(out, &args[0], true); }
