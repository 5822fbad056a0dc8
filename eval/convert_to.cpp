// `to`: the conversion of a value to a datatype. The plain targets go to the to- natives'
// routines; paths, words, times, dates, money, datatypes and the other series targets
// are converted here, and every target without a rule gives the value back unchanged.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/hooks.h"
#include "core/calendar.h"
#include "core/context.h"
#include "core/series.h"
#include "eval/convert.h"
#include "eval/error.h"
#include "eval/object.h"
#include "eval/function.h"
#include "core/arith.h"
#include "core/bitset.h"
#include "text/mold.h"
#include "text/scan.h"

// --- dates from blocks ----------------------------------------------------------------

void Date_From_Block(Value *out, const Value *block) {
    // Only the items from the block's index count: three date numbers, then an optional time of
    // day and an optional zone, so fewer than three or more than five items is an invalid date.
    int32_t at = Value_Index_Clamped(block), count = Value_Remaining(block);
    if (count < 3 || count > 5) Throw_Error("invalid-arg", "date");
    Series *s = block->series;
    // Each item goes through Spec_Item_Integer, so a decimal is rounded and a char gives its code;
    // any other item counts as 0, which is refused only as a month.
    int64_t first = Spec_Item_Integer(Cell_At(s, at)), month = Spec_Item_Integer(Cell_At(s, at + 1)),
            last = Spec_Item_Integer(Cell_At(s, at + 2));
    // a first number above 99 can only be a year
    int64_t year = first > 99 ? first : last, day = first > 99 ? last : first;
    // the day rolls over into later months; past a few billion years the calendar arithmetic
    // would overflow, so such days are held at that distance
    const int64_t far = (int64_t)1 << 40;
    // The clamp comes before the range check and the day itself is never checked, so a day such as
    // 40 or -5 is passed on to Days_From_Civil; only month and year can make the block invalid.
    day = day > far ? far : (day < -far ? -far : day);
    if (month < 1 || month > 12 || year < 0 || year > 9999) Throw_Error("invalid-arg", "date");
    Date_Parts d{};
    // The date parts start zeroed, so without a fourth or fifth item the time and zone stay 0.
    d.day = Days_From_Civil(year, month, day);
    if (count >= 4) {
        const Value *time = Cell_At(s, at + 3);
        if (time->type != TYPE_TIME) Throw_Error("invalid-arg", "date");
        // Only the whole seconds of the time are taken; its nanosecond part is not carried into
        // the date.
        d.secs = time->seconds;
    }
    if (count == 5) {
        const Value *zone = Cell_At(s, at + 4);
        if (zone->type != TYPE_TIME) Throw_Error("invalid-arg", "date");
        // The zone is kept in minutes, truncated toward zero: a zone of 5:30 (19800 seconds)
        // stores 330, and one of -5:30 stores -330.
        d.zone = (int32_t)(zone->seconds / 60);
    }
    // The last argument is true only when a time item was given, so a three-item block makes a
    // date without a time even though secs is 0 either way.
    Set_Date(out, d, count >= 4);
}

// The first value loaded from the text of a string, when it has the wanted type.
static bool Load_First(Value *out, const Value *text, int type) {
    Value block;
    // The whole remaining text is scanned, yet only the first loaded value is looked at: text
    // whose first value has another type fails even if a later value would fit, and empty text
    // fails.
    Scan_Source(&block, Text_At(text->series, Value_Index_Clamped(text)), (size_t)Value_Remaining(text));
    if (block.series->length == 0 || Cell_At(block.series, 0)->type != type) return false;
    *out = *Cell_At(block.series, 0);
    return true;
}

static void Epoch_Date(Value *out) { Set_Date(out, Date_Parts{}, false); }

// --- the targets converted here ---------------------------------------------------------

static void To_Time(Value *out, const Value *v) {
    switch (v->type) {
    case TYPE_TIME: *out = *v; return;
    case TYPE_STRING:
        if (!Load_First(out, v, TYPE_TIME)) Set_Time(out, 0, 0);
        return;
    case TYPE_INTEGER: Set_Time(out, v->integer, 0); return;
    case TYPE_DECIMAL: {
        // Floor rather than truncation keeps the fraction non-negative: -1.25 gives whole -2 and
        // fraction 0.75, so seconds -2 and nanos 750000000.
        double whole = std::floor(v->decimal);
        int64_t seconds = Truncate_To_Int64(whole), nanos = Round_Half_Away((v->decimal - whole) * 1e9);
        // a fraction just below one second rounds up to a whole second
        if (nanos >= 1000000000) {
            seconds++;
            nanos -= 1000000000;
        }
        Set_Time(out, seconds, (int32_t)nanos);
        return;
    }
    default: Set_Time(out, 0, 0); return;
    }
}

