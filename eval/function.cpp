// Functions: reading spec blocks into parameter tables, making function and native records,
// gathering arguments from the block being evaluated, and calling. A user function reuses
// one frame context: each call saves the frame's values and restores them on return.
#include "eval/function.h"

#include <alloca.h>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <vector>

#include "core/context.h"
#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/object.h"
#include "eval/path.h"
#include "core/hooks.h"
#include "text/mold.h"
#include "text/scan.h"

Function_Record *Current_Native = nullptr;

// Spec tables while a spec is read; copied into exact-size arrays afterwards.
struct Param_Scratch {
    int32_t param_count, refinement_count, ref_arg_total, local_count;
    const char *param_names[MAX_PARAMS];
    uint32_t param_syms[MAX_PARAMS];
    int32_t param_kinds[MAX_PARAMS];
    const char *ref_names[MAX_REFINEMENTS];
    uint32_t ref_syms[MAX_REFINEMENTS];
    int32_t ref_arg_counts[MAX_REFINEMENTS];
    const char *ref_arg_names[MAX_REF_ARGS];
    uint32_t ref_arg_syms[MAX_REF_ARGS];
    int32_t ref_arg_kinds[MAX_REF_ARGS];
    const char *local_names[MAX_LOCALS];
    uint32_t local_syms[MAX_LOCALS];
};

template <typename T>
static T *Copy_Table(const T *from, int32_t n, bool scanned) {
    size_t bytes = sizeof(T) * (size_t)(n > 0 ? n : 1);
    T *to = static_cast<T *>(scanned ? Mem_Alloc(bytes) : Mem_Alloc_Atomic(bytes));
    if (n > 0) memcpy(to, from, sizeof(T) * (size_t)n);
    return to;
}

static Param_Tables *Finish_Tables(const Param_Scratch &s) {
    Param_Tables *p = Mem_New<Param_Tables>();
    p->param_count = s.param_count;
    p->refinement_count = s.refinement_count;
    p->ref_arg_total = s.ref_arg_total;
    p->local_count = s.local_count;
    p->all_evaluated = 1;
    for (int32_t i = 0; i < s.param_count; i++)
        if (s.param_kinds[i] != PARAM_EVALUATED) p->all_evaluated = 0;
    // Interned names stay reachable from the intern table, but the arrays holding them
    // are still scanned so no name pointer ever hides.
    p->param_names = Copy_Table(s.param_names, s.param_count, true);
    p->param_syms = Copy_Table(s.param_syms, s.param_count, false);
    p->param_kinds = Copy_Table(s.param_kinds, s.param_count, false);
    p->ref_names = Copy_Table(s.ref_names, s.refinement_count, true);
    p->ref_syms = Copy_Table(s.ref_syms, s.refinement_count, false);
    p->ref_arg_counts = Copy_Table(s.ref_arg_counts, s.refinement_count, false);
    p->ref_arg_names = Copy_Table(s.ref_arg_names, s.ref_arg_total, true);
    p->ref_arg_syms = Copy_Table(s.ref_arg_syms, s.ref_arg_total, false);
    p->ref_arg_kinds = Copy_Table(s.ref_arg_kinds, s.ref_arg_total, false);
    p->local_names = Copy_Table(s.local_names, s.local_count, true);
    p->local_syms = Copy_Table(s.local_syms, s.local_count, false);
    return p;
}

static bool Block_Holds_Word(const Value *block, const char *name) {
    Series *s = block->series;
    for (int32_t i = 0; i < s->length; i++) {
        Value *w = Cell_At(s, i);
        if (w->type == TYPE_WORD && strcasecmp(Word_Name(w), name) == 0) return true;
    }
    return false;
}

static int32_t Slots_Used(const Param_Scratch *p) { return p->param_count + p->refinement_count + p->ref_arg_total; }

// A spec with more parameters, refinements, refinement arguments or locals than a call can
// carry is refused, naming the first item past the limit: dropping it would leave its
// argument to be evaluated as an expression of its own.
[[noreturn]] static void Refuse_Spec_Item(const Value *item) { Throw_Error("invalid-arg", Mold_To_Text(item)); }

