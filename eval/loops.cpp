// The loop natives: while, until, loop, repeat, foreach, forall, forskip, for, forever and
// remove-each. Bodies run in the current context; after every run a pending
// break ends the loop (and is cleared) and a pending return ends it for the enclosing call.
#include <climits>
#include <cstdlib>

#include "core/context.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "core/arith.h"
#include "core/compare.h"

// --- iteration limit and the common loop rule --------------------------------

// T2_LOOP_LIMIT, read on first use: 0 is unlimited, a negative value lets no limited loop run.
static int32_t Loop_Limit = 0;
static bool Loop_Limit_Read = false;

__attribute__((noinline)) static void Read_Loop_Limit_Once() {
    {
        Loop_Limit_Read = true;
        const char *text = getenv("T2_LOOP_LIMIT");
        if (text) {
            long n = strtol(text, nullptr, 10);
            if (n > INT32_MAX) n = INT32_MAX;
            if (n < INT32_MIN) n = INT32_MIN;
            Loop_Limit = (int32_t)n;
        }
    }
}

static inline int32_t Read_Loop_Limit() {
    if (!Loop_Limit_Read) [[unlikely]]
        Read_Loop_Limit_Once();
    return Loop_Limit;
}

// True when a limited loop that has already run its body `runs` times must not run it again.
static inline bool Limit_Reached(int64_t runs) {
    int32_t limit = Read_Loop_Limit();
    return limit != 0 && runs >= limit;
}

// After a body run: a break ends the loop and is consumed here; a return ends the loop and
// stays pending so the enclosing function call takes its value.
static inline bool Loop_Must_End() {
    // an empty body takes no evaluation step, so a Ctrl-C is looked for here too
    Check_Interrupt();
    if (Unwind_Flag == UNWIND_NONE) return false;
    if (Unwind_Flag == UNWIND_BREAK) Unwind_Flag = UNWIND_NONE;
    return true;
}

// --- argument helpers ----------------------------------------------------------

static void Need_Word(const Value *v, const char *native) {
    if (!Is_Word_Type(v->type)) Throw_Expect_Arg(native, "word", "word!");
}

// Counts arrive as integers; a decimal is cut toward zero, anything else is refused.
static int64_t Count_Of(const Value *v, const char *native, const char *param) {
    if (v->type == TYPE_INTEGER) return v->integer;
    if (v->type == TYPE_DECIMAL) return Truncate_To_Int64(v->decimal);
    Throw_Expect_Arg(native, param, "integer!");
}

// Loop variables are set where they are found (a bound word: its context and that context's
// parents; an unbound one: the current chain). A name found nowhere is added to the bound
// context, or to the current context for an unbound word, so a loop inside a function makes
// a word of the call's frame rather than a global one.
static void Set_Loop_Variable(const Value *word, const Value *v) {
    Context *start = word->binding ? word->binding : Current_Context;
    if (!start) start = Root_Context;
    Value *cell = Find_In_Chain_Sym(start, word->sym);
    if (cell) *cell = *v;
    else Context_Append_Sym(start, Word_Name(word), word->sym, v);
}

// The cell a loop's word was last set through, kept for the next round: it is the cell the
// look-up would find while the look-up starts from the same context and no context has
// changed its layout since (the rule the chain look-up memos follow).
struct Loop_Cell {
    Context *start = nullptr;
    Value *cell = nullptr;
    uint64_t stamp = 0;
};

static inline void Set_Loop_Variable_Kept(Loop_Cell *kept, const Value *word, const Value *v) {
    Context *start = word->binding ? word->binding : Current_Context;
    if (!start) start = Root_Context;
    if (kept->cell && kept->start == start && kept->stamp == Layout_Stamp) {
        *kept->cell = *v;
        return;
    }
    Set_Loop_Variable(word, v);
    kept->start = start;
    kept->cell = Find_In_Chain_Sym(start, word->sym);
    kept->stamp = Layout_Stamp;
}

// --- condition loops -------------------------------------------------------------

// The rounds a counted loop may run: its count, or fewer under a loop limit.
static inline int64_t Rounds_Allowed(int64_t count) {
    int32_t limit = Read_Loop_Limit();
    return limit != 0 && limit < count ? limit : count;
}

// One round of a loop's body: Do_Block_In_Place with what cannot change between rounds worked
// out once. The body is a copy the loop holds, so its type is checked on the first round only
// (where Do_Block_In_Place would raise the error), and its start is found once; its length is read
// every round, as the body may change while it runs. Evaluation leaves the current context as
// it found it, so there is none to put back.
static inline __attribute__((always_inline)) void Run_Round(Value *out, const Value *body, int32_t start,
                                                            bool first) {
    if (first && !Is_Block_Type(body->type)) [[unlikely]]
        Throw_Not_A_Block();
    Series *s = body->series;
    if (start >= s->length || Unwind_Flag != UNWIND_NONE) {
        Set_Unset(out);
        return;
    }
    int32_t index = start;
    do Do_Next(out, body, &index);
    while (index < s->length && Unwind_Flag == UNWIND_NONE);
}

