// Index movement and position queries over series-like values: head, tail, next, back,
// skip, at, index?, head?, tail?, empty? and length?. Moving an index never fails: it is
// clamped into 0..length, and values that are not series-like come back unchanged.
#include "core/context.h"
#include "core/image.h"
#include "core/series.h"
#include "eval/function.h"
#include "natives/series/series_args.h"

// Copies the series argument and, when it is series-like, sets the new index clamped.
static void Move_Index(Value *out, const Value *series, int64_t wanted) {
    *out = *series;
    if (!Is_Series_Like(series->type)) return;
    int64_t len = Series_Like_Length(series);
    if (wanted < 0) wanted = 0;
    if (wanted > len) wanted = len;
    out->index = (int32_t)wanted;
}

// An integer argument as a 64-bit count; decimals are truncated, other values give 0.
static int64_t Offset_Arg(const Value *v, bool *ok) {
    *ok = true;
    if (v->type == TYPE_INTEGER) return v->integer;
    if (v->type == TYPE_DECIMAL && v->decimal == v->decimal) {
        double d = v->decimal;
        return d >= 9.0e18 ? INT64_MAX : (d <= -9.0e18 ? INT64_MIN : (int64_t)d);
    }
    *ok = false;
    return 0;
}

// Adds without overflowing: the result is clamped anyway.
static int64_t Add_Clamped(int64_t a, int64_t b) {
    if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
    if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
    return a + b;
}

void N_head(Value *out, Value *args, int) { Move_Index(out, &args[0], 0); }

void N_tail(Value *out, Value *args, int) {
    Move_Index(out, &args[0], Is_Series_Like(args[0].type) ? Series_Like_Length(&args[0]) : 0);
}

void N_next(Value *out, Value *args, int) {
    *out = args[0];
    if (Is_Series_Like(args[0].type) && args[0].index >= 0 && args[0].index < Series_Like_Length(&args[0]))
        out->index = args[0].index + 1;
}

void N_back(Value *out, Value *args, int) {
    *out = args[0];
    if (Is_Series_Like(args[0].type) && args[0].index > 0) out->index = args[0].index - 1;
}

void N_skip(Value *out, Value *args, int) {
    bool ok;
    int64_t offset = Offset_Arg(&args[1], &ok);
    if (!ok || !Is_Series_Like(args[0].type)) {
        *out = args[0];
        return;
    }
    Move_Index(out, &args[0], Add_Clamped(args[0].index, offset));
}

// at counts positions from the head: 0 and 1 both give the head.
void N_at(Value *out, Value *args, int) {
    bool ok;
    int64_t position = Offset_Arg(&args[1], &ok);
    if (!ok || !Is_Series_Like(args[0].type)) {
        *out = args[0];
        return;
    }
    Move_Index(out, &args[0], Add_Clamped(position, -1));
}

void N_index_q(Value *out, Value *args, int) {
    Set_Integer(out, Is_Series_Like(args[0].type) ? (int64_t)args[0].index + 1 : 1);
}

void N_head_q(Value *out, Value *args, int) {
    Set_Logic(out, Is_Series_Like(args[0].type) && args[0].index <= 0);
}

void N_tail_q(Value *out, Value *args, int) {
    if (!Is_Series_Like(args[0].type)) {
        Set_Logic(out, 1);
        return;
    }
    Set_Logic(out, args[0].index >= Series_Like_Length(&args[0]));
}

// empty? looks at the whole series, not at the part after the index.
void N_empty_q(Value *out, Value *args, int) {
    const Value *v = &args[0];
    if (v->type == TYPE_IMAGE) Set_Logic(out, 0);
    else if (Is_Series_Like(v->type)) Set_Logic(out, Series_Like_Length(v) == 0);
    else Set_Logic(out, v->type == TYPE_NONE);
}

void N_length_q(Value *out, Value *args, int) {
    const Value *v = &args[0];
    int64_t n = 1;
    switch (v->type) {
    case TYPE_TUPLE: n = v->tuple_len; break;
    case TYPE_STRING:
    case TYPE_BINARY:
    case TYPE_BLOCK:
    case TYPE_PAREN: n = Remaining(v); break;
    case TYPE_OBJECT: n = v->context ? v->context->count : 0; break;
    case TYPE_FUNCTION:
    case TYPE_NATIVE:
    case TYPE_OP: n = 2; break;
    case TYPE_IMAGE: n = Series_Like_Length(v); break;
    default: break;
    }
    Set_Integer(out, n);
}
