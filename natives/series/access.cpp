// Element readers and writers: first .. tenth, last, pick and poke. Besides series they
// read the components of tuples, pairs, times, dates and images and reflect on objects
// and functions. Reading outside the data gives none; only first at the tail raises.
#include <cstring>

#include "core/calendar.h"
#include "core/context.h"
#include "core/image.h"
#include "core/intern.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/function.h"
#include "core/hooks.h"
#include "natives/series/series_args.h"

// --- helpers -------------------------------------------------------------------

// A pixel as a four-part tuple, even when its transparency byte is 255.
static void Set_Pixel_Tuple(Value *out, const uint8_t *px) {
    Set_Tuple(out, px[0], px[1], px[2], px[3]);
    out->tuple_len = 4;
}

// Pixel number n (0-based) of an image, or none outside it.
static void Read_Pixel(Value *out, const Value *image, int64_t n) {
    const Image_Record *img = image->image;
    if (!img || n < 0 || n >= (int64_t)img->width * img->height) {
        Set_None(out);
        return;
    }
    Set_Pixel_Tuple(out, img->pixels + n * 4);
}

// The element of a string, binary or block at a 0-based absolute position, or none.
static void Read_Series_Element(Value *out, const Value *v, int64_t at) {
    Series *s = v->series;
    if (!s || at < 0 || at >= s->length) {
        Set_None(out);
        return;
    }
    if (v->type == TYPE_STRING) Set_Char(out, *Bytes_At(s, (int32_t)at));
    else if (v->type == TYPE_BINARY) Set_Integer(out, *Bytes_At(s, (int32_t)at));
    else *out = *Cell_At(s, (int32_t)at);
}

static bool Is_Self_Entry(const Context *ctx, int32_t i) {
    static uint32_t self_sym = 0;
    if (!self_sym) self_sym = Symbol_Of("self");
    return ctx->syms[i] == self_sym;
}

// Reflection of an object: 0 its words, 1 the object and its values, 2 set-word/value pairs.
static void Object_Reflect(Value *out, const Value *obj, int64_t k) {
    Context *ctx = obj->context;
    if (!ctx || k < 0 || k > 2) {
        Set_None(out);
        return;
    }
    Set_Block(out);
    Series *s = out->series;
    Value item;
    if (k == 0) {
        Set_Word(&item, TYPE_WORD, "self");
        item.binding = ctx;
        Append_Value(s, &item);
    } else if (k == 1) {
        Append_Value(s, obj);
    }
    for (int32_t i = 0; i < ctx->count; i++) {
        if (Is_Self_Entry(ctx, i)) continue;
        if (k == 1) {
            Append_Value(s, &ctx->values[i]);
            continue;
        }
        Set_Word_Sym(&item, k == 0 ? TYPE_WORD : TYPE_SET_WORD, ctx->names[i], ctx->syms[i]);
        item.binding = ctx;
        Append_Value(s, &item);
        if (k == 2) Append_Value(s, &ctx->values[i]);
    }
}

// The element rule: offset k from the value's index, for every datatype that has elements.
static void Element_At(Value *out, const Value *v, int64_t k) {
    switch (v->type) {
    case TYPE_BLOCK:
    case TYPE_STRING:
    case TYPE_BINARY:
        Read_Series_Element(out, v, (int64_t)v->index + k);
        return;
    case TYPE_TUPLE:
        if (k >= 0 && k < v->tuple_len) Set_Integer(out, Tuple_Bytes(v)[k]);
        else Set_None(out);
        return;
    case TYPE_PAIR:
        if (k == 0) Set_Integer(out, Pair_X(v));
        else if (k == 1) Set_Integer(out, Pair_Y(v));
        else Set_None(out);
        return;
    case TYPE_TIME: {
        int64_t secs = v->seconds;
        if (k == 0) Set_Integer(out, secs / 3600);
        else if (k == 1) Set_Integer(out, (secs % 3600) / 60);
        else if (k == 2) Set_Decimal(out, (double)(secs % 60) + v->nanos / 1e9);
        else Set_None(out);
        return;
    }
    case TYPE_DATE: {
        int64_t year;
        int month, day;
        Civil_From_Days(Date_Of(v).day, &year, &month, &day);
        if (k == 0) Set_Integer(out, year);
        else if (k == 1) Set_Integer(out, month);
        else if (k == 2) Set_Integer(out, day);
        else Set_None(out);
        return;
    }
    case TYPE_IMAGE:
        Read_Pixel(out, v, (int64_t)v->index + k);
        return;
    case TYPE_OBJECT:
        Object_Reflect(out, v, k);
        return;
    case TYPE_FUNCTION:
    case TYPE_NATIVE:
    case TYPE_OP:
    case TYPE_ROUTINE:
        if (v->func && (k == 0 || k == 2)) *out = v->func->spec;
        else if (v->func && k == 1) *out = v->func->body;
        else Set_None(out);
        return;
    case TYPE_STRUCT:
        Hooks.struct_reflect(out, v, (int)(k < 0 || k > 2 ? -1 : k));
        return;
    default:
        // parens are read only by first and pick
        Set_None(out);
        return;
    }
}

