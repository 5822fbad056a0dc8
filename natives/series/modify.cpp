// Series changed in place: append, insert, change, remove, clear, reverse and the
// line-break natives. Every value viewing the same series sees the change. Text targets
// take the form text of other values; block targets take values as cells.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/function.h"
#include "natives/series/series_args.h"
#include "text/mold.h"

// Argument cells of insert and change.
enum {
    INSERT_SERIES = 0, INSERT_VALUE = 1, INSERT_PART = 2, INSERT_RANGE = 3,
    INSERT_ONLY = 4, INSERT_DUP = 5, INSERT_COUNT = 6,
};
// Argument cells of remove and reverse.
enum { REMOVE_PART = 1, REMOVE_RANGE = 2 };

// --- shared helpers ---------------------------------------------------------------

static bool Is_Text_Target(int t) {
    return t == TYPE_STRING || t == TYPE_FILE || t == TYPE_URL || t == TYPE_EMAIL;
}

[[noreturn]] static void Throw_Too_Long(int64_t n) {
    char text[32];
    snprintf(text, sizeof text, "%lld", (long long)n);
    Throw_Error("out-of-range", text);
}

// Room for extra more elements, or an out-of-range error when no series can hold them.
static void Reserve(Series *s, int64_t n, int64_t count) {
    int64_t total = Growth_Total(s, n, count);
    if (total < 0) Throw_Too_Long(count);
    Ensure_Capacity(s, (int64_t)s->length + total);
}

// Adds the form text of v, cut at an embedded NUL as C text would be.
static void Add_Form_Text(std::string &text, const Value *v) {
    if (v->type == TYPE_STRING && v->series) {
        const char *from = Text_At(v->series, (int32_t)Clamped_Index(v));
        text.append(from, strnlen(from, (size_t)Remaining(v)));
    } else if (v->type == TYPE_CHAR) {
        if (v->chr) text.push_back((char)v->chr);
    } else {
        const char *formed = Form_To_Text(v);
        if (formed) text.append(formed);
    }
}

// The text insert and change put into a string: a block gives the form texts of its
// cells run together, any other value its own form text.
static std::string Insert_Text(const Value *v) {
    std::string text;
    if (v->type == TYPE_BLOCK && v->series) {
        Series *s = v->series;
        for (int32_t i = (int32_t)Clamped_Index(v); i < s->length; i++) Add_Form_Text(text, Cell_At(s, i));
    } else {
        Add_Form_Text(text, v);
    }
    return text;
}

// The bytes a binary target takes from a value.
static std::string Binary_Bytes(const Value *v) {
    std::string bytes;
    if (v->type == TYPE_BINARY || v->type == TYPE_STRING || v->type == TYPE_FILE ||
        v->type == TYPE_URL || v->type == TYPE_EMAIL || v->type == TYPE_TAG) {
        if (v->series) bytes.assign(Text_At(v->series, (int32_t)Clamped_Index(v)), (size_t)Remaining(v));
    } else if (v->type == TYPE_CHAR) {
        bytes.push_back((char)v->chr);
    } else {
        Add_Form_Text(bytes, v);
    }
    return bytes;
}

// The cells a block value contributes from its index, copied out of the source when it
// is the very series about to move.
static const Value *Source_Cells(const Value *v, const Series *target, int64_t n) {
    const Value *from = Cell_At(v->series, (int32_t)Clamped_Index(v));
    if (v->series != target || n == 0) return from;
    Value *copy = Mem_New<Value>((size_t)n);
    memcpy((void *)copy, from, sizeof(Value) * (size_t)n);
    return copy;
}

// Replaces the removed elements at position by the inserted ones with a single move.
static void Splice(Series *s, int64_t position, int64_t removed, int64_t inserted) {
    if (removed > s->length - position) removed = s->length - position;
    if (inserted > removed) Open_Gap(s, position + removed, inserted - removed);
    else if (inserted < removed) Remove_Span(s, position + inserted, removed - inserted);
}

// The repetition count of /dup: 1 without it.
static int64_t Dup_Count(const Value *args, int count) {
    if (!Ref_Set(args, count, INSERT_DUP)) return 1;
    const Value *n = Ref_Arg(args, count, INSERT_COUNT);
    if (n && n->type == TYPE_INTEGER) return n->integer;
    if (n && n->type == TYPE_DECIMAL && n->decimal == n->decimal)
        return n->decimal >= 9.0e18 ? INT64_MAX : (n->decimal <= -9.0e18 ? INT64_MIN : (int64_t)n->decimal);
    return 1;
}