void Parse_Spec(Function_Record *f, const Value *spec) {
    Param_Scratch scratch;
    Param_Scratch *p = &scratch;
    p->param_count = p->refinement_count = p->ref_arg_total = p->local_count = 0;
    f->passes_return = 0;
    f->runs_in_caller = 0;
    int current_ref = -1;
    bool locals = false;
    if (Is_Block_Type(spec->type)) {
        Series *s = spec->series;
        for (int32_t i = 0; i < s->length; i++) {
            Value *item = Cell_At(s, i);
            if (item->type == TYPE_BLOCK && i == 0 + (Cell_At(s, 0)->type == TYPE_STRING ? 1 : 0)) {
                // The attribute block: [throw] and [transparent] (control functions in the library).
                if (Block_Holds_Word(item, "throw")) f->passes_return = 1;
                if (Block_Holds_Word(item, "transparent")) f->runs_in_caller = 1;
                continue;
            }
            if (item->type == TYPE_REFINEMENT) {
                if (strcasecmp(Word_Name(item), "local") == 0) {
                    locals = true;
                    current_ref = -1;
                    continue;
                }
                locals = false;
                if (p->refinement_count == MAX_REFINEMENTS) Refuse_Spec_Item(item);
                current_ref = p->refinement_count++;
                p->ref_names[current_ref] = Word_Name(item);
                p->ref_syms[current_ref] = item->sym;
                p->ref_arg_counts[current_ref] = 0;
                if (Slots_Used(p) > MAX_ARG_COUNT) Refuse_Spec_Item(item);
                continue;
            }
            if (item->type != TYPE_WORD && item->type != TYPE_GET_WORD && item->type != TYPE_LIT_WORD) continue;
            if (locals) {
                if (p->local_count == MAX_LOCALS) Refuse_Spec_Item(item);
                p->local_names[p->local_count] = Word_Name(item);
                p->local_syms[p->local_count++] = item->sym;
                continue;
            }
            int kind = item->type == TYPE_WORD ? PARAM_EVALUATED : item->type == TYPE_LIT_WORD ? PARAM_LITERAL : PARAM_FETCHED;
            if (current_ref == -1) {
                if (p->param_count == MAX_PARAMS) Refuse_Spec_Item(item);
                p->param_names[p->param_count] = Word_Name(item);
                p->param_syms[p->param_count] = item->sym;
                p->param_kinds[p->param_count++] = kind;
            } else {
                if (p->ref_arg_total == MAX_REF_ARGS) Refuse_Spec_Item(item);
                p->ref_arg_names[p->ref_arg_total] = Word_Name(item);
                p->ref_arg_syms[p->ref_arg_total] = item->sym;
                p->ref_arg_kinds[p->ref_arg_total++] = kind;
                p->ref_arg_counts[current_ref]++;
            }
            if (Slots_Used(p) > MAX_ARG_COUNT) Refuse_Spec_Item(item);
        }
    }
    f->params = Finish_Tables(scratch);
    f->slot_total = p->param_count + p->refinement_count + p->ref_arg_total;
    f->call_route = ROUTE_UNKNOWN;
}

void Set_Function_Value(Value *out, Function_Record *f) {
    Clear_Value(out);
    out->type = f->is_native ? TYPE_NATIVE : TYPE_FUNCTION;
    out->func = f;
}

// The context of the first bound word found in a deep, left-to-right walk.
static Context *First_Binding(const Value *block, int depth) {
    if (depth > 10000) return nullptr;
    Check_Stack();
    Series *s = block->series;
    for (int32_t i = 0; i < s->length; i++) {
        Value *item = Cell_At(s, i);
        if (Is_Bindable_Word(item->type) && item->binding) return item->binding;
        if (Is_Block_Type(item->type)) {
            Context *c = First_Binding(item, depth + 1);
            if (c) return c;
        }
    }
    return nullptr;
}

static void Build_Frame(Function_Record *f) {
    Param_Tables *p = f->params;
    Context *frame = Make_Context(f->defining);
    Value none;
    Set_None(&none);
    for (int i = 0; i < p->param_count; i++) Context_Append_Sym(frame, p->param_names[i], p->param_syms[i], &none);
    int arg = 0;
    for (int r = 0; r < p->refinement_count; r++) {
        Context_Append_Sym(frame, p->ref_names[r], p->ref_syms[r], &none);
        for (int k = 0; k < p->ref_arg_counts[r]; k++, arg++)
            Context_Append_Sym(frame, p->ref_arg_names[arg], p->ref_arg_syms[arg], &none);
    }
    for (int i = 0; i < p->local_count; i++) Context_Append_Sym(frame, p->local_names[i], p->local_syms[i], &none);
    f->frame = frame;
}

Function_Record *Make_Function(const Value *spec, const Value *body) {
    Function_Record *f = Mem_New<Function_Record>();
    f->refcount = 1;
    f->native_index = -1;
    f->spec = *spec;
    f->body = *body;
    Context *def = Is_Block_Type(body->type) ? First_Binding(body, 0) : nullptr;
    if (!def && Is_Block_Type(spec->type)) def = First_Binding(spec, 0);
    f->defining = def ? def : Current_Context;
    Parse_Spec(f, spec);
    Build_Frame(f);
    if (Is_Block_Type(body->type)) Bind_Block(body, f->frame, false);
    return f;
}

// For each row of the natives table, the most argument cells its handler may read: the
// longest spec the row has been given (the library's own definition at start-up among them).
// A native redefined with a shorter spec still hands its handler that many cells.
static std::vector<int32_t> Row_Cells;

// The Integer_Op of each row of the natives table.
static int32_t *Integer_Op_Of_Row = nullptr;

static void Find_Integer_Op_Rows() {
    static const struct { const char *name; Integer_Op op; } rows[] = {
        {"add", IOP_ADD}, {"subtract", IOP_SUBTRACT}, {"multiply", IOP_MULTIPLY}, {"divide", IOP_DIVIDE},
        {"remainder", IOP_REMAINDER}, {"lesser?", IOP_LESSER},
        {"greater?", IOP_GREATER}, {"lesser-or-equal?", IOP_LESSER_EQUAL},
        {"greater-or-equal?", IOP_GREATER_EQUAL}, {"equal?", IOP_EQUAL}, {"not-equal?", IOP_NOT_EQUAL},
    };
    int32_t *table = static_cast<int32_t *>(calloc((size_t)Natives_Count + 1, sizeof(int32_t)));
    for (auto &r : rows) {
        int row = Find_Native_Row(r.name);
        if (row >= 0 && row < Natives_Count) table[row] = r.op;
    }
    Integer_Op_Of_Row = table;
}

