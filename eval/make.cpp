// make: construction of new values from a datatype and a spec, or from a prototype value.
// Objects and functions are built by their own rooms, routines and structs by the
// foreign-function room; `make error!` raises the error its spec describes.
#include <cstring>

#include "core/hooks.h"
#include "core/context.h"
#include "core/image.h"
#include "core/intern.h"
#include "core/series.h"
#include "eval/convert.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "eval/object.h"
#include "core/arith.h"
#include "core/bitset.h"
#include "text/mold.h"

static const char *Text_From_Index(const Value *v) { return Text_At(v->series, Value_Index_Clamped(v)); }

// --- the simple series and scalar targets ---------------------------------------------

// An integer spec asks for an empty series with room for that many elements, so that
// filling it does not copy the series as it grows. Past these sizes the room is left to
// ordinary growth, so a huge number costs nothing until it is used.
static const int64_t Room_Limit_Cells = INT64_C(1) << 22;
static const int64_t Room_Limit_Bytes = INT64_C(1) << 26;

static void Make_Empty_Series(Value *out, int type, int kind, const Value *size, int64_t limit) {
    int64_t room = size->integer < 8 ? 8 : (size->integer > limit ? limit : size->integer);
    Set_Series(out, type, Make_Series(kind, room), 0);
}

static void Make_String(Value *out, const Value *spec) {
    if (spec->type == TYPE_INTEGER) Make_Empty_Series(out, TYPE_STRING, KIND_TEXT, spec, Room_Limit_Bytes);
    else Set_String(out, Form_To_Text(spec));
}

static void Make_Binary(Value *out, const Value *spec) {
    if (spec->type == TYPE_STRING)
        Set_Binary(out, Bytes_At(spec->series, Value_Index_Clamped(spec)), (size_t)Value_Remaining(spec));
    else if (spec->type == TYPE_BINARY) *out = *spec;
    else Set_Binary(out, nullptr, 0);
}

static void Make_Block(Value *out, const Value *spec) {
    if (spec->type == TYPE_BLOCK) {
        *out = *spec;
        return;
    }
    if (spec->type == TYPE_INTEGER) return Make_Empty_Series(out, TYPE_BLOCK, KIND_CELLS, spec, Room_Limit_Cells);
    Set_Block(out);
    Append_Value(out->series, spec);
}

static void Make_File(Value *out, const Value *spec) {
    if (spec->type == TYPE_STRING) Set_String_Len(out, Text_From_Index(spec), (size_t)Value_Remaining(spec));
    else Set_String(out, Form_To_Text(spec));
    out->type = TYPE_FILE;
}

// Hours, minutes and seconds from the first three items of a block; a shorter block gives 0:00.
static void Make_Time(Value *out, const Value *spec) {
    if (spec->type == TYPE_TIME) {
        *out = *spec;
        return;
    }
    int64_t seconds = 0;
    if (spec->type == TYPE_BLOCK && Value_Remaining(spec) >= 3) {
        const Value *items = Cell_At(spec->series, Value_Index_Clamped(spec));
        // huge items wrap around instead of overflowing
        uint64_t total = (uint64_t)Spec_Item_Integer(&items[0]) * 3600u +
                         (uint64_t)Spec_Item_Integer(&items[1]) * 60u + (uint64_t)Spec_Item_Integer(&items[2]);
        seconds = (int64_t)total;
    }
    Set_Time(out, seconds, 0);
}

static void Make_Date(Value *out, const Value *spec) {
    if (spec->type == TYPE_DATE) *out = *spec;
    else if (spec->type == TYPE_BLOCK || spec->type == TYPE_PAREN) Date_From_Block(out, spec);
    else {
        Clear_Value(out);
        out->type = TYPE_DATE;
    }
}

// --- images and bitsets ------------------------------------------------------------------

