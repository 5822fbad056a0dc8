// Reading face objects for the painters and the text metrics.
#include "view/face.h"

#include <strings.h>

#include <cstring>

#include "core/context.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "text/mold.h"

// A formed face text is cut to this many bytes.
static const size_t FACE_TEXT_LIMIT = 511;

// Looks only in the face's own context; an object with no context counts as having no field.
Value *Face_Field(const Value *face, const char *name) {
    if (face->type != TYPE_OBJECT || !face->context) return nullptr;
    return Find_Word(face->context, name);
}

Value *Face_Field_Of(const Value *face, const char *name, int type) {
    Value *v = Face_Field(face, name);
    return v && v->type == type ? v : nullptr;
}

// The word's own lookup comes first; the root context's chain, searched by symbol, is used only
// when that finds nothing.
Value *Word_Value(const Value *word) {
    Value *v = Lookup_Word(word);
    if (!v && Root_Context) v = Find_In_Chain_Sym(Root_Context, word->sym);
    return v;
}

bool Is_Word_Named(const Value *v, const char *name) {
    return v->type == TYPE_WORD && strcasecmp(Word_Name(v), name) == 0;
}

const char *Face_Text(const Value *face) {
    const Value *text = Face_Field(face, "text");
    if (!text || text->type == TYPE_NONE || text->type == TYPE_UNSET) return "";
    // Text types are not copied: the pointer goes into the series at its index.
    if (Is_Text_Type(text->type)) return Text_At(text->series, Value_Index_Clamped(text));
    const char *formed = Form_To_Text(text);
    // Only formed text over 511 bytes is duplicated and cut; a block that forms to 600 bytes keeps
    // its first 511.
    return strlen(formed) <= FACE_TEXT_LIMIT ? formed : Mem_Strndup(formed, FACE_TEXT_LIMIT);
}

// --- parts both painters read ------------------------------------------------------------------

const Value *Effect_Draw_Block(const Value *effect, int min_length) {
    if (effect->type == TYPE_OBJECT) return Face_Field_Of(effect, "draw", TYPE_BLOCK);
    // A block with fewer than min_length elements left from its index yields no draw block.
    if (effect->type != TYPE_BLOCK || Value_Remaining(effect) < min_length) return nullptr;
    Series *s = effect->series;
    // i + 1 < length skips a trailing draw with nothing after it. Only the first draw word
    // decides: [draw 5 draw [pen red]] yields null.
    for (int32_t i = Value_Index_Clamped(effect); i + 1 < s->length; i++) {
        if (!Is_Word_Named(Cell_At(s, i), "draw")) continue;
        const Value *e = Cell_At(s, i + 1);
        if (e->type == TYPE_BLOCK) return e;
        if (e->type == TYPE_WORD || e->type == TYPE_GET_WORD || e->type == TYPE_LIT_WORD) {
            const Value *v = Word_Value(e);
            if (v && v->type == TYPE_BLOCK) return v;
        }
        return nullptr;
    }
    return nullptr;
}

const Value *Face_Edge(const Value *face) {
    const Value *edge = Face_Field_Of(face, "edge", TYPE_OBJECT);
    const Value *size = edge ? Face_Field_Of(edge, "size", TYPE_PAIR) : nullptr;
    // A size of 0x2 still counts as a border; 0x0 or negative sizes do not.
    return size && (Pair_X(size) > 0 || Pair_Y(size) > 0) ? edge : nullptr;
}

// --- get-face and set-face ---------------------------------------------------------------------

void N_get_face(Value *out, Value *args, int) {
    // Returns the text field as stored, not as Face_Text renders it; none when the face is no
    // object or lacks the field.
    const Value *text = Face_Field(&args[0], "text");
    if (text) *out = *text;
    else Set_None(out);
}

// Sets the face's text (adding the field when missing); nothing is redrawn.
void N_set_face(Value *out, Value *args, int) {
    // A value that is no object with a context is left alone, yet the new value is still returned.
    if (args[0].type == TYPE_OBJECT && args[0].context) Set_Or_Add(args[0].context, "text", &args[1]);
    *out = args[1];
}
