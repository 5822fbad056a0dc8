// round, the random generator natives and the transcendental natives. Angles are always
// in degrees; the generator is a 64-bit one that starts from a fixed state, so every run that
// never seeds it draws the same numbers.
#include <cmath>

#include "eval/error.h"
#include "eval/function.h"
#include "natives/series/series_args.h"
#include "core/arith.h"
#include "text/mold.h"

// --- round ------------------------------------------------------------------------

enum { ROUND_N, ROUND_EVEN, ROUND_DOWN, ROUND_HALF_DOWN, ROUND_FLOOR, ROUND_CEILING,
       ROUND_HALF_CEILING, ROUND_TO, ROUND_SCALE };

static double Money_Amount(const Value *v) { return (double)v->integer / 10000.0; }
static double Time_Seconds(const Value *v) { return (double)v->seconds + v->nanos / 1e9; }

// The multiple to round to, and whether the result is an integer.
static double Round_Scale(const Value *args, int count, bool *integer_result) {
    *integer_result = true;
    double e = 1;
    if (Ref_Set(args, count, ROUND_TO) && ROUND_SCALE < count) {
        const Value *scale = &args[ROUND_SCALE];
        switch (scale->type) {
        case TYPE_INTEGER: e = (double)scale->integer; break;
        case TYPE_DECIMAL: e = scale->decimal; *integer_result = false; break;
        case TYPE_MONEY: e = Money_Amount(scale); *integer_result = false; break;
        case TYPE_TIME: e = Time_Seconds(scale); *integer_result = false; break;
        default: break;
        }
    }
    return e == 0 ? 1 : e;
}

static double Round_Multiple(double m, double e, const Value *args, int count) {
    if (Ref_Set(args, count, ROUND_DOWN)) return e * std::trunc(m);
    if (Ref_Set(args, count, ROUND_FLOOR)) return e * std::floor(m);
    if (Ref_Set(args, count, ROUND_CEILING)) return e * std::ceil(m);
    double r = std::floor(m), f = m - r;
    if (f > 0.5) return (r + 1) * e;
    if (f < 0.5) return r * e;
    // exactly half way; /half-ceiling changes nothing: halves then go away from zero
    if (Ref_Set(args, count, ROUND_EVEN)) return std::fmod(r, 2) != 0 ? (r + 1) * e : r * e;
    if (Ref_Set(args, count, ROUND_HALF_DOWN)) return m >= 0 ? r * e : (r + 1) * e;
    return m >= 0 ? (r + 1) * e : r * e;
}

void N_round(Value *out, Value *args, int count) {
    const Value *n = &args[ROUND_N];
    bool integer_result;
    double e = Round_Scale(args, count, &integer_result);
    double m;
    switch (n->type) {
    case TYPE_MONEY: m = Money_Amount(n) / e; break;
    case TYPE_TIME: m = Time_Seconds(n) / e; break;
    case TYPE_DECIMAL: m = n->decimal / e; break;
    case TYPE_INTEGER: m = (double)n->integer / e; break;
    default: *out = *n; return;
    }
    double o = Round_Multiple(m, e, args, count);
    if (n->type == TYPE_MONEY) {
        Set_Money(out, Round_Half_Away(o * 10000));
    } else if (n->type == TYPE_TIME) {
        double whole = std::floor(o);
        int64_t nanos = Round_Half_Away((o - whole) * 1e9);
        // a fraction just below one rounds up to a whole second
        if (nanos >= 1000000000) whole += 1, nanos = 0;
        Set_Time(out, Truncate_To_Int64(whole), (int32_t)nanos);
    } else if (integer_result) {
        // an integer is already a whole multiple of 1, even past the doubles' exact range
        if (n->type == TYPE_INTEGER && e == 1) return Set_Integer(out, n->integer);
        double r = std::round(o);
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) Throw_Error("out-of-range", Mold_To_Text(n));
        Set_Integer(out, (int64_t)r);
    } else {
        Set_Decimal(out, o);
    }
}

// --- random ------------------------------------------------------------------------

