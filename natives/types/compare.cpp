// The natives built on Values_Equal and Compare_Values (core/compare): equal? and its kin,
// the four ordering natives, minimum and maximum.
#include "core/compare.h"
#include "eval/function.h"

// --- equality natives ---------------------------------------------------------

static bool Strict_Equal(const Value *a, const Value *b) {
    // Strict equality needs identical type tags before Values_Equal runs in strict mode, so values
    // of different types are never strictly equal, whatever Values_Equal would say of them.
    return a->type == b->type && Values_Equal(a, b, true);
}

// Types for which same? compares identity rather than contents; the TYPE_FILE..TYPE_TAG range
// depends on those tags being contiguous in the type enum.
static bool Is_Same_Series_Type(int t) {
    return t == TYPE_STRING || t == TYPE_BINARY || t == TYPE_BLOCK || t == TYPE_PAREN ||
           (t >= TYPE_FILE && t <= TYPE_TAG);
}

void N_equal_q(Value *out, Value *args, int) { Set_Logic(out, Values_Equal(&args[0], &args[1], false)); }
void N_not_equal_q(Value *out, Value *args, int) { Set_Logic(out, !Values_Equal(&args[0], &args[1], false)); }
void N_strict_equal_q(Value *out, Value *args, int) { Set_Logic(out, Strict_Equal(&args[0], &args[1])); }
void N_strict_not_equal_q(Value *out, Value *args, int) { Set_Logic(out, !Strict_Equal(&args[0], &args[1])); }

// Two series values are the same only when they share one series and one index; if either is not
// such a series, this falls back to strict Values_Equal, without Strict_Equal's type check.
void N_same_q(Value *out, Value *args, int) {
    const Value *a = &args[0], *b = &args[1];
    if (Is_Same_Series_Type(a->type) && Is_Same_Series_Type(b->type))
        Set_Logic(out, a->series == b->series && a->index == b->index);
    else
        Set_Logic(out, Values_Equal(a, b, true));
}

// --- ordering natives ---------------------------------------------------------

void N_lesser_q(Value *out, Value *args, int) { Set_Logic(out, Compare_Values(&args[0], &args[1]) < 0); }
void N_greater_q(Value *out, Value *args, int) { Set_Logic(out, Compare_Values(&args[0], &args[1]) > 0); }
void N_lesser_or_equal_q(Value *out, Value *args, int) { Set_Logic(out, Compare_Values(&args[0], &args[1]) <= 0); }
void N_greater_or_equal_q(Value *out, Value *args, int) { Set_Logic(out, Compare_Values(&args[0], &args[1]) >= 0); }

// Pairs and tuples take the extreme of each component; anything else is one of the two.
static bool Extreme_Of_Parts(Value *out, const Value *a, const Value *b, bool larger) {
    if (a->type == TYPE_PAIR && b->type == TYPE_PAIR) {
        // Each coordinate takes a's part when the comparison agrees with larger and b's otherwise,
        // so on a tie b's equal part is used; maximum of 3x8 and 5x2 is 5x8.
        int64_t x = (Pair_X(a) > Pair_X(b)) == larger ? Pair_X(a) : Pair_X(b);
        int64_t y = (Pair_Y(a) > Pair_Y(b)) == larger ? Pair_Y(a) : Pair_Y(b);
        Set_Pair(out, x, y);
        return true;
    }
    if (a->type == TYPE_TUPLE && b->type == TYPE_TUPLE) {
        int n = a->tuple_len > b->tuple_len ? a->tuple_len : b->tuple_len;
        if (n > 10) n = 10;
        Value r;
        Clear_Value(&r);
        r.type = TYPE_TUPLE;
        r.tuple_len = (uint8_t)n;
        for (int i = 0; i < n; i++) {
            uint8_t x = Tuple_Bytes(a)[i], y = Tuple_Bytes(b)[i];
            Tuple_Bytes(&r)[i] = (x > y) == larger ? x : y;
        }
        // For results of three or fewer components, byte 3 is set to 255.
        if (n < 4) Tuple_Bytes(&r)[3] = 255;
        *out = r;
        return true;
    }
    return false;
}

// Pairs and tuples are built part by part; any other case returns an argument, and the first one
// on a tie.
void N_maximum(Value *out, Value *args, int) {
    if (Extreme_Of_Parts(out, &args[0], &args[1], true)) return;
    *out = Compare_Values(&args[0], &args[1]) < 0 ? args[1] : args[0];
}

// With <=, a tie also yields the first argument, matching maximum.
void N_minimum(Value *out, Value *args, int) {
    if (Extreme_Of_Parts(out, &args[0], &args[1], false)) return;
    *out = Compare_Values(&args[0], &args[1]) <= 0 ? args[0] : args[1];
}
