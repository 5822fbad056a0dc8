// The arithmetic natives: the six two-operand handlers over Do_Arithmetic, the
// one-operand numeric natives (negate, absolute, complement, shift), the number
// predicates and the logic natives not, and~, or~ and xor~.
#include <cmath>

#include "core/series.h"
#include "eval/function.h"
#include "core/arith.h"

// --- two-operand arithmetic -------------------------------------------------

void N_add(Value *out, Value *args, int) { Do_Arithmetic(out, args[0], args[1], OP_ADD); }
void N_subtract(Value *out, Value *args, int) { Do_Arithmetic(out, args[0], args[1], OP_SUBTRACT); }
void N_multiply(Value *out, Value *args, int) { Do_Arithmetic(out, args[0], args[1], OP_MULTIPLY); }
void N_divide(Value *out, Value *args, int) { Do_Arithmetic(out, args[0], args[1], OP_DIVIDE); }
void N_remainder(Value *out, Value *args, int) { Do_Arithmetic(out, args[0], args[1], OP_REMAINDER); }
void N_power(Value *out, Value *args, int) { Do_Arithmetic(out, args[0], args[1], OP_POWER); }

// --- one-operand natives ----------------------------------------------------

static int64_t Negate_Wrapping(int64_t n) { return (int64_t)(0 - (uint64_t)n); }

// Works on a copy, so types not listed come back unchanged. Negate_Wrapping subtracts from zero in
// unsigned arithmetic, so the most negative integer comes back as itself instead of overflowing.
void N_negate(Value *out, Value *args, int) {
    Value v = args[0];
    switch (v.type) {
    case TYPE_INTEGER: v.integer = Negate_Wrapping(v.integer); break;
    case TYPE_MONEY: v.integer = Negate_Wrapping(v.integer); break;
    case TYPE_DECIMAL: v.decimal = -v.decimal; break;
    case TYPE_PAIR:
        Set_Pair(&v, Negate_Wrapping(Pair_X(&v)), Negate_Wrapping(Pair_Y(&v)));
        break;
    case TYPE_TIME:
        v.seconds = Negate_Wrapping(v.seconds);
        // The nanoseconds are negated the same way in 32 bits, so both parts of the time change
        // sign together.
        v.nanos = (int32_t)(0 - (uint32_t)v.nanos);
        break;
    default: break;
    }
    *out = v;
}

// Only negative integers and decimals change. Every other type, money and pair included, is
// returned as given.
void N_absolute(Value *out, Value *args, int) {
    Value v = args[0];
    if (v.type == TYPE_INTEGER && v.integer < 0) v.integer = Negate_Wrapping(v.integer);
    else if (v.type == TYPE_DECIMAL) v.decimal = std::fabs(v.decimal);
    *out = v;
}

// Always builds a fresh 32-byte series. Bytes past the source's length, or every byte when the
// series is null, count as zero and come out as 0xFF. For example, source bytes 0x0F 0xF0 give
// 0xF0 0x0F followed by thirty 0xFF.
static void Complement_Bitset(Value *out, const Value *bits) {
    Series *from = bits->series;
    Series *s = Make_Series(KIND_BYTES, 32);
    for (int i = 0; i < 32; i++) {
        uint8_t byte = (from && i < from->length) ? from->data.bytes[i] : 0;
        Append_Byte(s, (uint8_t)~byte);
    }
    Set_Series(out, TYPE_BITSET, s, 0);
}

// Integers get a bitwise not and logic values flip. Any other type except bitset is copied to out
// unchanged.
void N_complement(Value *out, Value *args, int) {
    Value v = args[0];
    switch (v.type) {
    case TYPE_INTEGER: Set_Integer(out, ~v.integer); return;
    case TYPE_LOGIC: Set_Logic(out, !v.logic); return;
    case TYPE_BITSET: Complement_Bitset(out, &v); return;
    default: *out = v; return;
    }
}

// Shift counts are taken modulo 64; a negative count shifts right, filling with the sign.
void N_shift(Value *out, Value *args, int) {
    Value v = args[0], bits = args[1];
    // A non-integer value or count returns the value unchanged.
    if (v.type != TYPE_INTEGER || bits.type != TYPE_INTEGER) {
        *out = v;
        return;
    }
    int64_t n = v.integer;
    if (bits.integer >= 0) {
        // The shift is done on the unsigned form, so bits pushed past the top are dropped without
        // signed overflow. A count of 65 shifts by 1.
        unsigned count = (unsigned)((uint64_t)bits.integer % 64);
        Set_Integer(out, (int64_t)((uint64_t)n << count));
    } else {
        // The count is negated in unsigned arithmetic before the modulo, so -65 shifts right by 1,
        // and -8 shifted by -1 gives -4.
        unsigned count = (unsigned)((0 - (uint64_t)bits.integer) % 64);
        Set_Integer(out, n >> count);
    }
}

// --- number predicates --------------------------------------------------------

void N_zero_q(Value *out, Value *args, int) {
    const Value *v = &args[0];
    // Only integers and decimals can be zero. A decimal -0.0 compares equal to 0.0 and so counts
    // as zero.
    Set_Logic(out, (v->type == TYPE_INTEGER && v->integer == 0) || (v->type == TYPE_DECIMAL && v->decimal == 0.0));
}

void N_positive_q(Value *out, Value *args, int) {
    const Value *v = &args[0];
    Set_Logic(out, (v->type == TYPE_INTEGER && v->integer > 0) || (v->type == TYPE_DECIMAL && v->decimal > 0.0));
}

void N_negative_q(Value *out, Value *args, int) {
    const Value *v = &args[0];
    Set_Logic(out, (v->type == TYPE_INTEGER && v->integer < 0) || (v->type == TYPE_DECIMAL && v->decimal < 0.0));
}

void N_odd_q(Value *out, Value *args, int) {
    // The low bit decides, and in two's complement -3 has it set, so -3 is odd. Non-integers are
    // neither odd nor even, so 2.0 fails both tests.
    Set_Logic(out, args[0].type == TYPE_INTEGER && (args[0].integer & 1) != 0);
}

void N_even_q(Value *out, Value *args, int) {
    Set_Logic(out, args[0].type == TYPE_INTEGER && (args[0].integer & 1) == 0);
}

// --- logic ------------------------------------------------------------------

void N_not(Value *out, Value *args, int) { Set_Logic(out, !Value_Is_True(&args[0])); }

void N_and_t(Value *out, Value *args, int) {
    Set_Logic(out, Value_Is_True(&args[0]) && Value_Is_True(&args[1]));
}

void N_or_t(Value *out, Value *args, int) {
    Set_Logic(out, Value_Is_True(&args[0]) || Value_Is_True(&args[1]));
}

void N_xor_t(Value *out, Value *args, int) {
    Set_Logic(out, Value_Is_True(&args[0]) != Value_Is_True(&args[1]));
}
