// Declared C types and the conversions between script values and C values, shared by routine
// arguments and results and by callback arguments and results. A value goes to C only when it
// converts without loss; anything else raises invalid-arg with the parameter's name.
#include "ffi/c_values.h"

#include <cmath>
#include <cstring>

#include "core/memory.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/function.h"
#include "ffi/callback.h"
#include "ffi/struct.h"
#include "text/mold.h"

// A bare type word cannot carry a layout or a signature, so struct-value and callback given as a
// word are refused. A block's second item, when present, supplies a struct layout: a spec block
// builds a new layout, and an existing struct! value lends its layout, but only for struct-value.
Declared_Type Read_Declared_Type(const Value *type, const char *param) {
    Declared_Type t = {C_UNKNOWN, nullptr, nullptr};
    const char *name;
    if (!Is_Block_Type(type->type)) {
        t.ctype = C_Type_Named(type, &name);
        if (t.ctype == C_STRUCT_VALUE || t.ctype == C_CALLBACK) Throw_Error("invalid-arg", param);
        return t;
    }
    t.ctype = C_Type_Of(type, &name);
    // The item after the type word, or null when fewer than two items remain from the block's
    // index.
    const Value *layout = Value_Remaining(type) >= 2 ? Cell_At(type->series, Value_Index_Clamped(type) + 1) : nullptr;
    if (t.ctype == C_CALLBACK) t.signature = Read_Callback_Signature(type, param);
    else if ((t.ctype == C_STRUCT || t.ctype == C_STRUCT_VALUE) && layout && layout->type == TYPE_BLOCK)
        t.layout = Build_Struct(layout);
    else if (t.ctype == C_STRUCT_VALUE && layout && layout->type == TYPE_STRUCT && layout->foreign)
        t.layout = layout->foreign;
    // A struct-value travels by value and needs its size, so it must have a layout. A struct
    // pointer may lack one, and C_To_Value then answers its address as an integer.
    if (t.ctype == C_STRUCT_VALUE && !t.layout) Throw_Error("invalid-arg", param);
    return t;
}

// Only struct-value needs a libffi type built from its layout, and that build can fail, for
// example on a layout libffi cannot describe.
ffi_type *Declared_Ffi_Type(const Declared_Type *t, const char *param) {
    if (t->ctype == NO_RESULT) return &ffi_type_void;
    if (t->ctype != C_STRUCT_VALUE) return Ffi_Scalar_Type(t->ctype);
    ffi_type *type = Struct_Ffi_Type(t->layout);
    if (!type) Throw_Error("invalid-arg", param);
    return type;
}

// --- values to C -----------------------------------------------------------------------------

[[noreturn]] static void Refuse(const char *param) { Throw_Error("invalid-arg", param); }

// This is 2 to the 63rd power. Decimals in the range from minus this value up to but not including
// it fit in int64.
static const double Two_63 = 9223372036854775808.0;

// A whole number between low and high (none is 0, a logic 0 or 1, a char its code, a decimal
// only when it is whole and in range).
static int64_t Whole_Number(const Value *v, int64_t low, int64_t high, const char *param) {
    int64_t n;
    switch (v->type) {
    case TYPE_NONE: return 0;
    case TYPE_LOGIC: return v->logic ? 1 : 0;
    case TYPE_CHAR: n = v->chr; break;
    case TYPE_INTEGER: n = v->integer; break;
    case TYPE_DECIMAL:
        // NaN fails both comparisons and is refused. 3.5 is refused as not whole. 1e19 is refused
        // here, and only Unsigned_64 accepts it.
        if (!(v->decimal >= -Two_63 && v->decimal < Two_63) || v->decimal != std::trunc(v->decimal)) Refuse(param);
        n = (int64_t)v->decimal;
        break;
    default: Refuse(param);
    }
    // The range check applies after the type step, so -1 for a uint8 is refused and so is 300.
    if (n < low || n > high) Refuse(param);
    return n;
}

// Whole decimals from 2^63 up to but not including 2^64 go straight to uint64. Every other value
// goes through Whole_Number limited to 0..INT64_MAX, so a negative integer is refused.
static uint64_t Unsigned_64(const Value *v, const char *param) {
    if (v->type == TYPE_DECIMAL && v->decimal >= Two_63 && v->decimal < 2 * Two_63 &&
        v->decimal == std::trunc(v->decimal))
        return (uint64_t)v->decimal;
    return (uint64_t)Whole_Number(v, 0, INT64_MAX, param);
}