// [size colour alpha]: the size is a pair! or n for n x n; every pixel takes the colour,
// with the alpha given, else the colour's fourth part when it has one, else 0.
static void Image_From_Block(Value *out, const Value *spec) {
    int32_t at = Value_Index_Clamped(spec), n = Value_Remaining(spec);
    const Value *items = n > 0 ? Cell_At(spec->series, at) : nullptr;
    int64_t w = 1, h = 1;
    if (n > 0 && items[0].type == TYPE_PAIR) w = Pair_X(&items[0]), h = Pair_Y(&items[0]);
    else if (n > 0 && items[0].type == TYPE_INTEGER) w = h = items[0].integer;
    Set_Image(out, w, h);
    if (n < 2 || items[1].type != TYPE_TUPLE) return;
    const Value *colour = &items[1];
    uint8_t alpha = colour->tuple_len >= 4 ? Tuple_Bytes(colour)[3] : 0;
    if (n > 2 && items[2].type == TYPE_INTEGER) alpha = (uint8_t)(items[2].integer & 255);
    Image_Record *img = out->image;
    int64_t pixels = (int64_t)img->width * img->height;
    for (int64_t i = 0; i < pixels; i++) {
        uint8_t *p = img->pixels + i * 4;
        p[0] = Tuple_Bytes(colour)[0];
        p[1] = Tuple_Bytes(colour)[1];
        p[2] = Tuple_Bytes(colour)[2];
        p[3] = alpha;
    }
}

static void Make_Image(Value *out, const Value *spec) {
    switch (spec->type) {
    case TYPE_PAIR: Set_Image(out, Pair_X(spec), Pair_Y(spec)); return;
    case TYPE_INTEGER: Set_Image(out, spec->integer, spec->integer); return;
    case TYPE_IMAGE: *out = *spec; return;
    case TYPE_BLOCK: Image_From_Block(out, spec); return;
    default: Set_Image(out, 1, 1); return;
    }
}

// A string adds its bytes below 128; a block is a charset description (chars, strings,
// ranges, other bitsets); anything else, or no spec at all, leaves the set empty.
static void Make_Bitset_From(Value *out, const Value *spec, int count) {
    if (count >= 2 && spec->type == TYPE_BLOCK) {
        Charset_Of(out, spec);
        return;
    }
    Make_Bitset(out);
    if (count < 2 || spec->type != TYPE_STRING) return;
    const uint8_t *p = Bytes_At(spec->series, Value_Index_Clamped(spec));
    for (int32_t i = 0, n = Value_Remaining(spec); i < n; i++)
        if (p[i] < 128) Bitset_Set(out, p[i]);
}

// --- functions, routines, structs and errors ------------------------------------------------

static void Make_Function_Value(Value *out, Value *args, int count) {
    Value body;
    if (count >= 3) body = args[2];
    else Set_Block(&body);
    Function_Record *f = Make_Function(&args[1], &body);
    // make function! spec body value: the value starts out in the first parameter
    if (count >= 4 && args[3].type != TYPE_UNSET && f->params->param_count > 0) {
        Value *cell = Find_Word_Sym(f->frame, f->params->param_syms[0]);
        if (cell) *cell = args[3];
    }
    Set_Function_Value(out, f);
}

static void Make_Routine_Value(Value *out, Value *args, int count) {
    if (count <= 3 || args[2].type != TYPE_LIBRARY) Throw_Error("invalid-arg", "routine!");
    const Value *name = &args[3];
    const char *text = (name->type == TYPE_STRING || name->type == TYPE_FILE) ? Text_From_Index(name)
                                                                              : Form_To_Text(name);
    Hooks.make_routine(out, &args[1], &args[2], text);
}

static void Make_Struct_Value(Value *out, Value *args, int count) {
    if (count < 2) Throw_Error("invalid-arg", "struct!");
    Value none;
    Set_None(&none);
    Hooks.make_struct(out, &args[1], count == 2 ? &none : &args[2]);
}

// The text of one field of an error spec, or null when the field is none or absent.
static const char *Field_Text(const Value *v) {
    if (v->type == TYPE_NONE || v->type == TYPE_UNSET) return nullptr;
    return Form_To_Text(v);
}