static void To_Date(Value *out, const Value *v) {
    switch (v->type) {
    case TYPE_DATE: *out = *v; return;
    case TYPE_STRING:
        if (!Load_First(out, v, TYPE_DATE)) Epoch_Date(out);
        return;
    case TYPE_INTEGER:
        // An integer outside what Calendar_Holds_Day accepts raises out-of-range with its molded
        // text; one inside fills the first field of the date parts, with no time.
        if (!Calendar_Holds_Day(v->integer)) Throw_Error("out-of-range", Mold_To_Text(v));
        Set_Date(out, Date_Parts{v->integer, 0, 0, 0}, false);
        return;
    case TYPE_BLOCK: case TYPE_PAREN: Date_From_Block(out, v); return;
    default: Epoch_Date(out); return;
    }
}

static void To_Money(Value *out, const Value *v) {
    switch (v->type) {
    case TYPE_MONEY: *out = *v; return;
    // Money is held as an integer scaled by 10000, so 3 becomes 30000; the product is taken in
    // unsigned arithmetic, so an integer too large for the scale wraps around.
    case TYPE_INTEGER: Set_Money(out, (int64_t)((uint64_t)v->integer * 10000u)); return;
    // money from a decimal keeps whole cents
    case TYPE_DECIMAL: Set_Money(out, (int64_t)((uint64_t)Round_Half_Away(v->decimal * 100.0) * 100u)); return;
    default: Set_Money(out, 0); return;
    }
}

// A datatype word in the current chain, else a name of the type table.
static bool Datatype_Named(Value *out, const char *name) {
    // An empty name skips the lookup; a word in the current chain that holds a datatype is
    // preferred over the table.
    Value *held = *name ? Find_In_Current_Chain(name) : nullptr;
    if (held && held->type == TYPE_DATATYPE) {
        *out = *held;
        return true;
    }
    // Otherwise the type codes up to TYPE_LIT_PATH are searched by name, ignoring case, and the
    // first matching code wins; names of later codes are never found here.
    for (int code = 0; code <= TYPE_LIT_PATH; code++) {
        if (!strcasecmp(name, Type_Code_Name(code))) {
            Set_Datatype(out, code);
            return true;
        }
    }
    return false;
}

// The formed text of a datatype drops its "!", so a name without one is tried with it
// too: to datatype! of a datatype gives that datatype back. Other names give none.
static void To_Datatype(Value *out, const Value *v) {
    // Any value is formed to text first, so a string is looked up by its text and a word such as
    // block is tried as its name and then as "block!".
    const char *name = Form_To_Text(v);
    if (Datatype_Named(out, name)) return;
    std::string bang = std::string(name) + "!";
    if (!Datatype_Named(out, bang.c_str())) Set_None(out);
}

// A path from text: the segments between slashes; digits alone make an integer!.
static void Path_From_Text(Series *path, const char *p) {
    // Empty segments are skipped, so "a//b/" gives the words a and b; only a segment of digits
    // alone becomes an integer, so "a/12" gives a then 12, while "-3" or "1a" stays a word.
    while (*p) {
        const char *start = p;
        while (*p && *p != '/') p++;
        size_t len = (size_t)(p - start);
        if (*p) p++;
        if (!len) continue;
        std::string segment(start, len);
        bool digits = true;
        for (char c : segment) digits = digits && isdigit((unsigned char)c);
        Value item;
        if (digits) Set_Integer(&item, strtoll(segment.c_str(), nullptr, 10));
        else Set_Word(&item, TYPE_WORD, segment.c_str());
        Append_Value(path, &item);
    }
}

static void To_Path_Type(Value *out, int target, const Value *v) {
    // A string is read from its index up to its terminating NUL; a block or paren gives its items
    // from its index, a word-like value a one-word path keeping its symbol, and any other value an
    // empty path.
    Series *path = Make_Series(KIND_CELLS, 8);
    if (v->type == TYPE_BLOCK || v->type == TYPE_PAREN) {
        int32_t at = Value_Index_Clamped(v), n = Value_Remaining(v);
        for (int32_t i = 0; i < n; i++) Append_Value(path, Cell_At(v->series, at + i));
    } else if (v->type == TYPE_STRING) {
        Path_From_Text(path, Text_At(v->series, Value_Index_Clamped(v)));
    } else if (Is_Word_Type(v->type)) {
        Value word;
        Set_Word_Sym(&word, TYPE_WORD, Word_Name(v), v->sym);
        Append_Value(path, &word);
    }
    Set_Series(out, target, path, 0);
}

static void To_Text_Type(Value *out, int target, const Value *v) {
    // The formed text is stored as a string and then relabelled with the target type.
    Set_String(out, Form_To_Text(v));
    out->type = (Type_Code)target;
}

