// Events: the event objects handed to a face's feel, the calls of detect, engage, redraw and a
// face's action under a trap, the faces a key's keycode names, and the time events of the rates
// in a face tree. The GTK handlers that make the events live in view/signals.cpp.
#include "view/events.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "core/context.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "core/compare.h"
#include "view/face.h"

// --- events and feel calls --------------------------------------------------------------------

void Make_Event(Value *out, const char *type, int x, int y, const Value *key, const Value *face,
                const Value *window, bool shift, bool control, bool alt) {
    // Time and value start as none and double-click as false, and the caller's x and y become the
    // offset pair, so a new event carries only type, position, key, face, window and the modifier
    // flags.
    Context *ctx = Make_Context(Root_Context);
    Value v;
    Set_Word(&v, TYPE_WORD, type);
    Context_Append(ctx, "type", &v);
    Set_None(&v);
    Context_Append(ctx, "time", &v);
    Set_Pair(&v, x, y);
    Context_Append(ctx, "offset", &v);
    // With no key (time events pass null) the key field is none.
    if (key) v = *key;
    else Set_None(&v);
    Context_Append(ctx, "key", &v);
    Context_Append(ctx, "face", face);
    Context_Append(ctx, "window", window);
    Set_None(&v);
    Context_Append(ctx, "value", &v);
    Set_Logic(&v, shift);
    Context_Append(ctx, "shift", &v);
    Set_Logic(&v, control);
    Context_Append(ctx, "control", &v);
    Set_Logic(&v, alt);
    Context_Append(ctx, "alt", &v);
    Set_Logic(&v, false);
    Context_Append(ctx, "double-click", &v);
    Set_Object(out, ctx);
}

// Runs body under an error trap; an error is reported as "** View <what> error: id text".
template <typename Body>
static bool Trapped(FILE *to, const char *what, Body body) {
    // The Error_Trap lives inside the try, so it is gone before the report is printed. An
    // Error_Jump is taken to have left its id and argument in Last_Error; bad_alloc fills
    // Last_Error itself so the report still has an id.
    try {
        Error_Trap trap;
        body();
        return true;
    } catch (Error_Jump &) {
    } catch (std::bad_alloc &) {
        Last_Error = {"out-of-memory", nullptr, nullptr, nullptr};
    }
    // A missing id prints as ? and a missing argument as nothing, e.g. "** View event error:
    // out-of-memory " for an allocation failure.
    fprintf(to, "** View %s error: %s %s\n", what, Last_Error.id ? Last_Error.id : "?",
            Last_Error.arg1 ? Last_Error.arg1 : "");
    fflush(to);
    return false;
}

// Only function! and native! count, so a feel entry holding a block or none is skipped without an
// error.
static bool Is_Callable(const Value *v) { return v && (v->type == TYPE_FUNCTION || v->type == TYPE_NATIVE); }

bool Call_Feel(Value *result, const Value *function, Value *args, int count) {
    // Set first, so a false return for a value that is no function still leaves result as none.
    Set_None(result);
    if (!Is_Callable(function)) return false;
    // The lambda calls through a local copy, not through the field's cell.
    Value f = *function;
    return Trapped(stderr, "event", [&] { Call_Function(result, f.func, args, count); });
}

static const Value *Feel_Function(const Value *face, const char *name) {
    const Value *feel = Face_Field_Of(face, "feel", TYPE_OBJECT);
    return feel ? Face_Field(feel, name) : nullptr;
}

// Returns false when the window has no callable detect, so the event goes on. A detect that
// returns the event object gives false (accepted); one that returns none or raises an error gives
// true (refused).
bool Call_Detect(Window_Entry *entry, const Value *event) {
    const Value *detect = Feel_Function(&entry->face, "detect");
    if (!Is_Callable(detect)) return false;
    Value args[2] = {entry->face, *event}, result;
    bool ok = Call_Feel(&result, detect, args, 2);
    return !ok || result.type != TYPE_OBJECT;
}

// engage gets the face, the action as a word (e.g. time) and the event; false also when the face
// has no callable engage.
bool Call_Engage(const Value *face, const char *action, const Value *event) {
    const Value *engage = Feel_Function(face, "engage");
    if (!Is_Callable(engage)) return false;
    Value args[3], result;
    args[0] = *face;
    Set_Word(&args[1], TYPE_WORD, action);
    args[2] = *event;
    return Call_Feel(&result, engage, args, 3);
}

void Run_Action(const Value *face, const Value *action_field) {
    // A function action gets the face and none; a block is done as it stands; any other value does
    // nothing. Errors go to stdout, unlike feel errors, which go to stderr.
    Value action = *action_field, result;
    if (Is_Callable(&action)) {
        Value args[2];
        args[0] = *face;
        Set_None(&args[1]);
        Trapped(stdout, "action", [&] { Call_Function(&result, action.func, args, 2); });
    } else if (action.type == TYPE_BLOCK) {
        Trapped(stdout, "action", [&] { Do_Block(&result, &action); });
    }
}

// A redraw may show faces, and showing calls redraw: one inside another is not made.
static bool In_Redraw;

