// Start-up: builds the root context (natives, operators, datatype words, constants, the
// first system object), evaluates the boot scripts in their fixed order, prints the banner
// and then runs the console, a --do string or a script file.
#include "host/startup.h"
#include "view/display.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/context.h"
#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/catch.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "host/boot_pack.h"
#include "host/console.h"
#include "host/natives.h"
#include "io/load.h"
#include "text/mold.h"
#include "text/scan.h"

// A boot script's source text with its byte length; Find_Boot_Script walks the table until a row
// whose name is null, so the table must end with such a row.
struct Boot_Script {
    const char *name;
    const char *text;
    size_t length;
};
extern const Boot_Script Boot_Scripts[];
// The same scripts packed at build time (boot-pack); programs linked without them scan the text.
struct Packed_Boot_Script {
    const char *name;
    const unsigned char *data;
    size_t length;
};
// Declared weak: when the program is linked without packed scripts, the array's address is null,
// and Load_Boot_Script tests that before walking it.
extern const Packed_Boot_Script Packed_Boot_Scripts[] __attribute__((weak));

// Scanned into system/version by Fill_System and printed in the banner and by -v, so all three
// show the same text.
static const char *const Version_Text = "2.7.8.3.1";
static const char *const Build_Tag = "demo3-2026-11-10";

// The machine stack may grow to this many bytes; deeper evaluation raises "stack-overflow".
static const size_t Wanted_Stack = 64u * 1024 * 1024;
// The evaluator's limit sits this far short of the stack size allowed, so the code that runs after
// the limit is passed, raising and unwinding "stack-overflow", still has stack to use.
static const size_t Stack_Margin = 2u * 1024 * 1024;

// Raises the soft stack limit toward Wanted_Stack without passing the hard limit, then places
// Stack_Limit_Address below base, the address of a local in Host_Main. For example, a soft 8 MB
// and an unlimited hard limit become 64 MB, and the limit lands 62 MB below base. When getrlimit
// fails, 8 MB is assumed and the limit lands 6 MB below base.
static void Setup_Stack_Limit(char *base) {
    struct rlimit rl;
    size_t size = 8u * 1024 * 1024;
    if (getrlimit(RLIMIT_STACK, &rl) == 0) {
        if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < Wanted_Stack) {
            // The hard limit caps the request: with a hard limit of 32 MB, the soft limit becomes
            // 32 MB and so does size.
            rlim_t want = rl.rlim_max == RLIM_INFINITY || rl.rlim_max > Wanted_Stack ? Wanted_Stack : rl.rlim_max;
            rl.rlim_cur = want;
            // When setrlimit refuses, the limit actually in force is read back, so size is never
            // larger than the stack the process really has.
            if (setrlimit(RLIMIT_STACK, &rl) != 0) getrlimit(RLIMIT_STACK, &rl);
        }
        size = rl.rlim_cur == RLIM_INFINITY ? Wanted_Stack : (size_t)rl.rlim_cur;
        if (size > Wanted_Stack) size = Wanted_Stack;
    }
    // The address space just below the stack is kept free for at least 128 MB.
    if (size > 120u * 1024 * 1024) size = 120u * 1024 * 1024;
#ifdef __SANITIZE_ADDRESS__
    // The address sanitizer loses track of stacks deeper than 64 MB while unwinding.
    if (size > 48u * 1024 * 1024) size = 48u * 1024 * 1024;
#endif
    // Subtracting from base treats the stack as growing toward lower addresses.
    Stack_Limit_Address = base - (size - Stack_Margin);
}

// Exact, case-sensitive match on the name; null for a name not in the table, which every caller
// treats as "skip this script".
static const Boot_Script *Find_Boot_Script(const char *name) {
    for (const Boot_Script *b = Boot_Scripts; b->name; b++)
        if (strcmp(b->name, name) == 0) return b;
    return nullptr;
}