// A pick position: an integer, or a logic (true 1, false 2). ok is false for anything else.
static int64_t Pick_Position(const Value *pos, bool *ok) {
    *ok = true;
    if (pos->type == TYPE_INTEGER) return pos->integer;
    if (pos->type == TYPE_LOGIC) return pos->logic ? 1 : 2;
    *ok = false;
    return 0;
}

// --- first .. tenth, last --------------------------------------------------------

void N_first(Value *out, Value *args, int) {
    const Value *v = &args[0];
    switch (v->type) {
    case TYPE_STRING:
    case TYPE_BINARY:
    case TYPE_BLOCK:
    case TYPE_PAREN:
        if (!v->series || v->index >= v->series->length) Throw_Error("past-end");
        if (v->type == TYPE_PAREN) {
            Read_Series_Element(out, v, v->index);
            return;
        }
        Element_At(out, v, 0);
        return;
    case TYPE_TUPLE:
    case TYPE_PAIR:
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
    case TYPE_TIME:
    case TYPE_DATE:
    case TYPE_IMAGE:
    case TYPE_STRUCT:  // the field names, as second and third give the values and the bytes
        Element_At(out, v, 0);
        return;
    default:
        *out = *v;
        return;
    }
}

void N_second(Value *out, Value *args, int) { Element_At(out, &args[0], 1); }
void N_third(Value *out, Value *args, int) { Element_At(out, &args[0], 2); }
void N_fourth(Value *out, Value *args, int) { Element_At(out, &args[0], 3); }
void N_fifth(Value *out, Value *args, int) { Element_At(out, &args[0], 4); }
void N_sixth(Value *out, Value *args, int) { Element_At(out, &args[0], 5); }
void N_seventh(Value *out, Value *args, int) { Element_At(out, &args[0], 6); }
void N_eighth(Value *out, Value *args, int) { Element_At(out, &args[0], 7); }
void N_ninth(Value *out, Value *args, int) { Element_At(out, &args[0], 8); }
void N_tenth(Value *out, Value *args, int) { Element_At(out, &args[0], 9); }

void N_last(Value *out, Value *args, int) {
    const Value *v = &args[0];
    switch (v->type) {
    case TYPE_STRING:
    case TYPE_BINARY:
    case TYPE_BLOCK:
    case TYPE_PAREN:
        if (!v->series || v->index >= v->series->length) {
            Set_None(out);
            return;
        }
        if (v->type == TYPE_PAREN) *out = *Cell_At(v->series, v->series->length - 1);
        else Read_Series_Element(out, v, v->series->length - 1);
        return;
    case TYPE_TUPLE:
        if (v->tuple_len >= 1) Set_Integer(out, Tuple_Bytes(v)[v->tuple_len - 1]);
        else Set_None(out);
        return;
    default:
        Set_None(out);
        return;
    }
}

// --- pick and poke -------------------------------------------------------------