void Call_Redraw(const Value *face) {
    const Value *redraw = Feel_Function(face, "redraw");
    if (!Is_Callable(redraw) || In_Redraw) return;
    // The destructor clears In_Redraw on every way out of this function, so a later redraw is not
    // blocked for good.
    struct Mark {
        Mark() { In_Redraw = true; }
        ~Mark() { In_Redraw = false; }
    } mark;
    // a redraw takes the face, the word show and the face's offset, or as many of them as it asks for
    Value args[3], result;
    args[0] = *face;
    Set_Word(&args[1], TYPE_WORD, "show");
    // A face without a pair offset passes 0x0.
    if (const Value *offset = Face_Field_Of(face, "offset", TYPE_PAIR)) args[2] = *offset;
    else Set_Pair(&args[2], 0, 0);
    // A native, or a function with no params, gets only the face; otherwise as many arguments as
    // it declares, capped at 3. A redraw with two params gets the face and show.
    int count = redraw->func->is_native || !redraw->func->params ? 1 : redraw->func->params->param_count;
    Call_Feel(&result, redraw, args, count < 3 ? count : 3);
}

void Call_Face_Action(const Value *face) {
    const Value *action = Face_Field(face, "action");
    if (action) Run_Action(face, action);
}

const Value *Find_Key_Face(const Value *face, const Value *key, int depth) {
    // The depth limit of 13 ends the search in deep or looping pane trees. The face's own keycode
    // is tested before its pane, so a parent wins over its children and the first match in pane
    // order is returned.
    if (depth >= 13 || face->type != TYPE_OBJECT) return nullptr;
    const Value *code = Face_Field(face, "keycode");
    if (code && (code->type == TYPE_CHAR || code->type == TYPE_WORD) && Values_Equal(code, key, false)) return face;
    if (code && code->type == TYPE_BLOCK)
        for (int32_t i = Value_Index_Clamped(code); i < code->series->length; i++)
            if (Values_Equal(Cell_At(code->series, i), key, false)) return face;
    const Value *pane = Face_Field(face, "pane");
    // A single-object pane returns that subtree's answer directly, null included.
    if (pane && pane->type == TYPE_OBJECT) return Find_Key_Face(pane, key, depth + 1);
    if (pane && pane->type == TYPE_BLOCK)
        for (int32_t i = Value_Index_Clamped(pane); i < pane->series->length; i++)
            if (const Value *found = Find_Key_Face(Cell_At(pane->series, i), key, depth + 1)) return found;
    return nullptr;
}

// Gives the milliseconds between time events, 0 for no timer. An integer or decimal is events per
// second: rate 4 gives 250 and 2.5 gives 400. A time! is the interval itself: 0:00:00.5 gives 500.
// Zero or negative values give 50.
int Face_Rate(const Value *face) {
    const Value *rate = Face_Field(face, "rate");
    if (!rate) return 0;
    switch (rate->type) {
    case TYPE_INTEGER: return rate->integer > 0 ? (int)(1000 / rate->integer) : 50;
    // Decimals below 0.001 and time! intervals above a billion milliseconds are capped at
    // 1000000000 so the int cannot overflow.
    case TYPE_DECIMAL: return rate->decimal > 0 ? (rate->decimal < 1e-3 ? 1000000000 : (int)(1000 / rate->decimal)) : 50;
    case TYPE_TIME: {
        int64_t ms = rate->seconds * 1000 + rate->nanos / 1000000;
        return ms > 0 ? (ms > 1000000000 ? 1000000000 : (int)ms) : 50;
    }
    default: return 0;
    }
}

// Calls fn on each face below face through its pane (a block, or one object).
template <typename Fn>
static void Each_Child(const Value *face, Fn fn) {
    const Value *pane_field = Face_Field(face, "pane");
    if (!pane_field) return;
    // fn gets a copy of the pane or of each child, not the cell in the pane.
    Value pane = *pane_field;
    if (pane.type == TYPE_OBJECT) fn(&pane);
    else if (pane.type == TYPE_BLOCK)
        for (int32_t i = Value_Index_Clamped(&pane); i < pane.series->length; i++) {
            Value child = *Cell_At(pane.series, i);
            fn(&child);
        }
}

// Returns the shortest nonzero interval in the tree: a parent at 250 with a child at 40 gives 40.
// It gives 0 when no face has a rate.
int Tree_Rate(const Value *face, int depth) {
    if (depth >= 13 || face->type != TYPE_OBJECT) return 0;
    int best = Face_Rate(face);
    Each_Child(face, [&](const Value *child) {
        int r = Tree_Rate(child, depth + 1);
        if (r && (!best || r < best)) best = r;
    });
    return best;
}

void Dispatch_Time(const Value *face_in, int depth) {
    if (depth >= 13 || face_in->type != TYPE_OBJECT) return;
    // The face is copied before engage runs on it. It is both the event's face and its window, at
    // offset 0x0. Children are visited whether or not this face has a rate.
    Value face = *face_in;
    int rate = Face_Rate(&face);
    if (rate) {
        Value event;
        Make_Event(&event, "time", 0, 0, nullptr, &face, &face, false, false, false);
        if (View_Tracing()) {
            const Value *engage = Feel_Function(&face, "engage");
            View_Trace("[time] depth=%d rate=%d feel=%s\n", depth, rate, engage ? Type_Name(engage) : "none!");
        }
        Call_Engage(&face, "time", &event);
    }
    Each_Child(&face, [&](const Value *child) { Dispatch_Time(child, depth + 1); });
}

