// The arithmetic engine, temporal and money part: time! durations, date! day numbers
// and times of day, and money! counted in ten-thousandths of the unit. Called from
// Do_Arithmetic for every pairing that involves one of those datatypes.
#include <cmath>

#include "core/calendar.h"
#include "core/error.h"
#include "core/arith_internal.h"

static const int64_t NANOS_PER_SECOND = 1000000000;
static const int64_t SECONDS_PER_DAY = 86400;

// --- times ------------------------------------------------------------------

static int32_t Wrap_Add32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
static int32_t Wrap_Sub32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }

// Whole duration in nanoseconds, which wraps beyond about 292 years (2 to the 63rd nanoseconds);
// one hour gives 3,600,000,000,000.
static int64_t Total_Nanos(const Value *t) {
    return Wrap_Add(Wrap_Mul(t->seconds, NANOS_PER_SECOND), t->nanos);
}

// Computed in double so scaling cannot wrap; it is exact up to 2 to the 53rd nanoseconds, about
// 104 days.
static double Total_Nanos_Double(const Value *t) {
    return (double)t->seconds * (double)NANOS_PER_SECOND + (double)t->nanos;
}

// Truncating division keeps seconds and nanos the same sign: -1,500,000,000 gives -1 second and
// -500,000,000 nanos.
static void Set_Time_From_Nanos(Value *out, int64_t q) {
    Set_Time(out, q / NANOS_PER_SECOND, (int32_t)(q % NANOS_PER_SECOND));
}

static void Time_With_Time(Value *out, const Value *a, const Value *b, Arith_Op op) {
    // Add and subtract work field by field, each wrapping at its own width. Seconds and nanos go
    // to Set_Time separately, with no carry between them here.
    switch (op) {
    case OP_ADD:
        Set_Time(out, Wrap_Add(a->seconds, b->seconds), Wrap_Add32(a->nanos, b->nanos));
        return;
    case OP_SUBTRACT:
        Set_Time(out, Wrap_Sub(a->seconds, b->seconds), Wrap_Sub32(a->nanos, b->nanos));
        return;
    case OP_DIVIDE: {
        // Division is the ratio of two durations as a truncated integer: 1:30:00 divided by
        // 0:20:00 gives 4.
        int64_t divisor = Total_Nanos(b);
        if (divisor == 0) Throw_Error("divide-by-zero");
        Set_Integer(out, Wrap_Div(Total_Nanos(a), divisor));
        return;
    }
    default: Throw_Cannot_Use(op, a, b);
    }
}

// The scalar of a time operation counts seconds for add and subtract, and scales the
// whole duration for multiply and divide.
static void Time_With_Number(Value *out, const Value *t, double s, Arith_Op op, const Value *a, const Value *b) {
    // Add rounds the scalar half away and keeps nanos, so 0:00:10 + 2.5 gives 0:00:13. a and b are
    // passed only so the error names the operands in their written order.
    switch (op) {
    case OP_ADD: Set_Time(out, Wrap_Add(t->seconds, Round_Half_Away(s)), t->nanos); return;
    case OP_SUBTRACT: Set_Time(out, Wrap_Sub(t->seconds, Round_Half_Away(s)), t->nanos); return;
    // Multiply rounds the scaled nanoseconds half away: 0:00:01.5 * 3 gives 4,500,000,000 nanos,
    // which is 0:00:04.5.
    case OP_MULTIPLY: Set_Time_From_Nanos(out, Round_Half_Away(Total_Nanos_Double(t) * s)); return;
    case OP_DIVIDE:
        if (s == 0.0) Throw_Error("divide-by-zero");
        // Divide floors, so 0:00:10 / 3 gives 3,333,333,333 nanos, and a negative quotient rounds
        // away from zero.
        Set_Time_From_Nanos(out, Truncate_To_Int64(std::floor(Total_Nanos_Double(t) / s)));
        return;
    default: Throw_Cannot_Use(op, a, b);
    }
}

// --- dates ------------------------------------------------------------------

// A date moved past what the calendar can hold is out of range; amount names the step.
static void Set_Date_Day(Value *out, const Value *date, __int128 day, const Value *amount) {
    // day arrives as 128 bits, so a step of any int64 size is range-checked before it can
    // overflow. When Error_Value_Text is absent, the error carries no text.
    if (!Calendar_Holds_Day(day)) Throw_Error("out-of-range", Error_Value_Text ? Error_Value_Text(amount) : nullptr);
    Date_Parts d = Date_Of(date);
    d.day = (int64_t)day;
    Set_Date(out, d, Date_Has_Time(date));
}

static void Date_Plus_Days(Value *out, const Value *date, const Value *days, Arith_Op op) {
    __int128 n = op == OP_ADD ? (__int128)days->integer : -(__int128)days->integer;
    Set_Date_Day(out, date, Date_Of(date).day + n, days);
}

// Moves the time of day by a whole number of seconds, carrying into the day number.
static void Date_With_Time(Value *out, const Value *date, const Value *time, Arith_Op op) {
    if (!(date->flags & VALUE_HAS_TIME)) Throw_Error("cannot-use", Arith_Op_Name(op), "date!");
    Date_Parts parts = Date_Of(date);
    __int128 secs = op == OP_ADD ? (__int128)parts.secs + time->seconds
                                 : (__int128)parts.secs - time->seconds;
    // C++ division truncates, so a negative remainder is moved into 0..86399 and one day is
    // borrowed. 1:00 - 2:00 gives -3600, then 82800 on the previous day; 23:00 + 2:00 gives carry
    // 1 and rest 3600.
    __int128 carry = secs / SECONDS_PER_DAY, rest = secs % SECONDS_PER_DAY;
    if (rest < 0) {
        rest += SECONDS_PER_DAY;
        carry -= 1;
    }
    Set_Date_Day(out, date, parts.day + carry, time);
    parts = Date_Of(out);
    parts.secs = (int64_t)rest;
    Set_Date(out, parts, true);
}