// The values of a boot script: its packed form when there is one, else a scan of its text.
static void Load_Boot_Script(Value *out, const Boot_Script *b) {
    // The packed form is used only when a packed row has the same name and Unpack_Block accepts
    // its bytes; a failed unpack falls through to scanning the text.
    if (Packed_Boot_Scripts) {
        for (const Packed_Boot_Script *p = Packed_Boot_Scripts; p->name; p++)
            if (strcmp(p->name, b->name) == 0 && Unpack_Block(out, p->data, p->length)) return;
    }
    Scan_Source(out, b->text, b->length);
}

// Adds the word to the root context or overwrites its value; a second call with the same name
// replaces the first.
static void Root_Set(const char *name, const Value *v) { Set_Or_Add(Root_Context, name, v); }

// Gives the slot of the word in the root context, or null when the word is not there.
static Value *Root_Get(const char *name) { return Find_Word(Root_Context, name); }

// The natives share a few dozen specs ("value", "value1 value2", ...): while start-up registers
// them all, each spec is scanned and parsed once, and a native whose spec came before gets a copy
// of that still untouched record with its own name, row and spec block (the parsed parameter
// tables are shared, as clones share them). The table lives on the stack, seen by the collector.
static const int Spec_Slots = 512;
// An open-addressed table of 512 slots keyed by spec text; a null text marks a free slot, so the
// table must start zeroed, as Boot does with = {}.
struct Spec_Table {
    const char *texts[Spec_Slots];
    Function_Record *records[Spec_Slots];
};

// Without a table (Reregister_Native) a fresh record is always built. With one, the spec is hashed
// with FNV-1a and probed linearly; a slot holding the same text gives a prototype to copy instead
// of scanning and parsing the spec again.
static Function_Record *Native_Record(const Native_Entry *e, int row, Spec_Table *seen) {
    if (!seen) return Make_Native_Record(e->name, e->spec, row);
    uint32_t h = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)e->spec; *p; p++) h = (h ^ *p) * 16777619u;
    // Spec_Slots is a power of two, so masking with 511 gives a slot in 0..511.
    uint32_t j = h & (Spec_Slots - 1);
    // Probing stops at the first free slot, or after 512 probes when every slot is full.
    for (int probes = 0; seen->texts[j] && probes < Spec_Slots; probes++, j = (j + 1) & (Spec_Slots - 1)) {
        if (strcmp(seen->texts[j], e->spec) != 0) continue;
        const Function_Record *proto = seen->records[j];
        Function_Record *f = Mem_New<Function_Record>();
        *f = *proto;
        // The copy starts with one reference of its own rather than inheriting the prototype's
        // count.
        f->refcount = 1;
        f->name = Intern_Name(e->name);
        // Each native gets its own spec block: the cells are copied bit for bit into a new series,
        // so anything those cells point to stays shared with the prototype.
        Series *from = proto->spec.series, *cells = Make_Series(KIND_CELLS, from->length);
        memcpy(cells->data.cells, from->data.cells, sizeof(Value) * (size_t)from->length);
        cells->length = from->length;
        cells->tail_newline = from->tail_newline;
        f->spec.series = cells;
        Resolve_Native_Row(f, row);
        return f;
    }
    Function_Record *f = Make_Native_Record(e->name, e->spec, row);
    // Only a spec that parsed to a block is cached, and only in a free slot; when the table is
    // full, j is still occupied and the record is simply not shared.
    if (!seen->texts[j] && f->spec.type == TYPE_BLOCK) {
        seen->texts[j] = e->spec;
        seen->records[j] = f;
    }
    return f;
}

// Binds the row's native under its name in the root context, replacing any value the word had; the
// record's row comes from looking up the name, not from the position passed in.
static void Register_Native(int row, Spec_Table *seen = nullptr) {
    const Native_Entry *e = &Natives_Table[row];
    Function_Record *f = Native_Record(e, Find_Native_Row(e->name), seen);
    Value v;
    Set_Function_Value(&v, f);
    Root_Set(e->name, &v);
}