void Resolve_Native_Row(Function_Record *f, int row) {
    f->native_index = row;
    f->call_route = ROUTE_UNKNOWN;
    f->integer_op = IOP_NONE;
    if (row < 0 || row >= Natives_Count) return;
    if (!f->host_handler && !f->is_routine) {
        if (!Integer_Op_Of_Row) Find_Integer_Op_Rows();
        f->integer_op = Integer_Op_Of_Row[row];
    }
    if (Row_Cells.empty()) Row_Cells.assign((size_t)Natives_Count, 0);
    if (Row_Cells[(size_t)row] < f->slot_total) Row_Cells[(size_t)row] = f->slot_total;
}

Function_Record *Make_Native_Record(const char *name, const char *spec_text, int row) {
    Function_Record *f = Mem_New<Function_Record>();
    f->refcount = 1;
    f->name = name ? Intern_Name(name) : nullptr;
    f->is_native = 1;
    Value spec;
    Scan_Source(&spec, spec_text, strlen(spec_text));
    f->spec = spec;
    Parse_Spec(f, &spec);
    Resolve_Native_Row(f, row);
    return f;
}

Function_Record *Make_Host_Native(const char *name, const char *spec_text, Native_Handler handler) {
    Function_Record *f = Make_Native_Record(name, spec_text, -1);
    f->host_handler = handler;
    f->call_route = ROUTE_UNKNOWN;
    return f;
}

int Refinement_Slot(Function_Record *f, const char *name) {
    Param_Tables *p = f->params;
    int slot = p->param_count;
    for (int r = 0; r < p->refinement_count; r++) {
        if (strcmp(p->ref_names[r], name) == 0) return slot;
        slot += 1 + p->ref_arg_counts[r];
    }
    return -1;
}

// Frames and argument lists are mostly a few cells long: those are copied and cleared cell by
// cell in place, longer ones through the library routines.
static inline void Copy_Cells(Value *to, const Value *from, int32_t n) {
    if (n == 1) {
        to[0] = from[0];
        return;
    }
    if (n == 2) {
        to[0] = from[0];
        to[1] = from[1];
        return;
    }
    switch (n) {
    case 4: to[3] = from[3]; [[fallthrough]];
    case 3: to[2] = from[2]; [[fallthrough]];
    case 2: to[1] = from[1]; [[fallthrough]];
    case 1: to[0] = from[0]; [[fallthrough]];
    case 0: return;
    default: memmove(to, from, sizeof(Value) * (size_t)n);
    }
}

static inline void Clear_Cells(Value *cells, int32_t n) {
    switch (n) {
    case 4: Clear_Value(&cells[3]); [[fallthrough]];
    case 3: Clear_Value(&cells[2]); [[fallthrough]];
    case 2: Clear_Value(&cells[1]); [[fallthrough]];
    case 1: Clear_Value(&cells[0]); [[fallthrough]];
    case 0: return;
    default: memset(cells, 0, sizeof(Value) * (size_t)n);
    }
}

// --- argument gathering ----------------------------------------------------

static int Row_Do = -2, Row_Make = -2, Row_Either = -2, Row_If_Native = -2;
static void Find_Do_Make_Rows();

static void Take_Argument(Value *slot, int kind, const Value *block, int32_t *index) {
    Series *s = block->series;
    if (*index >= s->length) {
        Set_Unset(slot);
        return;
    }
    if (kind == PARAM_EVALUATED) {
        Do_Next(slot, block, index);
        return;
    }
    const Value *item = Cell_At(s, (*index)++);
    if (kind == PARAM_LITERAL) {
        if (item->type == TYPE_WORD || item->type == TYPE_SET_WORD || item->type == TYPE_LIT_WORD) {
            *slot = *item;
            slot->type = TYPE_WORD;
            return;
        }
        if (item->type == TYPE_GET_WORD) {
            Value *cell = Lookup_Word(item);
            if (cell) *slot = *cell;
            else Set_Unset(slot);
            return;
        }
    }
    *slot = *item;
}

static bool Is_Word_Named(const Value *v, const char *name) {
    return v->type == TYPE_WORD && strcasecmp(Word_Name(v), name) == 0;
}

static void Apply_Do(Value *out, Function_Record *f, const Value *block, int32_t *index) {
    Value arg;
    Do_Next(&arg, block, index);
    if (arg.type == TYPE_FUNCTION || arg.type == TYPE_NATIVE) {
        Apply_Function(out, arg.func, block, index);
        return;
    }
    Call_Function(out, f, &arg, 1);
}

