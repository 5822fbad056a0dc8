// The console loop and the natives that write to it or end the process: print, prin,
// probe, help, quit and halt. Output goes through standard output as C text, so a formed
// string stops at its first NUL byte. Output that cannot be written (a full disk, a closed
// pipe) is an error: a script that goes on printing would otherwise end as a success.
#include "host/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/context.h"
#include "core/series.h"
#include "eval/catch.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "host/natives.h"
#include "host/terminal.h"
#include "text/mold.h"
#include "text/scan.h"

// A face (an object with a pane, a feel and a parent-face) is shown in one line: its whole
// form runs through every face of its window and, by parent-face, back up again.
static bool Print_Face_Result(const Value *v) {
    if (v->type != TYPE_OBJECT) return false;
    Context *c = v->context;
    if (!Find_Word(c, "pane") || !Find_Word(c, "feel") || !Find_Word(c, "parent-face")) return false;
    printf("== face");
    for (const char *field : {"style", "offset", "size", "text"}) {
        Value *f = Find_Word(c, field);
        if (!f || f->type <= TYPE_UNSET) continue;
        const char *formed = Mold_To_Text(f);
        printf(" %s: %.60s%s", field, formed, strlen(formed) > 60 ? "..." : "");
    }
    printf(" (probe shows it whole)\n");
    fflush(stdout);
    return true;
}

// Sends what is buffered to standard output; raises write-error when the system refused any of it.
static void Flush_Output() {
    if (fflush(stdout) == 0 && !ferror(stdout)) return;
    // the error stays marked on the stream: the run ends with status 1 even when a trap caught this
    int error = errno;
    Throw_Error("write-error", "standard output", strerror(error ? error : EIO));
}

void Console_Evaluate(const char *text, size_t len) {
    Value block, result;
    Scan_Source(&block, text, len);
    Run_Trapped(&result, &block);
    // a Ctrl-C that came while a native waited (for input, say) is taken before the result shows
    Check_Interrupt();
    if (result.type >= TYPE_LOGIC && !Print_Face_Result(&result)) {
        printf("== %s\n", Mold_To_Text(&result));
        fflush(stdout);
    }
}

int Output_Failed() {
    int error = errno;
    fprintf(stderr, "** Script error: write-error standard output %s\n", strerror(error ? error : EIO));
    return 1;
}

// Standard input that is not a terminal is read line by line, each line complete in itself;
// so is a terminal whose output goes elsewhere (the editor would draw into that file).
int Run_Console() {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        int status = Run_Terminal_Console();
        if (status >= 0) return status;
    }
    // a line is read whole however long it is: cut into pieces, text inside a string would run
    // as code. The buffer holds bytes only; the scanner copies what it keeps.
    static char *line = nullptr;
    static size_t room = 0;
    for (;;) {
        fputs(">> ", stdout);
        // a console whose answers cannot be written stops, as a script would
        if (fflush(stdout) != 0 || ferror(stdout)) return Output_Failed();
        ssize_t len = getline(&line, &room, stdin);
        if (len < 0) return 0;
        if (line[0] == '\n' || len == 0) continue;
        Console_Evaluate(line, (size_t)len);
    }
}

// Whether standard input's buffer holds bytes not yet read (the C library keeps them there).
static bool Input_Buffered() { return stdin->_IO_read_ptr < stdin->_IO_read_end; }

// Reads one line of standard input without its line break; none at the end of input. Before
// the C library blocks for more input, a Ctrl-C that came while this native was starting up
// ends the wait: a blocking read would sleep through it until the next key.
void Host_Read_Line(Value *out, Value *, int) {
    Series *s = Make_Series(KIND_TEXT, 64);
    int c;
    bool any = false;
    while ((Input_Buffered() || Wait_For_Key()) && (c = fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n') break;
        Append_Byte(s, (uint8_t)c);
    }
    if (!any) {
        Set_None(out);
        return;
    }
    if (s->length && s->data.bytes[s->length - 1] == '\r') Set_Series_Length(s, s->length - 1);
    Set_Series(out, TYPE_STRING, s, 0);
}

static void Write_Formed(const Value *v, bool line_feed) {
    Value reduced;
    if (v->type == TYPE_BLOCK) {
        Reduce_Block(&reduced, v);
        v = &reduced;
    }
    fputs(Form_To_Text(v), stdout);
    if (line_feed) fputc('\n', stdout);
    Flush_Output();
}

void N_print(Value *out, Value *args, int) {
    Write_Formed(&args[0], true);
    Set_None(out);
}

void N_prin(Value *out, Value *args, int) {
    Write_Formed(&args[0], false);
    Set_None(out);
}

void N_probe(Value *out, Value *args, int) {
    fputs(Mold_To_Text(&args[0]), stdout);
    fputc('\n', stdout);
    Flush_Output();
    *out = args[0];
}

// Output that could not be written makes the ending a failure.
[[noreturn]] static void End_Process() {
    if (fflush(stdout) != 0 || ferror(stdout)) exit(Output_Failed());
    exit(0);
}

void N_quit(Value *, Value *, int) { End_Process(); }

void N_halt(Value *, Value *, int) { End_Process(); }

static void Help_Native(const char *name, Function_Record *f) {
    Param_Tables *p = f->params;
    printf("USAGE:\n\t%s", name);
    for (int i = 0; i < p->param_count; i++) printf(" %s", p->param_names[i]);
    int arg = 0;
    for (int r = 0; r < p->refinement_count; r++) {
        printf(" /%s", p->ref_names[r]);
        for (int k = 0; k < p->ref_arg_counts[r]; k++) printf(" %s", p->ref_arg_names[arg++]);
    }
    printf("\nDESCRIPTION:\n\t%s is a native value.\n", name);
}

void N_help(Value *out, Value *args, int) {
    Set_None(out);
    Value *a = &args[0];
    if (a->type == TYPE_NONE || a->type == TYPE_UNSET) {
        printf("TOVRA 2 clone -- help\n  help word        show information about a word\n"
               "  help             this message\n  Type  help print  to try it.\n");
    } else if (a->type == TYPE_WORD) {
        Value *v = Find_In_Chain_Sym(Current_Context, a->sym);
        const char *name = Word_Name(a);
        if (!v) printf("%s: undefined\n", name);
        else if (v->type == TYPE_NATIVE && v->func) Help_Native(name, v->func);
        else if (v->type == TYPE_FUNCTION) printf("%s is a function value.\n", name);
        else printf("%s is a %s value: %s\n", name, Type_Name(v), Mold_To_Text(v));
    } else {
        printf("%s\n", Mold_To_Text(a));
    }
    Flush_Output();
}