// make error! raises: a text is a user message; a block [type: .. id: .. arg1: ..] names
// the error, its fields evaluated in order. The id decides the category try reports unless the
// spec names a type of its own; an unknown id without a type stays a user error.
[[noreturn]] static void Raise_Error_Spec(const Value *spec) {
    if (spec->type != TYPE_BLOCK) Throw_Error("message", Form_To_Text(spec));
    Value type, id, arg1, arg2;
    Set_None(&type);
    Set_None(&id);
    Set_None(&arg1);
    Set_None(&arg2);
    uint32_t sym_type = Symbol_Of("type"), sym_id = Symbol_Of("id"), sym_arg1 = Symbol_Of("arg1"), sym_arg2 = Symbol_Of("arg2");
    Value block = *spec;
    int32_t i = Value_Index_Clamped(&block);
    while (i < block.series->length) {
        const Value *item = Cell_At(block.series, i);
        if (item->type != TYPE_SET_WORD) {
            i++;
            continue;
        }
        uint32_t sym = item->sym;
        Value field;
        i++;
        if (i < block.series->length) Do_Next(&field, &block, &i);
        else Set_None(&field);
        if (sym == sym_type) type = field;
        else if (sym == sym_id) id = field;
        else if (sym == sym_arg1) arg1 = field;
        else if (sym == sym_arg2) arg2 = field;
    }
    const char *id_text = Field_Text(&id);
    const char *type_text = Field_Text(&type);
    if (type_text) Throw_Error_Typed(type_text, id_text ? id_text : "message", Field_Text(&arg1), Field_Text(&arg2));
    Throw_Error(id_text ? id_text : "message", Field_Text(&arg1), Field_Text(&arg2));
}

// --- make -----------------------------------------------------------------------------------

static void Make_From_Datatype(Value *out, Value *args, int count) {
    int target = args[0].datatype;
    Value *spec = &args[1];
    switch (target) {
    case TYPE_INTEGER:
        if (spec->type == TYPE_INTEGER) *out = *spec;
        else Set_Integer(out, 0);
        return;
    case TYPE_DECIMAL:
        if (spec->type == TYPE_DECIMAL) *out = *spec;
        else Set_Decimal(out, 0.0);
        return;
    case TYPE_TUPLE: To_Tuple(out, spec); return;
    case TYPE_PAIR: To_Pair(out, spec); return;
    case TYPE_STRING: Make_String(out, spec); return;
    case TYPE_BINARY: Make_Binary(out, spec); return;
    case TYPE_BLOCK: Make_Block(out, spec); return;
    case TYPE_WORD: case TYPE_SET_WORD: case TYPE_GET_WORD: case TYPE_LIT_WORD: case TYPE_REFINEMENT:
        To_Word_Type(out, target, spec, true);
        return;
    case TYPE_FILE: Make_File(out, spec); return;
    case TYPE_OBJECT: Make_Object(out, nullptr, spec->type == TYPE_BLOCK ? spec : nullptr); return;
    case TYPE_FUNCTION: Make_Function_Value(out, args, count); return;
    case TYPE_TIME: Make_Time(out, spec); return;
    case TYPE_DATE: Make_Date(out, spec); return;
    case TYPE_IMAGE: Make_Image(out, spec); return;
    case TYPE_BITSET: Make_Bitset_From(out, spec, count); return;
    case TYPE_ROUTINE: Make_Routine_Value(out, args, count); return;
    case TYPE_STRUCT: Make_Struct_Value(out, args, count); return;
    case TYPE_ERROR: Raise_Error_Spec(spec);
    default: *out = args[0]; return;  // the datatype itself: nothing to construct
    }
}

void N_make(Value *out, Value *args, int count) {
    Value padded[2];
    if (count < 2) {
        // called with the type alone (through apply): no spec argument, so none
        padded[0] = args[0];
        Set_None(&padded[1]);
        args = padded;
    }
    Value *type = &args[0], *spec = &args[1];
    if (type->type == TYPE_DATATYPE) {
        Make_From_Datatype(out, args, count);
        return;
    }
    switch (type->type) {
    case TYPE_OBJECT: Make_Object(out, type, spec->type == TYPE_BLOCK ? spec : nullptr); return;
    case TYPE_STRING: Set_String(out, ""); return;
    case TYPE_BINARY: Set_Binary(out, nullptr, 0); return;
    case TYPE_BLOCK: case TYPE_PAREN:
        Set_Series(out, type->type, Make_Series(KIND_CELLS, 8), 0);
        return;
    default: *out = *type; return;
    }
}