// Boot calls this after boot scripts that may rebind these words, so each word names its native
// again. An unknown name is ignored, and no spec sharing takes place.
void Reregister_Native(const char *name) {
    int row = Find_Native_Row(name);
    if (row >= 0) Register_Native(row);
}

// Each symbol gets a copy of the value of the word it stands for, so + runs the same function as
// add; a word not yet defined is skipped.
static void Register_Operators() {
    static const char *const pairs[][2] = {
        {"+", "add"}, {"-", "subtract"}, {"*", "multiply"}, {"/", "divide"}, {"**", "power"},
        {"//", "remainder"}, {"=", "equal?"}, {"<>", "not-equal?"}, {"<", "lesser?"}, {">", "greater?"},
        {"<=", "lesser-or-equal?"}, {">=", "greater-or-equal?"}, {"and", "and~"}, {"or", "or~"}, {"xor", "xor~"},
    };
    for (auto &p : pairs) {
        Value *v = Root_Get(p[1]);
        if (!v) continue;
        Value copy = *v;
        Root_Set(p[0], &copy);
        // copy.func is the same pointer as the named word's, so the infix flag is set on the
        // record that both words share.
        if (copy.type == TYPE_NATIVE && copy.func) copy.func->infix = 1;
    }
}

// Binds one datatype word per type code, then the extra names, then the datatypes block listing
// every code from 0 to TYPE_COUNT - 1 in order.
static void Register_Datatypes() {
    Value v;
    for (int code = 0; code < TYPE_COUNT; code++) {
        Set_Datatype(&v, code);
        Root_Set(Type_Code_Name(code), &v);
    }
    // Each extra name reuses an existing code, so, for example, number! gives the same datatype
    // value as integer!.
    static const struct { const char *name; int code; } extras[] = {
        {"series!", TYPE_BLOCK}, {"hash!", TYPE_BLOCK}, {"number!", TYPE_INTEGER}, {"list!", TYPE_BLOCK},
        {"any-type!", TYPE_NONE}, {"map!", TYPE_BLOCK}, {"event!", TYPE_NONE}, {"symbol!", TYPE_WORD},
        {"port!", TYPE_NONE}, {"typeset!", TYPE_BLOCK}, {"any-string!", TYPE_STRING}, {"action!", TYPE_NATIVE},
        {"end!", TYPE_NONE}, {"any-block!", TYPE_BLOCK}, {"any-function!", TYPE_FUNCTION},
    };
    for (auto &x : extras) {
        Set_Datatype(&v, x.code);
        Root_Set(x.name, &v);
    }
    Value list;
    Set_Block(&list);
    for (int code = 0; code < TYPE_COUNT; code++) {
        Set_Datatype(&v, code);
        Append_Value(list.series, &v);
    }
    Root_Set("datatypes", &list);
}

// A 256-bit set in 32 bytes: character c sets bit c % 8 of byte c / 8, so 'A' (65) sets bit 1 of
// byte 8. Characters repeated in the input change nothing, since bits are ORed.
static void Bitset_Of(Value *out, const char *chars, size_t n) {
    Series *s = Make_Series(KIND_BYTES, 32);
    Set_Series_Length(s, 32);
    memset(s->data.bytes, 0, 32);
    for (size_t i = 0; i < n; i++) {
        uint8_t c = (uint8_t)chars[i];
        s->data.bytes[c / 8] |= (uint8_t)(1u << (c % 8));
    }
    Set_Series(out, TYPE_BITSET, s, 0);
}