static void Apply_Make(Value *out, Function_Record *f, const Value *block, int32_t *index) {
    Value args[4];
    for (auto &a : args) Set_None(&a);
    Do_Next(&args[0], block, index);
    int count = 2;
    Series *s = block->series;
    if (args[0].type == TYPE_DATATYPE && args[0].datatype == TYPE_FUNCTION) {
        Do_Next(&args[1], block, index);
        Do_Next(&args[2], block, index);
        count = 3;
        if (*index < s->length &&
            (Is_Word_Named(Cell_At(s, *index), "make") || Cell_At(s, *index)->type == TYPE_PAREN)) {
            Do_Next(&args[3], block, index);
            count = 4;
        }
    } else if (args[0].type == TYPE_DATATYPE && args[0].datatype == TYPE_ROUTINE) {
        Do_Next(&args[1], block, index);
        Do_Next(&args[2], block, index);
        Do_Next(&args[3], block, index);
        count = 4;
    } else if (args[0].type == TYPE_DATATYPE && args[0].datatype == TYPE_STRUCT) {
        Do_Next(&args[1], block, index);
        if (*index < s->length) Do_Next(&args[2], block, index);
        count = 3;
    } else {
        Do_Next(&args[1], block, index);
    }
    Call_Function(out, f, args, count);
}

// --- the library append without refinements ----------------------------------
//
// The library's append wraps the native: without /only or /dup its body
//     if any [only dup] [...] do <the append native> series :value
// comes down to one call of the native with the first two arguments. A call that finds
// the body still of exactly that shape, its words still naming the natives they named and
// its flags unset, makes that native call directly instead of running the body. Anything
// else (a changed body, a redefined if, any or do, a function passed as the series) runs
// the body as written.

static int Row_If = -2, Row_Any = -2, Row_Append = -2;
static uint32_t Sym_If, Sym_Any, Sym_Do;

static bool Names_Native(const Value *word, Context *frame, uint32_t sym, int row) {
    if (word->type != TYPE_WORD || word->sym != sym) return false;
    Value *cell = Find_In_Chain_Sym(word->binding ? word->binding : frame, sym);
    return cell && cell->type == TYPE_NATIVE && cell->func->native_index == row && !cell->func->host_handler &&
           !cell->func->is_routine;
}

// A word of the body that names frame slot `slot` (bound to the frame, or unbound: the body
// runs in the frame, where slot is the newest entry of its name).
static bool Names_Slot(const Value *word, int type, Function_Record *f, uint32_t sym) {
    return word->type == type && word->sym == sym && (!word->binding || word->binding == f->frame);
}

static bool Has_Plain_Append_Shape(Function_Record *f) {
    Param_Tables *p = f->params;
    if (p->param_count != 2 || p->refinement_count != 2 || p->ref_arg_total != 1 || p->ref_arg_counts[0] != 0 ||
        f->runs_in_caller || f->passes_return || f->body.type != TYPE_BLOCK)
        return false;
    Series *s = f->body.series;
    if (Value_Remaining(&f->body) != 8) return false;
    const Value *b = Cell_At(s, Value_Index_Clamped(&f->body));
    if (b[2].type != TYPE_BLOCK || Value_Remaining(&b[2]) != 2 || b[3].type != TYPE_BLOCK) return false;
    if (f->plain_frame != f->frame->count + 1) return false;
    if (Row_If == -2) {
        Row_If = Find_Native_Row("if");
        Row_Any = Find_Native_Row("any");
        Row_Append = Find_Native_Row("append");
        Sym_If = Symbol_Of("if");
        Sym_Any = Symbol_Of("any");
        Sym_Do = Symbol_Of("do");
    }
    if (Row_Do == -2) Find_Do_Make_Rows();
    const Value *flags = Cell_At(b[2].series, Value_Index_Clamped(&b[2]));
    Context *frame = f->frame;
    return Names_Native(&b[0], frame, Sym_If, Row_If) && Names_Native(&b[1], frame, Sym_Any, Row_Any) &&
           Names_Slot(&flags[0], TYPE_WORD, f, p->ref_syms[0]) && Names_Slot(&flags[1], TYPE_WORD, f, p->ref_syms[1]) &&
           Names_Native(&b[4], frame, Sym_Do, Row_Do) && b[5].type == TYPE_NATIVE &&
           b[5].func->native_index == Row_Append && !b[5].func->host_handler && !b[5].func->is_routine &&
           Names_Slot(&b[6], TYPE_WORD, f, p->param_syms[0]) && Names_Slot(&b[7], TYPE_GET_WORD, f, p->param_syms[1]);
}

// The last body found of that shape, as it was then, with the cells its three native words
// named: while the body's cells are the same, no context along those words' chains has changed
// its layout and the cells still hold the same natives, the shape still holds.
struct Plain_Append_Memo {
    Function_Record *f;
    uint64_t stamp;
    Value cells[8];
    Value flags[2];
    Value *natives[3];
    Function_Record *records[3];
    // The lengths of the body and flags series then, and where their cells began: while the
    // lengths are the same, the same index starts the same number of cells.
    int32_t body_length, body_at, flags_length, flags_at;
};
static Plain_Append_Memo *Append_Memo = nullptr;