// --- append -----------------------------------------------------------------------

static void Append_Other(Value *out, const Value *target, const Value *v);

void N_append(Value *out, Value *args, int) {
    const Value *target = &args[0];
    const Value *v = &args[1];
    Series *s = target->series;
    // one value to a block with room for it: stored at the tail
    if (target->type == TYPE_BLOCK && s && v->type != TYPE_BLOCK && s->length < s->capacity) {
        *out = *target;
        s->data.cells[s->length++] = *v;
        return;
    }
    Append_Other(out, target, v);
}

__attribute__((noinline)) static void Append_Other(Value *out, const Value *target, const Value *v) {
    *out = *target;
    Series *s = target->series;
    if (target->type == TYPE_BLOCK && s) {
        if (v->type != TYPE_BLOCK || !v->series) {
            Append_Value(s, v);
            return;
        }
        int64_t n = Remaining(v);
        Reserve(s, n, 1);
        // the buffer may have moved, and the value may be this very series
        memcpy((void *)Cell_At(s, s->length), Cell_At(v->series, (int32_t)Clamped_Index(v)), sizeof(Value) * (size_t)n);
        s->length += (int32_t)n;
    } else if (Is_Text_Target(target->type) && s) {
        if (v->type == TYPE_CHAR) {
            if (v->chr) Append_Byte(s, v->chr);
            return;
        }
        if (v->type == TYPE_STRING && v->series) {
            // the text itself, cut at an embedded NUL as Add_Form_Text cuts it; it is read
            // again after the room is made, as it may be this very string
            int32_t at = (int32_t)Clamped_Index(v);
            size_t n = strnlen(Text_At(v->series, at), (size_t)Remaining(v));
            Reserve(s, (int64_t)n, 1);
            Append_Bytes(s, Text_At(v->series, at), n);
            return;
        }
        std::string text;
        Add_Form_Text(text, v);
        Reserve(s, (int64_t)text.size(), 1);
        Append_Bytes(s, text.data(), text.size());
    } else if (target->type == TYPE_BINARY && s) {
        std::string bytes = Binary_Bytes(v);
        Reserve(s, (int64_t)bytes.size(), 1);
        Append_Bytes(s, bytes.data(), bytes.size());
    }
}

// --- insert -----------------------------------------------------------------------

static void Insert_Cells(Value *out, const Value *target, const Value *v, bool only, int64_t reps) {
    Series *s = target->series;
    int64_t position = Clamped_Index(target);
    bool splice = v->type == TYPE_BLOCK && !only && v->series;
    int64_t n = splice ? Remaining(v) : 1;
    const Value *cells = splice ? Source_Cells(v, s, n) : v;
    Reserve(s, n, reps);
    Open_Gap(s, position, n * reps);
    for (int64_t r = 0; r < reps && n > 0; r++)
        memcpy((void *)Cell_At(s, (int32_t)(position + r * n)), cells, sizeof(Value) * (size_t)n);
    out->index = (int32_t)(position + n * reps);
}

static void Insert_Bytes(Value *out, const Value *target, const std::string &bytes, int64_t reps, bool advance) {
    Series *s = target->series;
    int64_t position = Clamped_Index(target);
    int64_t n = (int64_t)bytes.size();
    Reserve(s, n, reps);
    Open_Gap(s, position, n * reps);
    for (int64_t r = 0; r < reps && n > 0; r++) memcpy(Bytes_At(s, (int32_t)(position + r * n)), bytes.data(), (size_t)n);
    out->index = (int32_t)(advance ? position + n * reps : position);
}

void N_insert(Value *out, Value *args, int count) {
    const Value *target = &args[INSERT_SERIES];
    const Value *v = &args[INSERT_VALUE];
    *out = *target;
    int64_t reps = Dup_Count(args, count);
    if (reps < 1 || !Has_Series(target->type) || !target->series) return;
    if (target->type == TYPE_BLOCK || target->type == TYPE_PAREN)
        Insert_Cells(out, target, v, Ref_Set(args, count, INSERT_ONLY), reps);
    else if (Is_Text_Target(target->type))
        Insert_Bytes(out, target, Insert_Text(v), reps, true);
    else if (target->type == TYPE_BINARY)
        Insert_Bytes(out, target, Binary_Bytes(v), reps, false);
}

// --- change -----------------------------------------------------------------------