static void Register_Constants() {
    Value v;
    Set_Logic(&v, 1);
    Root_Set("true", &v);
    Set_Logic(&v, 0);
    Root_Set("false", &v);
    Set_None(&v);
    Root_Set("none", &v);
    Set_Char(&v, 10);
    Root_Set("newline", &v);
    Set_Char(&v, 9);
    Root_Set("tab", &v);
    Set_String(&v, "\r\n");
    Root_Set("crlf", &v);
    Set_Char(&v, 32);
    Root_Set("space", &v);
    const char *letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string punct;
    // Every printable ASCII character from 33 to 126 that is not a digit or a letter: 94 - 62,
    // giving 32 characters.
    for (int c = 33; c <= 126; c++)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) punct += (char)c;
    const struct { const char *name; std::string chars; } sets[] = {
        {"digit", "0123456789"}, {"alpha", letters}, {"letter", letters},
        {"upper", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, {"lower", "abcdefghijklmnopqrstuvwxyz"},
        {"hex", "0123456789ABCDEFabcdef"}, {"whitespace", " \t\r\n"}, {"punct", punct},
        {"crlf-chars", "\r\n"},
    };
    for (auto &s : sets) {
        Bitset_Of(&v, s.chars.data(), s.chars.size());
        Root_Set(s.name, &v);
    }
}

// Stores the parts as bytes in order, with the length set to their count. With fewer than four
// parts, byte 3 is set to 255; for example, {2, 7, 8} gives length 3 and bytes 2, 7, 8, 255.
static void Set_Tuple_Parts(Value *v, std::initializer_list<int> parts) {
    Clear_Value(v);
    v->type = TYPE_TUPLE;
    int n = 0;
    for (int p : parts) Tuple_Bytes(v)[n++] = (uint8_t)p;
    v->tuple_len = (uint8_t)n;
    if (n < 4) Tuple_Bytes(v)[3] = 255;
}

// The smallest system object the core script can run against. Here options and standard are none;
// Fill_System later uses standard only if a script has made it an object.
static void Make_First_System() {
    Context *ctx = Make_Context(nullptr);
    Value v;
    Set_Tuple_Parts(&v, {2, 7, 8});
    Context_Append(ctx, "version", &v);
    Set_Word(&v, TYPE_WORD, "core");
    Context_Append(ctx, "product", &v);
    Set_Tuple_Parts(&v, {0, 3, 1});
    Context_Append(ctx, "platform", &v);
    Set_None(&v);
    Context_Append(ctx, "options", &v);
    // v is still none from the line before, so standard starts as none too.
    Context_Append(ctx, "standard", &v);
    Set_Object(&v, ctx);
    Root_Set("system", &v);
}

// Null when system is missing or is no longer an object, for example after a script rebinds it;
// callers then skip their work.
static Context *System_Context() {
    Value *sys = Root_Get("system");
    return sys && sys->type == TYPE_OBJECT ? sys->context : nullptr;
}

// Scans the text and stores its first value; text that scans to nothing leaves the field
// unchanged.
static void Load_First_Value(Context *sys, const char *field, const char *text) {
    Value block;
    Scan_Source(&block, text, strlen(text));
    if (block.series->length > 0) Set_Or_Add(sys, field, Cell_At(block.series, 0));
}

// Runs after the core script and overwrites its words, script, options, version, core, build and
// product. The script object's header is the standard/script prototype when one exists, else none.
static void Fill_System(Context *sys) {
    Value v, root_obj;
    Set_Object(&root_obj, Root_Context);
    Set_Or_Add(sys, "words", &root_obj);

    Context *script = Make_Context(Root_Context);
    Set_Series(&v, TYPE_FILE, Make_Series(KIND_TEXT, 4), 0);
    Append_Text(v.series, "./");
    Context_Append(script, "path", &v);
    Set_Block(&v);
    Context_Append(script, "args", &v);
    Set_String(&v, "Untitled");
    Context_Append(script, "title", &v);
    Set_None(&v);
    Value *standard = Find_Word(sys, "standard");
    if (standard && standard->type == TYPE_OBJECT) {
        Value *proto = Find_Word(standard->context, "script");
        if (proto) v = *proto;
    }
    Context_Append(script, "header", &v);
    Set_None(&v);
    Context_Append(script, "parent", &v);
    Set_Object(&v, script);
    Set_Or_Add(sys, "script", &v);

    Context *options = Make_Context(Root_Context);
    Set_None(&v);
    Context_Append(options, "boot", &v);
    Set_String(&v, "./");
    Context_Append(options, "home", &v);
    Set_Block(&v);
    Context_Append(options, "args", &v);
    Set_None(&v);
    Context_Append(options, "script", &v);
    Set_Logic(&v, 0);
    Context_Append(options, "quiet", &v);
    Set_Object(&v, options);
    Set_Or_Add(sys, "options", &v);

    // Replaces the tuple set by Make_First_System with the scanned version text.
    Load_First_Value(sys, "version", Version_Text);
    Load_First_Value(sys, "core", "2.7.8");
    Load_First_Value(sys, "build", "1-Jan-2011/16:39:07-8:00");
    Set_Word(&v, TYPE_WORD, "View");
    Set_Or_Add(sys, "product", &v);
}