static bool Is_Plain_Append(Function_Record *f, const Value *args, int count) {
    if (count != 5 || args[2].type != TYPE_NONE || args[3].type != TYPE_NONE) return false;
    // The series is read by a plain word: a function there would be called, an operator applied.
    if (Is_Function_Type(args[0].type)) return false;
    if (f->plain_frame != f->frame->count + 1) return false;
    Plain_Append_Memo *m = Append_Memo;
    // A function's body value is never replaced: only the cells and length of its series change.
    Series *body = f->body.series;
    if (m && m->f == f && m->stamp == Layout_Stamp) {
        Series *flags = m->cells[2].series;  // the flags block, while the body's third cell is the same
        if (body->length != m->body_length || flags->length != m->flags_length ||
            memcmp(body->data.cells + m->body_at, m->cells, sizeof m->cells) != 0 ||
            memcmp(flags->data.cells + m->flags_at, m->flags, sizeof m->flags) != 0)
            return false;
        for (int k = 0; k < 3; k++)
            if (m->natives[k]->type != TYPE_NATIVE || m->natives[k]->func != m->records[k]) return false;
        return true;
    }
    if (!Has_Plain_Append_Shape(f)) return false;
    // Remember it; the table is a collector root like the chain memos.
    if (!m) m = Append_Memo = static_cast<Plain_Append_Memo *>(Mem_Alloc_Root(sizeof(Plain_Append_Memo)));
    const Value *b = Cell_At(body, Value_Index_Clamped(&f->body));
    m->f = f;
    m->stamp = Layout_Stamp;
    m->body_length = body->length;
    m->body_at = Value_Index_Clamped(&f->body);
    m->flags_length = b[2].series->length;
    m->flags_at = Value_Index_Clamped(&b[2]);
    memcpy(m->cells, b, sizeof m->cells);
    memcpy(m->flags, Cell_At(b[2].series, m->flags_at), sizeof m->flags);
    const int word_at[3] = {0, 1, 4};
    for (int k = 0; k < 3; k++) {
        const Value *w = &b[word_at[k]];
        m->natives[k] = Find_In_Chain_Sym(w->binding ? w->binding : f->frame, w->sym);
        m->records[k] = m->natives[k]->func;
    }
    return true;
}

struct Native_Scope {
    Function_Record *saved;
    explicit Native_Scope(Function_Record *f) : saved(Current_Native) { Current_Native = f; }
    ~Native_Scope() { Current_Native = saved; }
};

static void Find_Do_Make_Rows() {
    Row_Do = Find_Native_Row("do");
    Row_Make = Find_Native_Row("make");
    Row_Either = Find_Native_Row("either");
    Row_If_Native = Find_Native_Row("if");
}

static void Apply_Plain(Value *out, Function_Record *f, const Value *block, int32_t *index);
static void Apply_Conditional(Value *out, Function_Record *f, const Value *block, int32_t *index);

static void Apply_General(Value *out, Function_Record *f, const Value *block, int32_t *index);
static void Finish_Append_Call(Value *out, Function_Record *f, Value *args, int count, int slots);
static void Apply_Library_Append(Value *out, Function_Record *f, const Value *block, int32_t *index);

// A plain call: no refinements, every parameter evaluated, and a function of the library or a
// native of the table other than do and make (which gather their arguments their own way).
__attribute__((noinline)) static int32_t Work_Out_Route(Function_Record *f) {
    if (Row_Do == -2) Find_Do_Make_Rows();
    bool plain = !f->is_routine && f->params->refinement_count == 0 && f->params->all_evaluated;
    if (plain && f->is_native) {
        int row = f->native_index;
        plain = !f->host_handler && row >= 0 && row < Natives_Count && row != Row_Do && row != Row_Make;
    }
    // a function record's body is never replaced, so a plain call need not check it again
    if (plain && !f->is_native && !Is_Block_Type(f->body.type)) plain = false;
    f->call_route = plain ? ROUTE_PLAIN : ROUTE_GENERAL;
    if (plain && f->is_native && f->params->param_count == 3 && f->native_index == Row_Either) f->call_route = ROUTE_EITHER;
    if (plain && f->is_native && f->params->param_count == 2 && f->native_index == Row_If_Native) f->call_route = ROUTE_IF;
    return f->call_route;
}

// The dispatcher keeps no locals of its own, so the plain path is entered without the general
// path's set-up.
void Apply_Function(Value *out, Function_Record *f, const Value *block, int32_t *index) {
    int32_t route = f->call_route;
    if (route == ROUTE_UNKNOWN) [[unlikely]]
        route = Work_Out_Route(f);
    if (route == ROUTE_PLAIN && !Path_Refinement_Count) return Apply_Plain(out, f, block, index);
    if (route >= ROUTE_EITHER && !Path_Refinement_Count) return Apply_Conditional(out, f, block, index);
    if (!Path_Refinement_Count && Append_Memo && f == Append_Memo->f) return Apply_Library_Append(out, f, block, index);
    Apply_General(out, f, block, index);
}