// A 64-bit generator (splitmix64): the state steps by a fixed odd constant and each step is
// mixed into the output, so every seed gives its own full-period sequence.
static uint64_t Random_State = 1;

static uint64_t Next_Random() {
    uint64_t z = (Random_State += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// Uniform in 1..n for n > 0: draws below 2^64 mod n are thrown away, so every remainder is
// equally likely however large n is.
static int64_t Random_Upto(int64_t n) {
    uint64_t range = (uint64_t)n, skip = (0 - range) % range, r;
    do r = Next_Random(); while (r < skip);
    return (int64_t)(r % range) + 1;
}

// The first 64 bits of the argument's data are the seed.
static void Seed_Random(Value *out, const Value *seed) {
    Random_State = (uint64_t)Payload_Integer(seed);
    Set_None(out);
}

// random/seed written as a path seeds too: a script that asks for a seed and silently gets
// a draw instead would repeat nothing it meant to repeat.
void N_random(Value *out, Value *args, int) {
    if (Value_Is_True(&args[1])) {
        Seed_Random(out, &args[0]);
        return;
    }
    Value v = args[0];
    switch (v.type) {
    case TYPE_INTEGER:
        Set_Integer(out, v.integer <= 0 ? 0 : Random_Upto(v.integer));
        return;
    case TYPE_PAIR: {
        // the y part is drawn first
        int64_t y = Pair_Y(&v) > 0 ? Random_Upto(Pair_Y(&v)) : 0;
        int64_t x = Pair_X(&v) > 0 ? Random_Upto(Pair_X(&v)) : 0;
        Set_Pair(&v, x, y);
        break;
    }
    case TYPE_TUPLE: {
        int len = v.tuple_len < 10 ? v.tuple_len : 10;
        for (int i = 0; i < len; i++) Tuple_Bytes(&v)[i] = Tuple_Bytes(&v)[i] ? (uint8_t)(Random_Upto(Tuple_Bytes(&v)[i]) - 1) : 0;
        break;
    }
    default: break;
    }
    *out = v;
}

void N_random_seed(Value *out, Value *args, int) { Seed_Random(out, &args[0]); }

// --- transcendental natives -----------------------------------------------------------

static const double Pi = 3.141592653589793;

static double Number_Arg(const Value *v) { return v->type == TYPE_INTEGER ? (double)v->integer : v->decimal; }

void N_square_root(Value *out, Value *args, int) { Set_Decimal(out, std::sqrt(Number_Arg(&args[0]))); }
void N_exp(Value *out, Value *args, int) { Set_Decimal(out, std::exp(Number_Arg(&args[0]))); }
void N_log_e(Value *out, Value *args, int) { Set_Decimal(out, std::log(Number_Arg(&args[0]))); }
void N_log_10(Value *out, Value *args, int) { Set_Decimal(out, std::log10(Number_Arg(&args[0]))); }
void N_log_2(Value *out, Value *args, int) {
    Set_Decimal(out, std::log(Number_Arg(&args[0])) / 0.6931471805599452862);
}

// /radians is accepted and ignored: arguments and results are in degrees.
void N_sine(Value *out, Value *args, int) { Set_Decimal(out, std::sin(Number_Arg(&args[0]) * Pi / 180)); }
void N_cosine(Value *out, Value *args, int) { Set_Decimal(out, std::cos(Number_Arg(&args[0]) * Pi / 180)); }
void N_tangent(Value *out, Value *args, int) { Set_Decimal(out, std::tan(Number_Arg(&args[0]) * Pi / 180)); }
void N_arcsine(Value *out, Value *args, int) { Set_Decimal(out, std::asin(Number_Arg(&args[0])) * 180 / Pi); }
void N_arccosine(Value *out, Value *args, int) { Set_Decimal(out, std::acos(Number_Arg(&args[0])) * 180 / Pi); }
void N_arctangent(Value *out, Value *args, int) { Set_Decimal(out, std::atan(Number_Arg(&args[0])) * 180 / Pi); }
