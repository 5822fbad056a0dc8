// Catching: try, attempt, catch and throw, disarm, error, and the host runners. Each trap is
// a scoped guard, so the current context and both trap stacks are put back however the
// protected evaluation ends.
#include "eval/catch.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "core/context.h"
#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"

// Runs a block under an error trap; returns false (with Last_Error set) when an error arrived.
static bool Trapped_Do(Value *out, const Value *block) {
    // The trap is built inside the try, so its destructor restores the context and trap stacks
    // before either handler runs. An Error_Jump arrives with Last_Error already filled.
    try {
        Error_Trap trap;
        Do_Block(out, block);
        return true;
    } catch (Error_Jump &) {
    } catch (std::bad_alloc &) {
        // Running out of memory is reported as an out-of-memory error rather than escaping as a
        // C++ exception.
        Last_Error = {"out-of-memory", nullptr, nullptr};
    }
    return false;
}

void N_try(Value *out, Value *args, int) {
    Value block = args[0];
    if (!Trapped_Do(out, &block)) Error_To_Value(out, &block);
}

void N_attempt(Value *out, Value *args, int) {
    Value block = args[0];
    // Unlike try, which turns the error into a value, attempt drops the error and yields none.
    if (!Trapped_Do(out, &block)) Set_None(out);
}

void N_catch(Value *out, Value *args, int) {
    Value block = args[0];
    Set_None(out);
    try {
        Catch_Trap trap;
        Do_Block(out, &block);
    } catch (Throw_Jump &) {
        *out = Thrown_Value;
        // Thrown_Value is cleared once it has been handed to out, so it no longer holds the caught
        // value.
        Set_None(&Thrown_Value);
    }
}

void N_throw(Value *out, Value *args, int) {
    Set_None(out);
    // A throw with no active catch becomes a no-catch error instead of a Throw_Jump that nothing
    // would catch.
    if (Catch_Trap_Depth == 0) Throw_Error("no-catch");
    Thrown_Value = args[0];
    throw Throw_Jump();
}

void N_error(Value *out, Value *, int) {
    Clear_Value(out);
    out->type = TYPE_ERROR;
    // The argument is not read; the result is an error! cell with a fresh record.
    out->error = Mem_New<Error_Record>();
}

static void Add_Field(Context *ctx, const char *name, const Value *v) { Context_Append(ctx, name, v); }

static void Set_Word_Text(Value *v, int type, const char *text, const char *fallback) {
    Set_Word(v, type, text ? text : fallback);
}

// Splits the text on spaces and matches each name against the type names without regard to case.
// "any-string!" maps to string! and "series!" maps to block!. Unknown names are skipped, and the
// search stops at lit-path!.
static void Type_List(Value *out, const char *text) {
    Set_Block(out);
    const char *p = text;
    while (*p) {
        while (*p == ' ') p++;
        const char *start = p;
        while (*p && *p != ' ') p++;
        size_t len = (size_t)(p - start);
        if (!len) continue;
        char name[128];
        // A name longer than 127 characters is cut short, so it can only match a known name if its
        // first 127 characters spell one.
        if (len > 127) len = 127;
        memcpy(name, start, len);
        name[len] = 0;
        int code = -1;
        if (!strcasecmp(name, "any-string!")) code = TYPE_STRING;
        else if (!strcasecmp(name, "series!")) code = TYPE_BLOCK;
        else
            for (int c = 0; c <= TYPE_LIT_PATH; c++)
                if (!strcasecmp(name, Type_Code_Name(c))) { code = c; break; }
        if (code < 0) continue;
        Value dt;
        Set_Datatype(&dt, code);
        Append_Value(out->series, &dt);
    }
}

static void Disarm_Arg(Value *out, const char *text, int kind) {
    // A null text yields none whatever the kind. Kinds 1 and 4 build words, 2 a string, 3 a
    // datatype block, and any other kind gives none.
    if (!text || kind == 0) Set_None(out);
    else if (kind == 1) Set_Word(out, TYPE_LIT_WORD, text);
    else if (kind == 4) Set_Word(out, TYPE_WORD, text);
    else if (kind == 2) Set_String(out, text);
    else if (kind == 3) Type_List(out, text);
    else Set_None(out);
}

void N_disarm(Value *out, Value *args, int) {
    if (args[0].type != TYPE_ERROR) {
        *out = args[0];
        return;
    }
    Error_Record *e = args[0].error;
    Context *ctx = Make_Context(Root_Context);
    Value v;
    Set_Integer(&v, e->code);
    Add_Field(ctx, "code", &v);
    // A missing type or id is shown as the word user or error.
    Set_Word_Text(&v, TYPE_WORD, e->type, "user");
    Add_Field(ctx, "type", &v);
    Set_Word_Text(&v, TYPE_WORD, e->id, "error");
    Add_Field(ctx, "id", &v);
    static const char *const arg_names[3] = {"arg1", "arg2", "arg3"};
    for (int i = 0; i < 3; i++) {
        Disarm_Arg(&v, e->args[i], e->arg_kinds[i]);
        Add_Field(ctx, arg_names[i], &v);
    }
    // The near field shares the recorded series itself, viewed from index 0.
    if (e->near) Set_Series(&v, TYPE_BLOCK, e->near, 0);
    else Set_None(&v);
    Add_Field(ctx, "near", &v);
    Set_None(&v);
    // The where field is always none.
    Add_Field(ctx, "where", &v);
    Set_Object(out, ctx);
}

static void Report(const char *prefix) {
    // Pending stdout output is flushed first, so it appears before the message on stderr.
    fflush(stdout);
    fprintf(stderr, "%s%s %s %s\n", prefix, Last_Error.id ? Last_Error.id : "", Last_Error.arg1 ? Last_Error.arg1 : "",
            Last_Error.arg2 ? Last_Error.arg2 : "");
}

bool Run_Trapped(Value *out, const Value *block) {
    bool ok = Trapped_Do(out, block);
    if (!ok) {
        Report("** Script error: ");
        Set_None(out);
    }
    // The unwind flag is cleared whether or not the run succeeded.
    Unwind_Flag = UNWIND_NONE;
    return ok;
}

bool Run_Module(const Value *block, const char *name) {
    Value out;
    bool ok = Trapped_Do(&out, block);
    if (!ok) {
        fflush(stdout);
        fprintf(stderr, "** module %s stopped: %s %s %s\n", name, Last_Error.id ? Last_Error.id : "",
                Last_Error.arg1 ? Last_Error.arg1 : "", Last_Error.arg2 ? Last_Error.arg2 : "");
    }
    Unwind_Flag = UNWIND_NONE;
    return ok;
}
