// Constructors that fill value cells, the datatype name table and the truth rule.
#include "core/value.h"

#include <cstring>

#include "core/context.h"
#include "core/intern.h"
#include "core/series.h"

static const char *const Type_Names[TYPE_COUNT] = {
    "none!", "unset!", "logic!", "integer!", "decimal!", "char!", "tuple!", "pair!",
    "string!", "binary!", "block!", "word!", "set-word!", "get-word!", "lit-word!",
    "refinement!", "paren!", "path!", "file!", "url!", "email!", "issue!", "tag!",
    "object!", "function!", "native!", "op!", "datatype!", "error!", "time!", "date!",
    "money!", "image!", "vector!", "bitset!", "set-path!", "get-path!", "lit-path!",
    "library!", "routine!", "struct!",
};

const char *Type_Code_Name(int code) {
    if (code < 0 || code >= TYPE_COUNT) return "?";
    return Type_Names[code];
}

const char *Type_Name(const Value *v) {
    if (v->type == TYPE_DATATYPE) return Type_Code_Name(v->datatype);
    return Type_Code_Name(v->type);
}


void Set_Tuple(Value *v, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Clear_Value(v);
    v->type = TYPE_TUPLE;
    v->tuple[0] = r;
    v->tuple[1] = g;
    v->tuple[2] = b;
    v->tuple[3] = a;
    v->tuple_len = a == 255 ? 3 : 4;
}

void Set_Time(Value *v, int64_t seconds, int32_t nanos) {
    Clear_Value(v);
    v->type = TYPE_TIME;
    v->time.seconds = seconds;
    v->time.nanos = nanos;
}

void Set_Word_Sym(Value *v, int type, const char *interned, uint32_t sym) {
    Clear_Value(v);
    v->type = (Type_Code)type;
    v->word.name = interned;
    v->word.sym = sym;
    v->word.binding = nullptr;
}

void Set_Word(Value *v, int type, const char *text) {
    uint32_t sym;
    const char *name = Intern_Name_Sym(text, strlen(text), &sym);
    Set_Word_Sym(v, type, name, sym);
}

void Set_Series(Value *v, int type, Series *s, int32_t index) {
    Clear_Value(v);
    v->type = (Type_Code)type;
    v->series = s;
    v->index = index;
}

void Set_String_Len(Value *v, const char *text, size_t len) {
    Series *s = Make_Series(KIND_TEXT, (int64_t)len);
    Append_Bytes(s, text, len);
    Set_Series(v, TYPE_STRING, s, 0);
}

void Set_String(Value *v, const char *text) { Set_String_Len(v, text, strlen(text)); }

void Set_Binary(Value *v, const uint8_t *bytes, size_t len) {
    Series *s = Make_Series(KIND_BYTES, (int64_t)len);
    Append_Bytes(s, bytes, len);
    Set_Series(v, TYPE_BINARY, s, 0);
}

void Set_Block(Value *v) { Set_Series(v, TYPE_BLOCK, Make_Series(KIND_CELLS, 8), 0); }

void Set_Object(Value *v, Context *ctx) {
    Clear_Value(v);
    v->type = TYPE_OBJECT;
    v->context = ctx;
}