// The refinements of a call: those named in the path, then those written after the arguments,
// each with its own arguments; every flag is set to true or none!.
__attribute__((noinline)) static void Take_Refinements(Function_Record *f, Value *args, const char **refs,
                                                       int ref_count, const Value *block, int32_t *index) {
    Param_Tables *p = f->params;
    // Slot of each refinement's flag, and its first argument in the parameter tables.
    int flag_slot[MAX_REFINEMENTS], first_arg[MAX_REFINEMENTS];
    bool set[MAX_REFINEMENTS] = {};
    int slot = p->param_count, arg = 0;
    for (int r = 0; r < p->refinement_count; r++) {
        flag_slot[r] = slot;
        first_arg[r] = arg;
        slot += 1 + p->ref_arg_counts[r];
        arg += p->ref_arg_counts[r];
    }
    for (int k = 0; k < ref_count; k++) {
        for (int r = 0; r < p->refinement_count; r++) {
            if (strcmp(p->ref_names[r], refs[k]) != 0) continue;
            set[r] = true;
            for (int a = 0; a < p->ref_arg_counts[r]; a++) {
                if (*index < block->series->length) Do_Next(&args[flag_slot[r] + 1 + a], block, index);
                else Set_Unset(&args[flag_slot[r] + 1 + a]);
            }
            break;
        }
    }
    Series *s = block->series;
    while (*index < s->length) {
        Value *item = Cell_At(s, *index);
        if (item->type != TYPE_REFINEMENT) break;
        int match = -1;
        for (int r = 0; r < p->refinement_count; r++)
            if (!set[r] && strcmp(p->ref_names[r], Word_Name(item)) == 0) { match = r; break; }
        if (match < 0) break;
        (*index)++;
        set[match] = true;
        for (int a = 0; a < p->ref_arg_counts[match]; a++)
            Take_Argument(&args[flag_slot[match] + 1 + a], p->ref_arg_kinds[first_arg[match] + a], block, index);
    }
    for (int r = 0; r < p->refinement_count; r++) {
        if (set[r]) Set_Logic(&args[flag_slot[r]], 1);
        else Set_None(&args[flag_slot[r]]);
    }
}

__attribute__((noinline)) static void Apply_General(Value *out, Function_Record *f, const Value *block,
                                                    int32_t *index) {
    const char *refs[MAX_PATH_REFINEMENTS];
    int ref_count = Path_Refinement_Count;
    if (ref_count) memcpy(refs, Path_Refinements, sizeof(const char *) * (size_t)ref_count);
    Path_Refinement_Count = 0;

    if (f->is_native && f->native_index >= 0) {
        if (f->native_index == Row_Do) return Apply_Do(out, f, block, index);
        if (f->native_index == Row_Make) return Apply_Make(out, f, block, index);
    }

    Param_Tables *p = f->params;
    int total = f->slot_total;
    int count = total > MAX_ARG_COUNT ? MAX_ARG_COUNT : total;
    int slots = total > 0 ? total : 1;
    Value few[8];
    Value *args = slots <= 8 ? few : static_cast<Value *>(alloca(sizeof(Value) * (size_t)slots));
    // Each argument slot is written by its argument; the refinement slots start out none!.
    int params = p->param_count;
    if (slots > params) Clear_Cells(args + params, slots - params);

    for (int i = 0; i < params; i++) {
        if (p->param_kinds[i] == PARAM_EVALUATED && *index < block->series->length) Eval_Argument(&args[i], block, index);
        else Take_Argument(&args[i], p->param_kinds[i], block, index);
    }

    // With no refinement named in the path and none written after the arguments, every flag and
    // refinement argument stays none!, as the slots were cleared.
    if (p->refinement_count &&
        (ref_count || (*index < block->series->length && Cell_At(block->series, *index)->type == TYPE_REFINEMENT)))
        Take_Refinements(f, args, refs, ref_count, block, index);
    if (!f->is_native && f->plain_frame > 0) return Finish_Append_Call(out, f, args, count, slots);
    Call_Function(out, f, args, count);
}

// The call of a function with its arguments gathered: the library append of the plain shape,
// its flags unset, calls the native at once; anything else runs the body.
static void Finish_Append_Call(Value *out, Function_Record *f, Value *args, int count, int slots) {
    if (!Is_Plain_Append(f, args, count)) return Call_Function(out, f, args, count);
    // where the body's own run would have stood when the native was called
    Eval_Position_Series = f->body.series;
    Eval_Position_Index = Append_Memo->body_at + 7;
    Function_Record *native = Append_Memo->cells[5].func;
    // the cells past the first two are none! already (the flags and /dup's count)
    if (Row_Cells[(size_t)native->native_index] <= slots) {
        Native_Scope scope(native);
        Set_None(out);
        Natives_Table[native->native_index].handler(out, args, 2);
        return;
    }
    Call_Function(out, native, args, 2);
}

// A call of the library append last found of the plain shape, with no refinement in its path:
// the arguments are taken as Apply_General takes them, without its set-up for any function.
__attribute__((noinline)) static void Apply_Library_Append(Value *out, Function_Record *f, const Value *block,
                                                            int32_t *index) {
    // the shape holds two parameters, two refinements and one refinement argument
    Param_Tables *p = f->params;
    Value args[5];
    for (int i = 0; i < 2; i++) {
        if (p->param_kinds[i] == PARAM_EVALUATED && *index < block->series->length) Eval_Argument(&args[i], block, index);
        else Take_Argument(&args[i], p->param_kinds[i], block, index);
    }
    Clear_Cells(args + 2, 3);
    if (*index < block->series->length && Cell_At(block->series, *index)->type == TYPE_REFINEMENT)
        Take_Refinements(f, args, nullptr, 0, block, index);
    Finish_Append_Call(out, f, args, 5, 5);
}

// --- calls -------------------------------------------------------------------

