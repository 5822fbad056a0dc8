// The scoped traps that put back the current context and both trap stacks, the trace of a
// raised error, and the conversion of a raised error into an error! value. Raising itself
// lives below the evaluator (core/error.cpp).
#include "eval/error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/context.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/eval.h"
#include "text/mold.h"

// Prints the molded cells from six before index to five after it, held inside the series: index 2
// in a 20-cell series prints cells 0 to 7; a cell with empty molded text shows as ?.
static void Print_Near(FILE *to, const Value *block, int32_t index) {
    Series *s = block->series;
    int32_t from = index - 6 < 0 ? 0 : index - 6;
    int32_t upto = index + 5 > s->length - 1 ? s->length - 1 : index + 5;
    for (int32_t i = from; i <= upto; i++) {
        const char *text = Mold_To_Text(Cell_At(s, i));
        fprintf(to, " %s", text && *text ? text : "?");
    }
}

// With T2_TRACE set, each raised error is printed with the code near where it was raised.
static void Trace_Error(const char *id, const char *arg1, const char *arg2) {
    // Only a non-empty cell series can be shown as near code, so an error raised without one is
    // not traced.
    if (!Eval_Position_Series || Eval_Position_Series->length <= 0 || Eval_Position_Series->kind != KIND_CELLS) return;
    Value near;
    Set_Series(&near, TYPE_BLOCK, Eval_Position_Series, 0);
    fprintf(stderr, "** error '%s %s %s' near:", id ? id : "", arg1 ? arg1 : "", arg2 ? arg2 : "");
    Print_Near(stderr, &near, Eval_Position_Index);
    fprintf(stderr, "\n");
}
// Registers the trace hook during static initialization; the flag exists only so the assignment
// runs.
static const bool Trace_Registered = (Error_Trace_Hook = Trace_Error, true);

// Each trap saves the current context and both trap depths on entry and puts all three back in its
// destructor, so the state is restored whether the trapped code returns or unwinds through it.
Error_Trap::Error_Trap()
    : saved_context(Current_Context), saved_error_depth(Error_Trap_Depth), saved_catch_depth(Catch_Trap_Depth) {
    Error_Trap_Depth++;
}

Error_Trap::~Error_Trap() {
    Error_Trap_Depth = saved_error_depth;
    Catch_Trap_Depth = saved_catch_depth;
    Current_Context = saved_context;
}

// Like Error_Trap, except that the catch depth is the one raised.
Catch_Trap::Catch_Trap()
    : saved_context(Current_Context), saved_error_depth(Error_Trap_Depth), saved_catch_depth(Catch_Trap_Depth) {
    Catch_Trap_Depth++;
}

Catch_Trap::~Catch_Trap() {
    Error_Trap_Depth = saved_error_depth;
    Catch_Trap_Depth = saved_catch_depth;
    Current_Context = saved_context;
}

// Maps a raised id to its error category, numeric code and the id stored in the error! value.
struct Id_Map {
    const char *raised, *type;
    int code;
    const char *stored;
};

static const Id_Map Error_Ids[] = {
    {"divide-by-zero", "math", 400, "zero-divide"},
    {"not-defined", "script", 300, "no-value"},
    {"out-of-range", "script", 300, "out-of-range"},
    {"no-arg", "script", 302, "no-arg"},
    {"expect-arg", "script", 303, "expect-arg"},
    {"invalid-arg", "script", 305, "invalid-arg"},
    {"no-field", "script", 305, "no-field"},
    {"cannot-use", "script", 312, "cannot-use"},
    {"past-end", "script", 315, "past-end"},
    {"cannot-open", "access", 500, "cannot-open"},
    {"write-error", "access", 500, "write-error"},
};

enum { ARG_NONE = 0, ARG_LIT_WORD = 1, ARG_STRING = 2, ARG_TYPES = 3, ARG_WORD = 4 };

static void Set_Arg(Error_Record *e, int i, const char *text, int kind) {
    e->args[i] = text;
    e->arg_kinds[i] = text ? kind : ARG_NONE;
}

void Error_To_Value(Value *out, const Value *near) {
    Error_Record *e = Mem_New<Error_Record>();
    const char *id = Last_Error.id;
    // With no table match the error stays a user error with code 800, named by the raised id or
    // "error" when there is none.
    e->type = "user";
    e->code = 800;
    e->id = id ? id : "error";
    for (const Id_Map &m : Error_Ids) {
        // A script naming an error by its stored id (zero-divide) means the same error.
        if (id && (strcmp(id, m.raised) == 0 || (Last_Error.type && strcmp(id, m.stored) == 0))) {
            e->type = m.type;
            e->code = m.code;
            e->id = m.stored;
            break;
        }
    }
    // A category in Last_Error that differs from the mapped one overrides it, taking its code from
    // the table below, or 800 when unknown: invalid-arg raised with type access becomes access 500
    // and keeps the id invalid-arg.
    if (Last_Error.type && strcmp(Last_Error.type, e->type) != 0) {
        static const struct { const char *type; int code; } categories[] = {
            {"throw", 0}, {"note", 100}, {"syntax", 200}, {"script", 300}, {"math", 400},
            {"access", 500}, {"user", 800}, {"internal", 900},
        };
        e->type = Last_Error.type;
        e->code = 800;
        for (auto &c : categories)
            if (!strcmp(c.type, e->type)) e->code = c.code;
    }
    const char *a1 = Last_Error.arg1, *a2 = Last_Error.arg2;
    // Each known id fixes which arguments it keeps and of what kind; a null text is stored with
    // kind ARG_NONE.
    if (!strcmp(e->id, "cannot-use")) {
        Set_Arg(e, 0, a1, ARG_WORD);
        Set_Arg(e, 1, a2, ARG_WORD);
    } else if (!strcmp(e->id, "expect-arg")) {
        Set_Arg(e, 0, a1, ARG_WORD);
        Set_Arg(e, 1, a2, ARG_WORD);
        Set_Arg(e, 2, Expected_Type_Text, ARG_TYPES);
    } else if (!strcmp(e->id, "invalid-arg")) {
        Set_Arg(e, 0, a1, ARG_WORD);
    } else if (!strcmp(e->id, "cannot-open") || !strcmp(e->id, "write-error")) {
        // the file, and for a failed write the system's reason
        Set_Arg(e, 0, a1, ARG_STRING);
        Set_Arg(e, 1, a2, ARG_STRING);
    } else if (!strcmp(e->id, "message")) {
        // a script's own error (make error! "text"): the text is the message itself
        Set_Arg(e, 0, a1, ARG_STRING);
        Set_Arg(e, 1, a2, ARG_STRING);
    } else if (!strcmp(e->id, "zero-divide") || !strcmp(e->id, "past-end")) {
        // no arguments
    } else {
        // An unknown id becomes its own first argument, followed by both raised arguments as
        // strings.
        Set_Arg(e, 0, id, ARG_STRING);
        Set_Arg(e, 1, a1, ARG_STRING);
        Set_Arg(e, 2, a2, ARG_STRING);
    }
    // Only a value with a series is kept as the near position.
    e->near = (near && Has_Series(near->type)) ? near->series : nullptr;
    // Cleared so the expected-type text does not carry over into a later error.
    Expected_Type_Text = nullptr;
    Clear_Value(out);
    out->type = TYPE_ERROR;
    out->error = e;
}