static void Change_Cells(Value *out, const Value *target, const Value *v, bool only, int64_t removed, int64_t reps) {
    Series *s = target->series;
    int64_t position = Clamped_Index(target);
    bool splice = v->type == TYPE_BLOCK && !only && v->series;
    int64_t n = splice ? Remaining(v) : 1;
    const Value *cells = splice ? Source_Cells(v, s, n) : v;
    // Each repetition replaces the next `removed` cells, so all of them together replace
    // reps * removed cells (at most to the tail) in one move, with room checked first.
    Reserve(s, n, reps);
    int64_t rest = s->length - position;
    int64_t gone = removed > 0 && reps > rest / removed ? rest : removed * reps;
    Splice(s, position, gone, n * reps);
    for (int64_t r = 0; r < reps && n > 0; r++)
        memcpy((void *)Cell_At(s, (int32_t)(position + r * n)), cells, sizeof(Value) * (size_t)n);
    out->index = (int32_t)(position + n * reps);
}

static void Change_Text(Value *out, const Value *target, const Value *v, int64_t removed) {
    Series *s = target->series;
    int64_t position = Clamped_Index(target);
    std::string text = Insert_Text(v);
    int64_t n = (int64_t)text.size();
    Reserve(s, n, 1);
    Splice(s, position, removed, n);
    memcpy(Bytes_At(s, (int32_t)position), text.data(), (size_t)n);
    out->index = (int32_t)(position + n);
}

void N_change(Value *out, Value *args, int count) {
    const Value *target = &args[INSERT_SERIES];
    const Value *v = &args[INSERT_VALUE];
    *out = *target;
    if (!Has_Series(target->type) || !target->series) return;
    int64_t removed = Ref_Set(args, count, INSERT_PART)
                          ? Part_Count(target, Ref_Arg(args, count, INSERT_RANGE), 1) : 1;
    if (target->type == TYPE_BLOCK || target->type == TYPE_PAREN) {
        int64_t reps = Dup_Count(args, count);
        if (reps < 1) return;
        Change_Cells(out, target, v, Ref_Set(args, count, INSERT_ONLY), removed, reps);
    } else if (target->type == TYPE_STRING) {
        Change_Text(out, target, v, removed);
    }
}

// --- remove and clear ---------------------------------------------------------------

static bool Is_Editable(const Value *v) {
    return (v->type == TYPE_STRING || v->type == TYPE_BINARY || v->type == TYPE_BLOCK) && v->series;
}

void N_remove(Value *out, Value *args, int count) {
    const Value *target = &args[0];
    *out = *target;
    if (!Is_Editable(target)) return;
    int64_t n = Ref_Set(args, count, REMOVE_PART) ? Part_Count(target, Ref_Arg(args, count, REMOVE_RANGE), 1) : 1;
    if (target->index >= 0 && target->index < target->series->length) Remove_Span(target->series, target->index, n);
}

void N_clear(Value *out, Value *args, int) {
    const Value *target = &args[0];
    *out = *target;
    if (!Is_Editable(target)) return;
    Series *s = target->series;
    int64_t at = Clamped_Index(target);
    if (at >= s->length) return;
    // drop the cells so the collector can reclaim what they held
    if (s->kind == KIND_CELLS) memset((void *)Cell_At(s, (int32_t)at), 0, sizeof(Value) * (size_t)(s->length - at));
    Set_Series_Length(s, at);
}

// --- reverse ------------------------------------------------------------------------

void N_reverse(Value *out, Value *args, int count) {
    const Value *v = &args[0];
    *out = *v;
    if (v->type == TYPE_PAIR) {
        Set_Pair(out, Pair_Y(v), Pair_X(v));
        return;
    }
    if (!Is_Editable(v)) return;
    Series *s = v->series;
    int64_t from = Clamped_Index(v);
    int64_t upto = s->length;
    if (Ref_Set(args, count, REMOVE_PART)) {
        const Value *range = Ref_Arg(args, count, REMOVE_RANGE);
        if (range && range->type == TYPE_INTEGER)
            upto = range->integer > s->length - from ? s->length : from + range->integer;
        else if (range && Has_Series(range->type))
            upto = std::min<int64_t>(range->index, s->length);
    }
    if (upto <= from) return;
    if (s->kind == KIND_CELLS) std::reverse(Cell_At(s, (int32_t)from), Cell_At(s, (int32_t)upto));
    else std::reverse(Bytes_At(s, (int32_t)from), Bytes_At(s, (int32_t)upto));
}

// --- line breaks --------------------------------------------------------------------

// Blocks carry no per-element line-break markers: new-line records nothing.
void N_new_line(Value *out, Value *args, int) { *out = args[0]; }
void N_new_line_q(Value *out, Value *, int) { Set_Logic(out, 0); }