// system/ports/input reads one line of standard input (used by input, ask and confirm).
static void Attach_Console_Input(Context *sys) {
    Value *ports = Find_Word(sys, "ports");
    if (!ports || ports->type != TYPE_OBJECT) return;
    Value fn;
    Set_Function_Value(&fn, Make_Host_Native("input", "", Host_Read_Line));
    Set_Or_Add(ports->context, "input", &fn);
}

// Copies each named prototype that standard holds into the root context. Make_Base_Face runs
// afterwards, so its face and feel replace the copies of those two.
static void Copy_Standard_Prototypes(Context *sys) {
    Value *standard = Find_Word(sys, "standard");
    if (!standard || standard->type != TYPE_OBJECT) return;
    static const char *const names[] = {"face", "feel", "error", "port", "para", "font", "sound"};
    for (const char *n : names) {
        Value *v = Find_Word(standard->context, n);
        if (v) Root_Set(n, v);
    }
}

// Builds a plain face whose feel object has four none handlers, and binds both in the root
// context. With a null sys, or a standard that is not an object, only the root words are set.
static void Make_Base_Face(Context *sys) {
    Value v, none, feel, face;
    Set_None(&none);
    Context *feel_ctx = Make_Context(Root_Context);
    for (const char *n : {"detect", "over", "engage", "redo"}) Context_Append(feel_ctx, n, &none);
    Set_Object(&feel, feel_ctx);

    Context *f = Make_Context(Root_Context);
    Set_Block(&v);
    Context_Append(f, "pane", &v);
    Context_Append(f, "feel", &feel);
    Set_Pair(&v, 0, 0);
    Context_Append(f, "offset", &v);
    Set_Pair(&v, 100, 100);
    Context_Append(f, "size", &v);
    Set_String(&v, "");
    Context_Append(f, "text", &v);
    Set_Tuple(&v, 0, 0, 0, 255);
    Context_Append(f, "color", &v);
    for (const char *n : {"image", "draw", "effect", "font", "para", "edge", "data", "rate", "actors"})
        Context_Append(f, n, &none);
    for (const char *n : {"options", "flags", "state"}) {
        Set_Block(&v);
        Context_Append(f, n, &v);
    }
    for (const char *n : {"edge", "parent", "action", "alt-action"}) Context_Append(f, n, &none);
    Set_Object(&face, f);
    Root_Set("face", &face);
    Root_Set("feel", &feel);
    Value *standard = sys ? Find_Word(sys, "standard") : nullptr;
    if (standard && standard->type == TYPE_OBJECT) {
        Set_Or_Add(standard->context, "face", &face);
        Set_Or_Add(standard->context, "feel", &feel);
    }
}

// A missing script is skipped silently; the script's values are run bound to the root context, and
// its result is dropped.
static void Do_Boot_Script(const char *name) {
    const Boot_Script *b = Find_Boot_Script(name);
    if (!b) return;
    Value block, out;
    Load_Boot_Script(&block, b);
    Do_Block_In(&out, &block, Root_Context);
}