void Convert_To(Value *out, int target, const Value *spec) {
    switch (target) {
    case TYPE_LOGIC: To_Logic(out, spec); return;
    case TYPE_INTEGER: To_Integer(out, spec); return;
    case TYPE_DECIMAL: To_Decimal(out, spec); return;
    case TYPE_CHAR: To_Char(out, spec); return;
    case TYPE_TUPLE: To_Tuple(out, spec); return;
    case TYPE_PAIR: To_Pair(out, spec); return;
    case TYPE_STRING: To_String(out, spec); return;
    case TYPE_BINARY: To_Binary(out, spec); return;
    case TYPE_BLOCK: To_Block(out, spec); return;
    // Only the plain word target reads a string's text directly; set-, get-, lit-words and
    // refinements take a string's formed text.
    case TYPE_WORD: To_Word_Type(out, TYPE_WORD, spec, true); return;
    case TYPE_FILE: To_File(out, spec); return;
    case TYPE_SET_WORD: case TYPE_GET_WORD: case TYPE_LIT_WORD: case TYPE_REFINEMENT:
        To_Word_Type(out, target, spec, false);
        return;
    case TYPE_PAREN:
        // A block or paren is relabelled, keeping its series and index; any other value is wrapped
        // as the single item of a new paren.
        if (spec->type == TYPE_BLOCK || spec->type == TYPE_PAREN) {
            *out = *spec;
            out->type = TYPE_PAREN;
        } else {
            Set_Series(out, TYPE_PAREN, Make_Series(KIND_CELLS, 1), 0);
            Append_Value(out->series, spec);
        }
        return;
    case TYPE_PATH: case TYPE_SET_PATH: case TYPE_GET_PATH: case TYPE_LIT_PATH:
        To_Path_Type(out, target, spec);
        return;
    case TYPE_URL: case TYPE_EMAIL:
        // A url or email already of the target type is returned as is, while issue and tag are
        // always formed again, even from their own type.
        if (spec->type == target) *out = *spec;
        else To_Text_Type(out, target, spec);
        return;
    case TYPE_ISSUE: case TYPE_TAG: To_Text_Type(out, target, spec); return;
    case TYPE_OBJECT: {
        Value body;
        // Only a block becomes the object body; any other value makes an object from an empty
        // body.
        if (spec->type == TYPE_BLOCK) body = *spec;
        else Set_Block(&body);
        Make_Object(out, nullptr, &body);
        return;
    }
    case TYPE_DATATYPE: To_Datatype(out, spec); return;
    case TYPE_TIME: To_Time(out, spec); return;
    case TYPE_DATE: To_Date(out, spec); return;
    case TYPE_MONEY: To_Money(out, spec); return;
    case TYPE_IMAGE:
        if (spec->type == TYPE_OBJECT) Hooks.render_face_image(out, spec, 0);
        else *out = *spec;
        return;
    case TYPE_BITSET:
        if (spec->type == TYPE_BITSET) *out = *spec;
        else Charset_Of(out, spec);
        return;
    default: *out = *spec; return;
    }
}

// --- the natives ------------------------------------------------------------------------

void N_to(Value *out, Value *args, int) {
    if (args[0].type != TYPE_DATATYPE) *out = args[1];
    else Convert_To(out, args[0].datatype, &args[1]);
}

void N_to_bitset(Value *out, Value *args, int) { Convert_To(out, TYPE_BITSET, &args[0]); }
void N_to_paren(Value *out, Value *args, int) { Convert_To(out, TYPE_PAREN, &args[0]); }
void N_to_object(Value *out, Value *args, int) { Convert_To(out, TYPE_OBJECT, &args[0]); }
void N_to_issue(Value *out, Value *args, int) { Convert_To(out, TYPE_ISSUE, &args[0]); }
void N_to_tag(Value *out, Value *args, int) { Convert_To(out, TYPE_TAG, &args[0]); }
void N_to_url(Value *out, Value *args, int) { Convert_To(out, TYPE_URL, &args[0]); }
void N_to_email(Value *out, Value *args, int) { Convert_To(out, TYPE_EMAIL, &args[0]); }
void N_to_money(Value *out, Value *args, int) { Convert_To(out, TYPE_MONEY, &args[0]); }
void N_to_time(Value *out, Value *args, int) { Convert_To(out, TYPE_TIME, &args[0]); }
void N_to_date(Value *out, Value *args, int) { Convert_To(out, TYPE_DATE, &args[0]); }
void N_to_datatype(Value *out, Value *args, int) { Convert_To(out, TYPE_DATATYPE, &args[0]); }
void N_to_lit_path(Value *out, Value *args, int) { Convert_To(out, TYPE_LIT_PATH, &args[0]); }
void N_to_get_path(Value *out, Value *args, int) { Convert_To(out, TYPE_GET_PATH, &args[0]); }
void N_to_set_path(Value *out, Value *args, int) { Convert_To(out, TYPE_SET_PATH, &args[0]); }
void N_to_path(Value *out, Value *args, int) { Convert_To(out, TYPE_PATH, &args[0]); }
// There are no hash, list, map or typeset datatypes: those names stand for block!.
void N_to_hash(Value *out, Value *args, int) { To_Block(out, &args[0]); }
void N_to_list(Value *out, Value *args, int) { To_Block(out, &args[0]); }
void N_to_map(Value *out, Value *args, int) { To_Block(out, &args[0]); }
void N_to_typeset(Value *out, Value *args, int) { To_Block(out, &args[0]); }

void N_free(Value *out, Value *args, int) {
    // Only a library is released, through the hook; any other value is left alone, and the result
    // is always none.
    if (args[0].type == TYPE_LIBRARY) Hooks.free_library(&args[0]);
    Set_None(out);
}