// Where a loop's body starts (checked against its length each round).
static inline int32_t Body_Start(const Value *body) { return body->index < 0 ? 0 : body->index; }

void N_while(Value *out, Value *args, int) {
    Value cond = args[0], body = args[1];
    Set_None(out);
    int32_t cond_start = Body_Start(&cond), body_start = Body_Start(&body);
    for (int64_t runs = 0;; runs++) {
        Value test;
        Run_Round(&test, &cond, cond_start, runs == 0);
        // a break or return inside the condition ends the loop like one in the body
        if (Loop_Must_End()) return;
        if (!Value_Is_True(&test)) return;
        if (Limit_Reached(runs)) return;
        Run_Round(out, &body, body_start, runs == 0);
        if (Loop_Must_End()) return;
    }
}

void N_until(Value *out, Value *args, int) {
    Value body = args[0];
    Set_None(out);
    int32_t start = Body_Start(&body);
    for (int64_t runs = 0; !Limit_Reached(runs); runs++) {
        Run_Round(out, &body, start, runs == 0);
        if (Loop_Must_End()) return;
        if (Value_Is_True(out)) return;
    }
}

void N_forever(Value *out, Value *args, int) {
    Value body = args[0];
    Set_None(out);
    int32_t start = Body_Start(&body);
    for (int64_t runs = 0; !Limit_Reached(runs); runs++) {
        Run_Round(out, &body, start, runs == 0);
        if (Loop_Must_End()) return;
    }
}

// --- counted loops ---------------------------------------------------------------

void N_loop(Value *out, Value *args, int) {
    int64_t count = Rounds_Allowed(Count_Of(&args[0], "loop", "count"));
    Value body = args[1];
    Set_None(out);
    int32_t start = Body_Start(&body);
    for (int64_t runs = 0; runs < count; runs++) {
        Run_Round(out, &body, start, runs == 0);
        if (Loop_Must_End()) return;
    }
}

static void Run_Foreach(Value *out, const Value *words, int word_count, const Value &data, const Value &body);

// repeat counts 1, 2 ... up to an integer, or walks the items of a series as foreach does.
void N_repeat(Value *out, Value *args, int) {
    Value word = args[0], body = args[2];
    Need_Word(&word, "repeat");
    if (args[1].type == TYPE_BLOCK || args[1].type == TYPE_PAREN || args[1].type == TYPE_STRING) {
        Set_None(out);
        Run_Foreach(out, &word, 1, args[1], body);
        return;
    }
    int64_t count = Count_Of(&args[1], "repeat", "value");
    Set_None(out);
    Loop_Cell kept;
    count = Rounds_Allowed(count);
    int32_t start = Body_Start(&body);
    for (int64_t i = 1; i <= count; i++) {
        Value n;
        Set_Integer(&n, i);
        Set_Loop_Variable_Kept(&kept, &word, &n);
        Run_Round(out, &body, start, i == 1);
        if (Loop_Must_End()) return;
    }
}

// Integers, chars, money and tuples wrap around when a step passes their largest or smallest
// value; the wrapped value would start the loop over at the far end, so the loop ends there
// (every end the loop could have lies before the point of wrapping).
static bool Step_Wrapped(const Value *current, const Value *next, bool upward) {
    int t = current->type;
    if (next->type != t || (t != TYPE_INTEGER && t != TYPE_CHAR && t != TYPE_MONEY && t != TYPE_TUPLE)) return false;
    int order = Compare_Values(next, current);
    return upward ? order < 0 : order > 0;
}

void N_for(Value *out, Value *args, int) {
    Value word = args[0], end = args[2], bump = args[3], body = args[4];
    Need_Word(&word, "for");
    Set_None(out);
    Value zero;
    Set_Decimal(&zero, 0.0);
    if (Compare_Values(&bump, &zero) == 0) Set_Integer(&bump, 1);
    bool upward = Compare_Values(&bump, &zero) > 0;
    // the iteration runs on a private value, so the body may change the word freely
    Value current = args[1];
    int32_t start = Body_Start(&body);
    Loop_Cell kept;
    for (int64_t run = 0; !Limit_Reached(run); run++) {
        int order = Compare_Values(&current, &end);
        if (upward ? order > 0 : order < 0) return;
        Set_Loop_Variable_Kept(&kept, &word, &current);
        Run_Round(out, &body, start, run == 0);
        if (Loop_Must_End()) return;
        Value next;
        Do_Arithmetic(&next, current, bump, OP_ADD);
        if (Step_Wrapped(&current, &next, upward)) return;
        current = next;
    }
}

// --- series loops ----------------------------------------------------------------

enum { FOREACH_MAX_WORDS = 32 };