void N_pick(Value *out, Value *args, int) {
    const Value *v = &args[0];
    const Value *pos = &args[1];
    if ((v->type == TYPE_BLOCK || v->type == TYPE_PAREN) && pos->type == TYPE_INTEGER && v->series) {
        // a cell of a block, as Read_Series_Element reads it below
        Series *s = v->series;
        int64_t at = v->index < 0 ? 0 : (v->index > s->length ? s->length : v->index), n = pos->integer;
        if (n >= 1 && n <= s->length - at) *out = *Cell_At(s, (int32_t)(at + n - 1));
        else Set_None(out);
        return;
    }
    if (v->type == TYPE_OBJECT) {
        Value *found = v->context && pos->type == TYPE_WORD ? Find_Word(v->context, Word_Name(pos)) : nullptr;
        if (found) *out = *found;
        else Set_None(out);
        return;
    }
    bool ok;
    int64_t n = Pick_Position(pos, &ok);
    if (!ok) {
        Set_None(out);
        return;
    }
    // The lowest position is out of range for every type; keep n - 1 from overflowing.
    if (n == INT64_MIN) n = INT64_MIN + 1;
    switch (v->type) {
    case TYPE_BLOCK:
    case TYPE_PAREN:
    case TYPE_STRING:
    case TYPE_BINARY:
        if (n >= 1 && n <= Remaining(v)) Read_Series_Element(out, v, Clamped_Index(v) + n - 1);
        else Set_None(out);
        return;
    case TYPE_PAIR:
    case TYPE_TUPLE:
        Element_At(out, v, n - 1);
        return;
    case TYPE_TIME:
    case TYPE_DATE:
        if (n >= 1 && n <= 3) Element_At(out, v, n - 1);
        else Set_None(out);
        return;
    case TYPE_IMAGE:
        // pick counts pixels from the first pixel of the image, whatever the index
        Read_Pixel(out, v, n - 1);
        return;
    default:
        Set_None(out);
        return;
    }
}

// The byte poke stores into a string or binary: the low eight bits of the new value.
static uint8_t Poke_Byte(const Value *v) {
    switch (v->type) {
    case TYPE_CHAR: return v->chr;
    case TYPE_INTEGER:
    case TYPE_MONEY: return (uint8_t)v->integer;
    case TYPE_LOGIC: return (uint8_t)v->logic;
    case TYPE_DECIMAL: {
        uint64_t bits;
        memcpy(&bits, &v->decimal, sizeof bits);
        return (uint8_t)bits;
    }
    default: return 0;
    }
}

static void Poke_Pixel(Value *out, const Value *image, int64_t n, const Value *fresh) {
    Image_Record *img = image->image;
    if (!img || n < 1 || n > (int64_t)img->width * img->height) {
        Set_None(out);
        return;
    }
    uint8_t *px = img->pixels + (n - 1) * 4;
    if (fresh->type == TYPE_TUPLE) {
        px[0] = Tuple_Bytes(fresh)[0];
        px[1] = Tuple_Bytes(fresh)[1];
        px[2] = Tuple_Bytes(fresh)[2];
        px[3] = fresh->tuple_len > 3 ? Tuple_Bytes(fresh)[3] : 0;
    } else if (fresh->type == TYPE_INTEGER) {
        px[0] = px[1] = px[2] = (uint8_t)fresh->integer;
        px[3] = 0;
    } else {
        Set_None(out);
        return;
    }
    *out = *fresh;
}

void N_poke(Value *out, Value *args, int) {
    const Value *v = &args[0];
    const Value *pos = &args[1];
    const Value *fresh = &args[2];
    bool ok;
    int64_t n;
    switch (v->type) {
    case TYPE_BLOCK:
    case TYPE_PAREN:
        n = Pick_Position(pos, &ok);
        if (!ok || n < 1 || n > Remaining(v)) break;
        *Cell_At(v->series, (int32_t)(Clamped_Index(v) + n - 1)) = *fresh;
        *out = *fresh;
        return;
    case TYPE_STRING:
    case TYPE_BINARY:
        // a string reads a logic position as 1 or 0, a binary as pick does (1 or 2)
        n = Pick_Position(pos, &ok);
        if (v->type == TYPE_STRING && pos->type == TYPE_LOGIC) n = pos->logic ? 1 : 0;
        if (!ok || n < 1 || n > Remaining(v)) break;
        *Bytes_At(v->series, (int32_t)(Clamped_Index(v) + n - 1)) = Poke_Byte(fresh);
        *out = *fresh;
        return;
    case TYPE_IMAGE:
        n = Pick_Position(pos, &ok);
        if (!ok) break;
        Poke_Pixel(out, v, n, fresh);
        return;
    case TYPE_PAIR:
    case TYPE_TUPLE:
    case TYPE_TIME:
    case TYPE_DATE:
        // these values are immediate: nothing is stored, the answer is what pick gives
        N_pick(out, args, 2);
        return;
    default:
        break;
    }
    Set_None(out);
}
