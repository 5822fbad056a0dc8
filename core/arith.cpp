// The arithmetic engine, numeric part: integers, decimals, chars, tuples and pairs, the
// two rounding helpers and the cannot-use error. Times, dates and money are handed to
// arith_temporal.cpp. Integer arithmetic wraps silently, so it is done on unsigned words.
#include "core/arith.h"

#include <cmath>
#include <cstring>

#include "core/error.h"
#include "core/arith_internal.h"

// Indexed by Arith_Op, so the order must match the enum, from add through power.
static const char *const Op_Names[] = {"add", "subtract", "multiply", "divide", "remainder", "power"};

const char *Arith_Op_Name(Arith_Op op) { return Op_Names[op]; }

// --- rounding ---------------------------------------------------------------

static bool Fits_Int64(double d) {
    // Both bounds are 2 to the 63rd. The low one is representable and included, the high one is
    // excluded, and not-a-number fails both tests.
    return d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Results outside int64, infinities
// and not-a-number all give INT64_MIN.
int64_t Round_Half_Away(double d) {
    double r = std::round(d);  // halves go away from zero
    return Fits_Int64(r) ? (int64_t)r : INT64_MIN;
}

// Drops the fraction toward zero, so 3.9 gives 3 and -3.9 gives -3. Out-of-range input gives the
// same INT64_MIN.
int64_t Truncate_To_Int64(double d) {
    double t = std::trunc(d);
    return Fits_Int64(t) ? (int64_t)t : INT64_MIN;
}

// --- wrapping 64-bit helpers ------------------------------------------------

int64_t Wrap_Add(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }
// These work on unsigned words, which wrap modulo 2 to the 64th where signed overflow is
// undefined; the cast back gives the two's-complement result.
int64_t Wrap_Sub(int64_t a, int64_t b) { return (int64_t)((uint64_t)a - (uint64_t)b); }
int64_t Wrap_Mul(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }

// Truncating division; the one overflowing case (most negative / -1) wraps to itself.
int64_t Wrap_Div(int64_t a, int64_t b) {
    // Dividing by -1 is negation, done with Wrap_Sub so that INT64_MIN / -1 gives INT64_MIN rather
    // than a signed overflow.
    if (b == -1) return Wrap_Sub(0, a);
    return a / b;
}

// INT64_MIN % -1 is undefined in C++, and any remainder by -1 is 0, so that case is answered
// without dividing.
static int64_t Wrap_Rem(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// --- errors -----------------------------------------------------------------

// The datatype named is the second operand's when the first is a number, time, date or
// money (those rows exist for many partners); otherwise the first operand is the culprit.
[[noreturn]] void Throw_Cannot_Use(Arith_Op op, const Value *a, const Value *b) {
    // An integer first operand passes the blame to the second, so 1 + "x" names the string's type,
    // and so does "x" + 1.
    const Value *named = a;
    switch (a->type) {
    case TYPE_INTEGER:
    case TYPE_DECIMAL:
    case TYPE_TIME:
    case TYPE_DATE:
    case TYPE_MONEY: named = b; break;
    default: break;
    }
    Throw_Error("cannot-use", Arith_Op_Name(op), Type_Code_Name(named->type));
}

// --- numbers ----------------------------------------------------------------

bool Is_Number(const Value *v) { return v->type == TYPE_INTEGER || v->type == TYPE_DECIMAL; }

double Number_As_Double(const Value *v) {
    return v->type == TYPE_INTEGER ? (double)v->integer : v->decimal;
}

static void Integer_With_Integer(Value *out, int64_t a, int64_t b, Arith_Op op) {
    switch (op) {
    case OP_ADD: Set_Integer(out, Wrap_Add(a, b)); return;
    case OP_SUBTRACT: Set_Integer(out, Wrap_Sub(a, b)); return;
    case OP_MULTIPLY: Set_Integer(out, Wrap_Mul(a, b)); return;
    case OP_DIVIDE:
        // Division gives an integer when exact and a decimal otherwise: 6 / 3 gives 2, and 7 / 2
        // gives 3.5.
        if (b == 0) Throw_Error("divide-by-zero");
        if (Wrap_Rem(a, b) == 0) Set_Integer(out, Wrap_Div(a, b));
        else Set_Decimal(out, (double)a / (double)b);
        return;
    case OP_REMAINDER:
        if (b == 0) Throw_Error("divide-by-zero");
        Set_Integer(out, Wrap_Rem(a, b));
        return;
    // Power always yields a decimal, so 2 to the power 3 gives 8.0.
    case OP_POWER: Set_Decimal(out, std::pow((double)a, (double)b)); return;
    }
}

// Any mix of integer and decimal arrives here, both widened to double, so 1 + 0.5 gives decimal
// 1.5.
static void Decimal_With_Decimal(Value *out, double a, double b, Arith_Op op) {
    switch (op) {
    case OP_ADD: Set_Decimal(out, a + b); return;
    case OP_SUBTRACT: Set_Decimal(out, a - b); return;
    case OP_MULTIPLY: Set_Decimal(out, a * b); return;
    case OP_DIVIDE:
        if (b == 0.0) Throw_Error("divide-by-zero");
        Set_Decimal(out, a / b);
        return;
    case OP_REMAINDER: Set_Decimal(out, std::fmod(a, b)); return;
    case OP_POWER: Set_Decimal(out, std::pow(a, b)); return;
    }
}

// --- tuples -----------------------------------------------------------------

static void Start_Tuple(Value *out, int len) {
    Clear_Value(out);
    out->type = TYPE_TUPLE;
    out->tuple_len = (uint8_t)len;
}

static void Finish_Tuple(Value *out) {
    if (out->tuple_len < 4) Tuple_Bytes(out)[3] = 255;
}

static int Tuple_Len(const Value *v) {
    int n = v->tuple_len;
    return n > 10 ? 10 : n;
}

// Saturates instead of wrapping: -5 gives 0 and 300 gives 255.
static uint8_t Clamp_Byte(int64_t n) { return n < 0 ? 0 : n > 255 ? 255 : (uint8_t)n; }

static void Tuple_With_Tuple(Value *out, const Value *a, const Value *b, Arith_Op op) {
    // The result is as long as the longer operand, capped at ten bytes. Add and subtract wrap per
    // byte (200 + 100 gives 44), multiply saturates at 255, and a zero byte as divisor gives 0.
    int n = a->tuple_len > b->tuple_len ? a->tuple_len : b->tuple_len;
    if (n > 10) n = 10;
    Value r;
    Start_Tuple(&r, n);
    for (int i = 0; i < n; i++) {
        int x = Tuple_Bytes(a)[i], y = Tuple_Bytes(b)[i], v = 0;
        switch (op) {
        case OP_ADD: v = (x + y) & 255; break;
        case OP_SUBTRACT: v = (x - y) & 255; break;
        case OP_MULTIPLY: v = x * y > 255 ? 255 : x * y; break;
        case OP_DIVIDE: v = y == 0 ? 0 : x / y; break;
        case OP_REMAINDER: v = y == 0 ? 0 : x % y; break;
        case OP_POWER: v = 0; break;
        }
        Tuple_Bytes(&r)[i] = (uint8_t)v;
    }
    Finish_Tuple(&r);
    *out = r;
}

// x + n clamped, without letting x + n itself overflow for a huge scalar.
static uint8_t Byte_Plus(int x, int64_t n) {
    // A scalar beyond plus or minus 255 pushes any byte out of 0..255, so it saturates at once;
    // otherwise 200 + 100 clamps to 255.
    if (n > 255) return 255;
    if (n < -255) return 0;
    return Clamp_Byte(x + n);
}

static uint8_t Byte_Divide(int x, double d) {
    if (d == 0.0) return 0;
    double q = std::floor(x / d);
    if (!(q >= 0.0)) return 0;  // negative or not-a-number
    return q > 255.0 ? 255 : (uint8_t)q;
}

static void Tuple_With_Number(Value *out, const Value *a, const Value *b, Arith_Op op) {
    // A decimal scalar is truncated for add, subtract, multiply and remainder (2.9 acts as 2),
    // while divide uses the full value d.
    int64_t n = b->type == TYPE_INTEGER ? b->integer : Truncate_To_Int64(b->decimal);
    double d = Number_As_Double(b);
    int len = Tuple_Len(a);
    Value r;
    Start_Tuple(&r, len);
    for (int i = 0; i < len; i++) {
        int x = Tuple_Bytes(a)[i];
        uint8_t v = 0;
        switch (op) {
        case OP_ADD: v = Byte_Plus(x, n); break;
        // Negating INT64_MIN would overflow, and subtracting it pushes every byte past 255, so
        // such a subtraction gives 255 directly.
        case OP_SUBTRACT: v = n == INT64_MIN ? 255 : Byte_Plus(x, -n); break;
        case OP_MULTIPLY: v = Clamp_Byte(Wrap_Mul(x, n)); break;
        case OP_DIVIDE: v = Byte_Divide(x, d); break;
        case OP_REMAINDER: v = n == 0 ? 0 : (uint8_t)(x % n); break;
        case OP_POWER: v = (uint8_t)x; break;
        }
        Tuple_Bytes(&r)[i] = v;
    }
    Finish_Tuple(&r);
    *out = r;
}

// Scales each byte and rounds halves away, so byte 3 times 0.5 gives 2. Results above 255
// saturate, and results below zero keep only the low byte of the rounded value.
static void Number_Times_Tuple(Value *out, double f, const Value *t) {
    int len = Tuple_Len(t);
    Value r;
    Start_Tuple(&r, len);
    for (int i = 0; i < len; i++) {
        double v = Tuple_Bytes(t)[i] * f;
        if (v > 255.0) v = 255.0;
        Tuple_Bytes(&r)[i] = (uint8_t)((uint64_t)Round_Half_Away(v) & 255);
    }
    Finish_Tuple(&r);
    *out = r;
}

// --- pairs ------------------------------------------------------------------

static void Pair_With_Pair(Value *out, const Value *a, const Value *b, Arith_Op op) {
    // Pairs combine component by component with wrapping. Division checks both divisor components
    // first and truncates each quotient; remainder and power are cannot-use.
    int64_t x1 = Pair_X(a), y1 = Pair_Y(a), x2 = Pair_X(b), y2 = Pair_Y(b);
    switch (op) {
    case OP_ADD: Set_Pair(out, Wrap_Add(x1, x2), Wrap_Add(y1, y2)); return;
    case OP_SUBTRACT: Set_Pair(out, Wrap_Sub(x1, x2), Wrap_Sub(y1, y2)); return;
    case OP_MULTIPLY: Set_Pair(out, Wrap_Mul(x1, x2), Wrap_Mul(y1, y2)); return;
    case OP_DIVIDE:
        if (x2 == 0 || y2 == 0) Throw_Error("divide-by-zero");
        Set_Pair(out, Wrap_Div(x1, x2), Wrap_Div(y1, y2));
        return;
    default: Throw_Cannot_Use(op, a, b);
    }
}

// A pair with a scalar on either side; the scalar s is taken as a double.
static void Pair_With_Number(Value *out, const Value *a, const Value *b, Arith_Op op) {
    bool pair_first = a->type == TYPE_PAIR;
    const Value *p = pair_first ? a : b;
    double s = Number_As_Double(pair_first ? b : a);
    int64_t x = Pair_X(p), y = Pair_Y(p);
    // Add rounds the scalar half away, so 10x20 + 2.5 gives 13x23. Subtract is taken only with the
    // pair first, so 5 - 1x2 is cannot-use.
    if (op == OP_ADD || (op == OP_SUBTRACT && pair_first)) {
        int64_t k = Round_Half_Away(s);
        if (op == OP_SUBTRACT) Set_Pair(out, Wrap_Sub(x, k), Wrap_Sub(y, k));
        else Set_Pair(out, Wrap_Add(x, k), Wrap_Add(y, k));
    } else if (op == OP_MULTIPLY) {
        // Multiply truncates each product: 3x5 * 1.5 gives 4x7, from 4.5 and 7.5.
        Set_Pair(out, Truncate_To_Int64(s * (double)x), Truncate_To_Int64(s * (double)y));
    } else if (op == OP_DIVIDE && pair_first) {
        // Only a pair can be divided by a scalar, with each component truncated: 10x20 / 3 gives
        // 3x6.
        Set_Pair(out, Truncate_To_Int64((double)x / s), Truncate_To_Int64((double)y / s));
    } else {
        Throw_Cannot_Use(op, a, b);
    }
}

// --- chars ------------------------------------------------------------------

static void Char_With(Value *out, const Value *a, const Value *b, Arith_Op op) {
    // A char takes only an integer, and only to add or subtract; any other right operand or
    // operation is cannot-use.
    if (b->type != TYPE_INTEGER || (op != OP_ADD && op != OP_SUBTRACT)) Throw_Cannot_Use(op, a, b);
    uint64_t n = (uint64_t)b->integer;
    // Only the low byte is kept, so char code 255 plus 1 wraps to 0, and 0 minus 1 wraps to 255.
    uint64_t c = op == OP_ADD ? a->chr + n : a->chr - n;
    Set_Char(out, (uint8_t)(c & 255));
}

// --- the engine -------------------------------------------------------------

void Do_Arithmetic(Value *out, Value a, Value b, Arith_Op op) {
    int ta = a.type, tb = b.type;
    // The checks run in this order, so two integers stay exact before the mixed case widens them.
    // A number may come before a tuple only to multiply, and a char on the left goes to Char_With
    // whatever the right operand is.
    if (ta == TYPE_INTEGER && tb == TYPE_INTEGER) return Integer_With_Integer(out, a.integer, b.integer, op);
    if (Is_Number(&a) && Is_Number(&b))
        return Decimal_With_Decimal(out, Number_As_Double(&a), Number_As_Double(&b), op);
    if (ta == TYPE_TUPLE && tb == TYPE_TUPLE) return Tuple_With_Tuple(out, &a, &b, op);
    if (ta == TYPE_TUPLE && Is_Number(&b)) return Tuple_With_Number(out, &a, &b, op);
    if (Is_Number(&a) && tb == TYPE_TUPLE) {
        if (op != OP_MULTIPLY) Throw_Cannot_Use(op, &a, &b);
        return Number_Times_Tuple(out, Number_As_Double(&a), &b);
    }
    if (ta == TYPE_CHAR) return Char_With(out, &a, &b, op);
    if (ta == TYPE_PAIR && tb == TYPE_PAIR) return Pair_With_Pair(out, &a, &b, op);
    if ((ta == TYPE_PAIR && Is_Number(&b)) || (Is_Number(&a) && tb == TYPE_PAIR))
        return Pair_With_Number(out, &a, &b, op);
    if (Temporal_Arithmetic(out, &a, &b, op)) return;
    Throw_Cannot_Use(op, &a, &b);
}