// Unlike whole numbers, logic and char are refused for real parameters.
static double Real_Number(const Value *v, const char *param) {
    switch (v->type) {
    case TYPE_NONE: return 0.0;
    case TYPE_INTEGER: return (double)v->integer;
    case TYPE_DECIMAL: return v->decimal;
    default: Refuse(param);
    }
}

// Values that are passed to a text parameter as their formed text.
static bool Forms_As_Text(int type) {
    switch (type) {
    case TYPE_INTEGER:
    case TYPE_DECIMAL:
    case TYPE_CHAR:
    case TYPE_LOGIC:
    case TYPE_TUPLE:
    case TYPE_PAIR:
    case TYPE_TIME:
    case TYPE_DATE:
    case TYPE_MONEY: return true;
    default: return Is_Word_Type(type);
    }
}

// A text's own bytes at its index (the callee may write into them); a binary's bytes, with a
// NUL kept past its end so C sees where they stop; an empty text for none.
static const void *Text_Address(const Value *v, const char *param) {
    // The text's own storage is passed, not a copy, so C's writes are seen by the script.
    if (Is_Text_Type(v->type)) return Bytes_At(v->series, Value_Index_Clamped(v));
    if (v->type == TYPE_BINARY) {
        Series *s = v->series;
        // Room for one byte past the length lets the NUL be written without counting it in the
        // binary's length.
        Ensure_Capacity(s, (int64_t)s->length + 1);
        *Bytes_At(s, s->length) = 0;
        return Bytes_At(s, Value_Index_Clamped(v));
    }
    if (v->type == TYPE_NONE) return "";
    if (Forms_As_Text(v->type)) return Form_To_Text(v);
    Refuse(param);
}

static void *Pointer_Address(const Value *v, const char *param) {
    switch (v->type) {
    case TYPE_NONE: return nullptr;
    // An integer is taken as a raw address.
    case TYPE_INTEGER: return (void *)(intptr_t)v->integer;
    case TYPE_STRUCT: return v->foreign ? v->foreign->data : nullptr;
    case TYPE_ROUTINE:
        // A routine with no library entry is refused, because falling through would reach the
        // default case.
        if (void *entry = Routine_Entry(v)) return entry;
        Refuse(param);
    default:
        if (Is_Byte_Series_Type(v->type)) return Bytes_At(v->series, Value_Index_Clamped(v));
        Refuse(param);
    }
}

template <typename T>
static void Put(void *slot, T v) {
    // memcpy makes no alignment assumption about slot.
    memcpy(slot, &v, sizeof v);
}