static bool Date_Arithmetic(Value *out, const Value *a, const Value *b, Arith_Op op) {
    // With a date on the right, only add with an integer or a time is taken; returning false lets
    // the remaining rules run.
    bool add_or_sub = op == OP_ADD || op == OP_SUBTRACT;
    if (a->type == TYPE_DATE) {
        if (b->type == TYPE_INTEGER && add_or_sub) {
            Date_Plus_Days(out, a, b, op);
            return true;
        }
        if (b->type == TYPE_TIME && add_or_sub) {
            Date_With_Time(out, a, b, op);
            return true;
        }
        if (b->type == TYPE_DATE && op == OP_SUBTRACT) {
            Set_Integer(out, Wrap_Sub(Date_Of(a).day, Date_Of(b).day));
            return true;
        }
        Throw_Cannot_Use(op, a, b);
    }
    if (b->type == TYPE_DATE && op == OP_ADD) {
        if (a->type == TYPE_INTEGER) {
            Date_Plus_Days(out, b, a, OP_ADD);
            return true;
        }
        if (a->type == TYPE_TIME) {
            Date_With_Time(out, b, a, OP_ADD);
            return true;
        }
    }
    return false;
}

// --- money ------------------------------------------------------------------

static void Money_With_Money(Value *out, const Value *a, const Value *b, Arith_Op op) {
    // Money is stored as ten-thousandths of the unit. Two amounts can only add, subtract or
    // divide, and division gives a plain decimal ratio: $10 / $4 gives 2.5.
    switch (op) {
    case OP_ADD: Set_Money(out, Wrap_Add(a->integer, b->integer)); return;
    case OP_SUBTRACT: Set_Money(out, Wrap_Sub(a->integer, b->integer)); return;
    case OP_DIVIDE:
        if (b->integer == 0) Throw_Error("divide-by-zero");
        Set_Decimal(out, (double)a->integer / (double)b->integer);
        return;
    default: Throw_Cannot_Use(op, a, b);
    }
}

static void Money_With_Number(Value *out, const Value *a, const Value *b, Arith_Op op) {
    int64_t units = a->integer;
    double s = Number_As_Double(b);
    switch (op) {
    // The scalar counts whole units and is scaled by 10000 and rounded: $12.50 + 1.25 is 125000 +
    // 12500, which is $13.75.
    case OP_ADD: Set_Money(out, Wrap_Add(units, Round_Half_Away(s * 10000.0))); return;
    case OP_SUBTRACT: Set_Money(out, Wrap_Sub(units, Round_Half_Away(s * 10000.0))); return;
    // Multiply and divide scale the stored count and round halves away: $10 / 3 gives 33333, which
    // is $3.3333.
    case OP_MULTIPLY: Set_Money(out, Round_Half_Away((double)units * s)); return;
    case OP_DIVIDE:
        if (s == 0.0) Throw_Error("divide-by-zero");
        Set_Money(out, Round_Half_Away((double)units / s));
        return;
    default: Throw_Cannot_Use(op, a, b);
    }
}

static void Number_With_Money(Value *out, const Value *a, const Value *b, Arith_Op op) {
    double s = Number_As_Double(a);
    int64_t units = b->integer;
    switch (op) {
    // A number may come first only to add, subtract or multiply: 2 - $0.50 gives 15000, which is
    // $1.50.
    case OP_ADD: Set_Money(out, Wrap_Add(Round_Half_Away(s * 10000.0), units)); return;
    case OP_SUBTRACT: Set_Money(out, Wrap_Sub(Round_Half_Away(s * 10000.0), units)); return;
    case OP_MULTIPLY: Set_Money(out, Round_Half_Away(s * (double)units)); return;
    default: Throw_Cannot_Use(op, a, b);
    }
}

// --- dispatch ---------------------------------------------------------------

bool Temporal_Arithmetic(Value *out, const Value *a, const Value *b, Arith_Op op) {
    int ta = a->type, tb = b->type;
    // Dates go first. Date_Arithmetic throws for any unmatched date on the left, so only
    // right-hand dates get past it, and no rule below accepts them.
    if (ta == TYPE_DATE || tb == TYPE_DATE) {
        if (Date_Arithmetic(out, a, b, op)) return true;
    }
    if (ta == TYPE_TIME && tb == TYPE_TIME) {
        Time_With_Time(out, a, b, op);
        return true;
    }
    if (ta == TYPE_TIME && Is_Number(b)) {
        Time_With_Number(out, a, Number_As_Double(b), op, a, b);
        return true;
    }
    // With the number first, only add and multiply are taken. 5 - 0:01 falls through to false and
    // so to cannot-use.
    if (Is_Number(a) && tb == TYPE_TIME && (op == OP_ADD || op == OP_MULTIPLY)) {
        Time_With_Number(out, b, Number_As_Double(a), op, a, b);
        return true;
    }
    if (ta == TYPE_MONEY && tb == TYPE_MONEY) {
        Money_With_Money(out, a, b, op);
        return true;
    }
    if (ta == TYPE_MONEY && Is_Number(b)) {
        Money_With_Number(out, a, b, op);
        return true;
    }
    if (Is_Number(a) && tb == TYPE_MONEY) {
        Number_With_Money(out, a, b, op);
        return true;
    }
    return false;
}