// Steps 7 and 8: the core script's value is a block of blocks; the first four are run.
static bool Run_Core_Script() {
    const Boot_Script *b = Find_Boot_Script("core");
    if (!b) return false;
    Value block, result;
    Load_Boot_Script(&block, b);
    Do_Block(&result, &block);
    if (result.type != TYPE_BLOCK) return false;
    Series *s = result.series;
    for (int32_t i = 0; i < 4 && i < s->length; i++) {
        Value part = *Cell_At(s, i), out;
        if (part.type == TYPE_BLOCK) Do_Block(&out, &part);
    }
    return true;
}


// The order matters: natives before operators, which copy them; the core script before
// Fill_System, which overwrites its fields; and natives re-registered after the scripts that
// rebind their words.
static void Boot() {
    Root_Context = Current_Context = Make_Context(nullptr);
    {
        // The spec table lives only in this scope, so once the natives are registered its 1 KB
        // arrays of slots leave the stack.
        Spec_Table seen = {};
        for (int row = 0; row < Natives_Count; row++) Register_Native(row, &seen);
    }
    Register_Operators();
    Register_Datatypes();
    Register_Constants();
    Make_First_System();
    if (!Run_Core_Script()) return;
    for (const char *n : {"forall", "forskip", "round"}) Reregister_Native(n);
    Context *sys = System_Context();
    if (sys) Fill_System(sys);
    if (sys) Attach_Console_Input(sys);
    if (sys) Copy_Standard_Prototypes(sys);
    Make_Base_Face(sys);
    for (const char *n : {"mezzanine", "protocols", "graphics", "draw", "view", "vid"}) Do_Boot_Script(n);
    // Setting T2_SKIP_VIEW skips the two desktop modules and the re-registration of alert and
    // request-file.
    if (!getenv("T2_SKIP_VIEW")) {
        for (const char *n : {"desktop", "desktop-apps"}) {
            const Boot_Script *b = Find_Boot_Script(n);
            if (!b) continue;
            Value block;
            Load_Boot_Script(&block, b);
            Run_Module(&block, n);
        }
        Reregister_Native("alert");
        Reregister_Native("request-file");
    }
    Set_Screen_Size();
    // A second pass re-binds these natives after every boot script and module has run.
    for (const char *n : {"round", "forall", "forskip", "exists?", "rename", "delete", "with", "size?", "dir?",
                          "make-dir", "clean-path", "split-path", "dirize", "suffix?", "apply"})
        Reregister_Native(n);
    // An optional module named by its path in T2_EXTRA_MODULE is read and run last, after every
    // other step.
    const char *extra = getenv("T2_EXTRA_MODULE");
    if (extra && *extra) {
        Value block;
        Read_Source_File(&block, extra, nullptr);
        Run_Module(&block, extra);
    }
}

// Puts the script's name and the arguments that follow it where scripts look for them:
// system/options/script, system/options/args and system/script/args (blocks of strings).
static void Record_Script_Arguments(const char *path, int argc, char **argv, int first) {
    Context *sys = System_Context();
    if (!sys) return;
    Value *options = Find_Word(sys, "options");
    Value *script = Find_Word(sys, "script");
    for (Value *holder : {options, script}) {
        if (!holder || holder->type != TYPE_OBJECT) continue;
        Value args;
        Set_Block(&args);
        for (int i = first; i < argc; i++) {
            Value text;
            Set_String(&text, argv[i]);
            Append_Value(args.series, &text);
        }
        Set_Or_Add(holder->context, "args", &args);
    }
    if (options && options->type == TYPE_OBJECT) {
        Value file;
        Set_Series(&file, TYPE_FILE, Make_Series(KIND_TEXT, 16), 0);
        Append_Text(file.series, path);
        Set_Or_Add(options->context, "script", &file);
    }
}