void Value_To_C(void *slot, const Declared_Type *t, const Value *v, const char *param, Callback_Record **cache) {
    switch (t->ctype) {
    case C_LOGIC:
        // An integer counts as true when nonzero. Logic and none go by truthiness. The slot is
        // stored as a 32-bit 0 or 1.
        if (v->type == TYPE_INTEGER) Put<int32_t>(slot, v->integer != 0);
        else if (v->type == TYPE_LOGIC || v->type == TYPE_NONE) Put<int32_t>(slot, Value_Is_True(v));
        else Refuse(param);
        return;
    case C_LONG: Put<int64_t>(slot, Whole_Number(v, INT64_MIN, INT64_MAX, param)); return;
    // The range -128..255 admits both signed and unsigned char codes. 200 is stored as the byte
    // 0xC8.
    case C_CHAR: Put<int8_t>(slot, (int8_t)Whole_Number(v, -128, 255, param)); return;
    case C_UINT8: Put<uint8_t>(slot, (uint8_t)Whole_Number(v, 0, 255, param)); return;
    case C_UINT16: Put<uint16_t>(slot, (uint16_t)Whole_Number(v, 0, 65535, param)); return;
    case C_UINT32: Put<uint32_t>(slot, (uint32_t)Whole_Number(v, 0, 4294967295LL, param)); return;
    case C_UINT64: Put<uint64_t>(slot, Unsigned_64(v, param)); return;
    case C_DOUBLE: Put<double>(slot, Real_Number(v, param)); return;
    case C_FLOAT: Put<float>(slot, (float)Real_Number(v, param)); return;
    case C_STRING: Put<const void *>(slot, Text_Address(v, param)); return;
    case C_POINTER: Put<void *>(slot, Pointer_Address(v, param)); return;
    case C_STRUCT:
        // A struct pointer takes only these four kinds. Routines and byte series are refused, even
        // though Pointer_Address would take them.
        if (v->type == TYPE_STRUCT || v->type == TYPE_NONE || v->type == TYPE_BINARY || v->type == TYPE_INTEGER)
            Put<void *>(slot, Pointer_Address(v, param));
        else Refuse(param);
        return;
    case C_CALLBACK:
        // A function with a record gets closure code. Callback_Code reuses the closure in cache
        // when its function and signature match.
        if ((v->type == TYPE_FUNCTION || v->type == TYPE_NATIVE) && v->func)
            Put<void *>(slot, Callback_Code(t->signature, v->func, cache));
        else if (v->type == TYPE_NONE || v->type == TYPE_INTEGER || v->type == TYPE_ROUTINE)
            Put<void *>(slot, Pointer_Address(v, param));
        else Refuse(param);
        return;
    case C_PAIR:
        if (v->type == TYPE_PAIR) {
            Put<int32_t>(slot, (int32_t)Pair_X(v));
            // A pair is two 32-bit ints at offsets 0 and 4. None zeroes all 8 bytes.
            Put<int32_t>(static_cast<uint8_t *>(slot) + 4, (int32_t)Pair_Y(v));
        } else if (v->type == TYPE_NONE) {
            Put<int64_t>(slot, 0);
        } else {
            Refuse(param);
        }
        return;
    // Every other declared type is a signed 32-bit int.
    default: Put<int32_t>(slot, (int32_t)Whole_Number(v, INT32_MIN, INT32_MAX, param)); return;
    }
}

// --- C to values -----------------------------------------------------------------------------

template <typename T>
static T Get(const void *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

void C_To_Value(Value *out, const Declared_Type *t, const void *p) {
    switch (t->ctype) {
    case NO_RESULT: Set_Unset(out); return;
    // The byte is read unsigned, so 0xC8 comes back as char code 200, not -56.
    case C_CHAR: Set_Char(out, Get<uint8_t>(p)); return;
    case C_LOGIC: Set_Logic(out, Get<int32_t>(p) != 0); return;
    case C_LONG:
    case C_POINTER:
    // Pointers and callback addresses come back as plain 64-bit integers.
    case C_CALLBACK: Set_Integer(out, Get<int64_t>(p)); return;
    case C_UINT8: Set_Integer(out, Get<uint8_t>(p)); return;
    case C_UINT16: Set_Integer(out, Get<uint16_t>(p)); return;
    case C_UINT32: Set_Integer(out, Get<uint32_t>(p)); return;
    case C_UINT64: {
        uint64_t n = Get<uint64_t>(p);
        // Values above INT64_MAX become decimals and can round. 2^64-1 becomes 2^64.
        if (n > (uint64_t)INT64_MAX) Set_Decimal(out, (double)n);
        else Set_Integer(out, (int64_t)n);
        return;
    }
    case C_DOUBLE: Set_Decimal(out, Get<double>(p)); return;
    case C_FLOAT: Set_Decimal(out, Get<float>(p)); return;
    case C_PAIR: Set_Pair(out, Get<int32_t>(p), Get<int32_t>(static_cast<const uint8_t *>(p) + 4)); return;
    case C_STRING: {
        const char *text = Get<const char *>(p);
        // A null char pointer gives none instead of a string.
        if (text) Set_String(out, text);
        else Set_None(out);
        return;
    }
    case C_STRUCT: {
        void *address = Get<void *>(p);
        // A null address gives none. With a layout, the result is a struct over C's memory.
        // Without one, it is the bare address as an integer.
        if (!address) Set_None(out);
        else if (t->layout) Set_Struct_Value(out, Struct_View(t->layout, address, false));
        else Set_Integer(out, (int64_t)(intptr_t)address);
        return;
    }
    // The result is a new struct holding a copy of the bytes at p, so it does not depend on C's
    // memory afterwards.
    case C_STRUCT_VALUE: Set_Struct_Value(out, Struct_Copy_Of(t->layout, p)); return;
    default: Set_Integer(out, Get<int32_t>(p)); return;
    }
}