// Slots past the count (apply with a short block) give none!, not whatever an outer call
// of the same function left in the frame.
static inline void Bind_Slot(Context *frame, uint32_t sym, Value *args, int slot, int count) {
    Value *cell = Find_Word_Sym(frame, sym);
    if (!cell) return;
    if (slot < count) *cell = args[slot];
    else Set_None(cell);
}

// Whether argument slot i is frame slot i for every argument, with no later frame entry of
// the same name: then the arguments can be copied in without looking their names up.
static bool Frame_Is_Plain(Function_Record *f) {
    Param_Tables *p = f->params;
    Context *frame = f->frame;
    if (frame->count < f->slot_total) return false;
    int slot = 0, arg = 0;
    auto expect = [&](uint32_t sym) {
        if (frame->syms[slot] != sym) return false;
        for (int32_t j = slot + 1; j < frame->count; j++)
            if (frame->syms[j] == sym) return false;
        slot++;
        return true;
    };
    for (int i = 0; i < p->param_count; i++)
        if (!expect(p->param_syms[i])) return false;
    for (int r = 0; r < p->refinement_count; r++) {
        if (!expect(p->ref_syms[r])) return false;
        for (int a = 0; a < p->ref_arg_counts[r]; a++, arg++)
            if (!expect(p->ref_arg_syms[arg])) return false;
    }
    return true;
}

static inline __attribute__((always_inline)) void Bind_Arguments(Function_Record *f, Value *args, int count) {
    Param_Tables *p = f->params;
    Context *frame = f->frame;
    if (f->plain_frame == 0) f->plain_frame = Frame_Is_Plain(f) ? frame->count + 1 : -1;
    if (f->plain_frame == frame->count + 1) {
        int total = f->slot_total;
        int given = count < total ? count : total;
        Copy_Cells(frame->values, args, given);
        for (int i = given; i < total; i++) Set_None(&frame->values[i]);
        return;
    }
    for (int i = 0; i < p->param_count; i++) Bind_Slot(frame, p->param_syms[i], args, i, count);
    int slot = p->param_count, arg = 0;
    for (int r = 0; r < p->refinement_count; r++) {
        Bind_Slot(frame, p->ref_syms[r], args, slot++, count);
        for (int a = 0; a < p->ref_arg_counts[r]; a++, slot++, arg++)
            Bind_Slot(frame, p->ref_arg_syms[arg], args, slot, count);
    }
}

// Frames of at most this many words are saved on the machine stack during a call; larger
// snapshots go on the heap, where the calls in progress may hold this many bytes in all before
// deeper recursion is refused as a stack overflow (as the machine stack would refuse it).
static const int32_t Stack_Snapshot_Cells = 64;
static const size_t Snapshot_Heap_Budget = 256u * 1024 * 1024;
static size_t Snapshot_Heap_Bytes = 0;

// The frame's values as they were before a call. They are put back when the call ends, and
// also when an error or throw leaves it, so an outer call of the same function that catches
// the error still sees its own arguments and locals.
struct Frame_Restore {
    Context *frame;
    Value *snapshot;
    int32_t count;
    Context *saved_context;
    size_t heap_bytes;  // what the snapshot holds on the heap (0: it is on the machine stack)
    bool done = false;
    void Put_Back() {
        done = true;
        Snapshot_Heap_Bytes -= heap_bytes;
        if (frame->count > count) Context_Truncate(frame, count);
        Copy_Cells(frame->values, snapshot, count);
        Current_Context = saved_context;
    }
    ~Frame_Restore() {
        if (!done) Put_Back();
    }
};

// A body runs in its frame; the frame's values are put back afterwards (and the current context
// with them), also when an error or throw leaves the body.
// The call itself, once the place for the frame's snapshot is known.
// Body_Known_Block: the call's route was worked out for a body that is a block (which stays so).
template <bool Body_Known_Block = false>
static inline __attribute__((always_inline)) void Run_User_Call(Value *out, Function_Record *f, Value *args,
                                                                 int count, Value *snapshot, size_t heap_bytes) {
    Context *frame = f->frame;
    int32_t saved_count = frame->count;
    Snapshot_Heap_Bytes += heap_bytes;
    Frame_Restore restore{frame, snapshot, saved_count, Current_Context, heap_bytes};
    Copy_Cells(restore.snapshot, frame->values, saved_count);
    Bind_Arguments(f, args, count);
    // the record's body never changes once it is made, so it is walked where it is
    const Value *body = &f->body;
    if (!Body_Known_Block && !Is_Block_Type(body->type)) Throw_Expect_Arg("do", "block", "block!");
    // Parameters and locals are bound to the frame either way; only unbound words differ.
    Current_Context = f->runs_in_caller ? restore.saved_context : frame;
    Series *s = body->series;
    int32_t index = body->index < 0 ? 0 : body->index;
    // every step writes out, so only a body with no step to run sets it here
    if (index >= s->length || Unwind_Flag != UNWIND_NONE) Set_Unset(out);
    else do Do_Next(out, body, &index);
        while (index < s->length && Unwind_Flag == UNWIND_NONE);
    restore.Put_Back();
    // A function marked [throw] leaves a return pending, so a return written inside a
    // library loop such as for or forever also ends the function that contains the loop.
    if (Unwind_Flag == UNWIND_RETURN && !f->passes_return) {
        Unwind_Flag = UNWIND_NONE;
        *out = Return_Slot;
        Set_None(&Return_Slot);
    }
}