// Runs body once per item of data (string chars; block and paren items, word_count at a
// time); any other data runs nothing.
static void Run_Foreach(Value *out, const Value *words, int word_count, const Value &data, const Value &body) {
    int32_t start = Body_Start(&body);
    Loop_Cell kept[FOREACH_MAX_WORDS];
    if (data.type == TYPE_STRING) {
        Series *s = data.series;
        int64_t runs = 0;
        // the body may shorten the string, so the tail is read again every round
        for (int32_t pos = Value_Index_Clamped(&data); pos < s->length; pos++, runs++) {
            if (Limit_Reached(runs)) return;
            Value c;
            Set_Char(&c, *Bytes_At(s, pos));
            Set_Loop_Variable_Kept(&kept[0], &words[0], &c);
            Run_Round(out, &body, start, runs == 0);
            if (Loop_Must_End()) return;
        }
        return;
    }
    if (data.type != TYPE_BLOCK && data.type != TYPE_PAREN) return;
    Series *s = data.series;
    int64_t runs = 0;
    for (int64_t pos = Value_Index_Clamped(&data); pos < s->length; pos += word_count, runs++) {
        if (Limit_Reached(runs)) return;
        for (int k = 0; k < word_count; k++) {
            Value item;
            if (pos + k < s->length) item = *Cell_At(s, (int32_t)(pos + k));
            else Set_None(&item);
            Set_Loop_Variable_Kept(&kept[k], &words[k], &item);
        }
        Run_Round(out, &body, start, runs == 0);
        if (Loop_Must_End()) return;
    }
}

void N_foreach(Value *out, Value *args, int) {
    Value vars = args[0], data = args[1], body = args[2];
    Set_None(out);
    Value words[FOREACH_MAX_WORDS];
    int word_count = 0;
    if (vars.type == TYPE_BLOCK) {
        Series *s = vars.series;
        for (int32_t i = Value_Index_Clamped(&vars); i < s->length && word_count < FOREACH_MAX_WORDS; i++) {
            Need_Word(Cell_At(s, i), "foreach");
            words[word_count++] = *Cell_At(s, i);
        }
    } else {
        Need_Word(&vars, "foreach");
        words[word_count++] = vars;
    }
    if (word_count == 0) return;
    Run_Foreach(out, words, word_count, data, body);
}

void N_remove_each(Value *out, Value *args, int) {
    Value word = args[0], data = args[1], body = args[2];
    *out = data;
    if (data.type != TYPE_BLOCK) return;
    Need_Word(&word, "remove-each");
    Series *s = data.series;
    int32_t pos = Value_Index_Clamped(&data);
    Loop_Cell kept;
    while (pos < s->length) {
        Value item = *Cell_At(s, pos);
        Set_Loop_Variable_Kept(&kept, &word, &item);
        Value verdict;
        Do_Block_In_Place(&verdict, &body, Current_Context);
        if (Loop_Must_End()) return;
        // the body may have shortened the block: only an item still there can go
        if (Value_Is_True(&verdict) && pos < s->length) Remove_Span(s, pos, 1);
        else pos++;
    }
}

// The walking variable of forall and forskip, or null when the word is nowhere.
static Value *Walk_Variable(const Value *word) {
    if (!Is_Word_Type(word->type)) return nullptr;
    return Lookup_Word(word);
}

static bool Walkable(const Value *v) {
    return (v->type == TYPE_STRING || v->type == TYPE_BINARY || v->type == TYPE_BLOCK) &&
           v->index < v->series->length;
}

// Runs body while the variable's series has items, stepping it by skip; the variable gets
// its starting position back however the loop ends, except by an error.
static void Walk_Series(Value *out, const Value *word, int64_t skip, const Value *body) {
    Set_None(out);
    Value *cell = Walk_Variable(word);
    if (!cell) return;
    Value saved = *cell;
    for (int64_t runs = 0; !Limit_Reached(runs); runs++) {
        // the body may grow a context and move its cells, so the word is looked up each time
        cell = Walk_Variable(word);
        if (!cell || !Walkable(cell)) break;
        Do_Block_In_Place(out, body, Current_Context);
        if (Loop_Must_End()) break;
        cell = Walk_Variable(word);
        if (!cell) break;
        if (cell->type != TYPE_STRING && cell->type != TYPE_BINARY && cell->type != TYPE_BLOCK) break;
        int64_t next = (int64_t)cell->index + skip;
        int32_t tail = cell->series->length;
        cell->index = next > tail ? tail : (int32_t)next;
    }
    cell = Walk_Variable(word);
    if (cell) *cell = saved;
}

void N_forall(Value *out, Value *args, int) {
    Value word = args[0], body = args[1];
    Walk_Series(out, &word, 1, &body);
}

void N_forskip(Value *out, Value *args, int) {
    Value word = args[0], body = args[2];
    int64_t skip = args[1].type == TYPE_INTEGER && args[1].integer > 0 ? args[1].integer : 1;
    Walk_Series(out, &word, skip, &body);
}