// Exit status of a script or --do run: 1 when an error that nothing caught ended it.
static int Run_Script_File(const char *path, int argc, char **argv, int first_arg) {
    Value header, block, out;
    Read_Source_File(&block, path, &header);
    if (header.type == TYPE_BLOCK) Set_Script_Header(&header);
    Record_Script_Arguments(path, argc, argv, first_arg);
    return Run_Trapped(&out, &block) ? 0 : 1;
}

// Developer option: scans each line of a file and prints the molded values.
static int Scan_Lines(const char *path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "** cannot open %s\n", path);
        return 1;
    }
    std::string line;
    while (std::getline(in, line)) {
        Value block;
        Scan_Source(&block, line.c_str(), line.size());
        Series *s = block.series;
        if (s->length == 0) continue;
        Series *out = Make_Series(KIND_TEXT, 64);
        for (int32_t i = 0; i < s->length; i++) {
            if (i) Append_Byte(out, ' ');
            Mold_Value(out, Cell_At(s, i), true);
        }
        fwrite(out->data.bytes, 1, (size_t)out->length, stdout);
        fputc('\n', stdout);
    }
    return 0;
}

// -q or --quiet among the options in front of the script or --do code.
static bool Quiet_Requested(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!strcmp(a, "-q") || !strcmp(a, "--quiet")) return true;
        if (a[0] != '-' || !strcmp(a, "-s") || !strcmp(a, "--do") || !strcmp(a, "-v") || !strcmp(a, "--version") ||
            !strcmp(a, "-h") || !strcmp(a, "--help"))
            return false;
    }
    return false;
}

// Nothing is set when system or its options object is missing.
static void Set_Quiet_Option() {
    Context *sys = System_Context();
    Value *options = sys ? Find_Word(sys, "options") : nullptr;
    if (!options || options->type != TYPE_OBJECT) return;
    Value yes;
    Set_Logic(&yes, 1);
    Set_Or_Add(options->context, "quiet", &yes);
}

// base is a local, so its address marks the top of the stack used by Setup_Stack_Limit; Mem_Init
// comes first because the contexts and boot need memory.
int Host_Main(int argc, char **argv) {
    char base;
    Mem_Init();
    Setup_Stack_Limit(&base);
    if (argc >= 3 && strcmp(argv[1], "--scan-lines") == 0) {
        Root_Context = Current_Context = Make_Context(nullptr);
        return Scan_Lines(argv[2]);
    }
    Boot();
    bool quiet = Quiet_Requested(argc, argv);
    if (quiet) Set_Quiet_Option();
    else printf("TOVRA 2 clone -- %s (%s)\n", Version_Text, Build_Tag);
    fflush(stdout);
    // With no arguments at all, the console starts; with only options that run nothing (for
    // example "-q"), the loop ends and 0 is returned without a console.
    if (argc < 2) return Run_Console();
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // The first argument not starting with '-' is the script, and every argument after it goes
        // to the script; an unknown option is passed over.
        if (a[0] != '-') return Run_Script_File(a, argc, argv, i + 1);
        if (!strcmp(a, "-s")) {
            // A trailing -s or --do with nothing after it ends the run with status 0.
            if (i + 1 >= argc) return 0;
            return Run_Script_File(argv[i + 1], argc, argv, i + 2);
        }
        if (!strcmp(a, "--do")) {
            if (i + 1 >= argc) return 0;
            Value block, out;
            Scan_Source(&block, argv[i + 1], strlen(argv[i + 1]));
            bool ok = Run_Trapped(&out, &block);
            fflush(stdout);
            return ok ? 0 : 1;
        }
        if (!strcmp(a, "-v") || !strcmp(a, "--version")) {
            printf("TOVRA/View %s (%s)\n", Version_Text, Build_Tag);
            return 0;
        }
        if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
            printf("Usage: tovra-view [options] [script]\n  -s file   run script\n  -q        quiet\n"
                   "  --do code run code\n");
            return 0;
        }
    }
    // Reached when every argument was an option that runs nothing.
    return 0;
}