// A frame of more than eight words: its snapshot goes on the machine stack while it is small, and
// on the collected heap beyond that (a frame can grow without bound while it runs: loop words
// made by the body).
__attribute__((noinline)) static void Call_User_Wide(Value *out, Function_Record *f, Value *args, int count) {
    int32_t saved_count = f->frame->count;
    size_t snapshot_bytes = sizeof(Value) * (size_t)saved_count;
    size_t heap_bytes = saved_count <= Stack_Snapshot_Cells ? 0 : snapshot_bytes;
    if (heap_bytes && Snapshot_Heap_Bytes + heap_bytes > Snapshot_Heap_Budget) Throw_Stack_Overflow();
    Value *snapshot = heap_bytes ? static_cast<Value *>(Mem_Alloc(heap_bytes))
                                 : static_cast<Value *>(alloca(snapshot_bytes));
    Run_User_Call(out, f, args, count, snapshot, heap_bytes);
}

// A body runs in its frame; the frame's values are put back afterwards (and the current context
// with them), also when an error or throw leaves the body.
template <bool Body_Known_Block = false>
static inline __attribute__((always_inline)) void Call_User(Value *out, Function_Record *f, Value *args,
                                                             int count) {
    if (f->frame->count > 8) [[unlikely]]
        return Call_User_Wide(out, f, args, count);
    Value few[8];
    Run_User_Call<Body_Known_Block>(out, f, args, count, few, 0);
}

void Call_Function(Value *out, Function_Record *f, Value *args, int count) {
    if (f->is_routine) {
        Hooks.call_routine(out, f, args, count);
        return;
    }
    if (f->is_native) {
        if (f->host_handler && f->native_index < 0) {
            Native_Scope scope(f);
            Set_None(out);
            f->host_handler(out, args, count);
            return;
        }
        if (f->native_index < 0 || f->native_index >= Natives_Count)
            Throw_Error("native-not-implemented", f->name ? f->name : "?");
        int32_t cells = Row_Cells.empty() ? 0 : Row_Cells[(size_t)f->native_index];
        if (count < cells) {
            // Cells the handler may read past those given are none!, never another call's.
            Value *full = static_cast<Value *>(alloca(sizeof(Value) * (size_t)cells));
            memset(full, 0, sizeof(Value) * (size_t)cells);
            if (count > 0) memcpy(full, args, sizeof(Value) * (size_t)count);
            args = full;
        }
        Native_Scope scope(f);
        Set_None(out);
        Natives_Table[f->native_index].handler(out, args, count);
        return;
    }
    Call_User(out, f, args, count);
}

// A call with no refinements, of a function whose parameters are all evaluated: each argument is
// the next expression, with nothing else to look for. Natives of the table are called here
// directly, as Call_Function would call them.
// The arguments are gathered into args, which has room for cells.
static inline __attribute__((always_inline)) void Apply_Plain_Into(Value *out, Function_Record *f, const Value *block,
                                                                    int32_t *index, Value *args, int32_t cells) {
    int params = f->params->param_count;
    Series *s = block->series;
    for (int i = 0; i < params; i++) {
        if (*index < s->length) Eval_Argument(&args[i], block, index);
        else Set_Unset(&args[i]);
    }
    if (!f->is_native) {
        Call_User<true>(out, f, args, params);
        return;
    }
    // cells the handler may read past those given are none!, never another call's
    if (cells > params) Clear_Cells(args + params, cells - params);
    Native_Scope scope(f);
    Set_None(out);
    Natives_Table[f->native_index].handler(out, args, params);
}

__attribute__((noinline)) static void Apply_Plain_Wide(Value *out, Function_Record *f, const Value *block,
                                                       int32_t *index, int32_t cells) {
    Value *args = static_cast<Value *>(alloca(sizeof(Value) * (size_t)cells));
    Apply_Plain_Into(out, f, block, index, args, cells);
}

static void Apply_Plain(Value *out, Function_Record *f, const Value *block, int32_t *index) {
    int32_t cells = f->params->param_count;
    if (f->is_native) {
        int32_t longest = Row_Cells.empty() ? 0 : Row_Cells[(size_t)f->native_index];
        if (longest > cells) cells = longest;
    }
    if (cells > 8) [[unlikely]]
        return Apply_Plain_Wide(out, f, block, index, cells);
    Value few[8];
    Apply_Plain_Into(out, f, block, index, few, cells);
}

// either and if called plainly: the arguments are taken as for any plain call, and the chosen
// block is run here, as the natives run it (if gives none! when its condition is false).
__attribute__((noinline)) static void Apply_Conditional(Value *out, Function_Record *f, const Value *block,
                                                        int32_t *index) {
    Value args[3];
    int params = f->call_route == ROUTE_EITHER ? 3 : 2;
    Series *s = block->series;
    for (int i = 0; i < params; i++) {
        if (*index < s->length) Eval_Argument(&args[i], block, index);
        else Set_Unset(&args[i]);
    }
    Native_Scope scope(f);
    const Value *body;
    if (Value_Is_True(&args[0])) body = &args[1];
    else if (params == 3) body = &args[2];
    else return Set_None(out);
    Do_Block_In_Place(out, body, Current_Context);
}
