// The type-test predicates (integer? and its kin): each looks only at the datatype code
// of its argument, except op?, which also reads the infix mark of the native record.
#include "eval/function.h"

// Every predicate answers through this, giving a logic! value.
static void Answer(Value *out, bool flag) { Set_Logic(out, flag); }

// Relies on the datatype codes from TYPE_FILE to TYPE_TAG being contiguous, so every code in that
// span counts, along with string!.
static bool Is_Any_String(int t) { return t == TYPE_STRING || (t >= TYPE_FILE && t <= TYPE_TAG); }
// Likewise assumes the codes from TYPE_SET_PATH to TYPE_LIT_PATH are contiguous; path! is tested
// on its own.
static bool Is_Any_Path(int t) { return t == TYPE_PATH || (t >= TYPE_SET_PATH && t <= TYPE_LIT_PATH); }

void N_none_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_NONE); }
void N_unset_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_UNSET); }
void N_logic_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_LOGIC); }
// Only the datatype code counts; a decimal with a whole value still answers false.
void N_integer_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_INTEGER); }
void N_decimal_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_DECIMAL); }
// Only integer! and decimal! count; money! answers false here.
void N_number_q(Value *out, Value *args, int) {
    Answer(out, args[0].type == TYPE_INTEGER || args[0].type == TYPE_DECIMAL);
}
void N_char_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_CHAR); }
void N_tuple_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_TUPLE); }
void N_pair_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_PAIR); }
void N_money_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_MONEY); }
void N_time_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_TIME); }
void N_date_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_DATE); }

// --- series ---------------------------------------------------------------------

void N_string_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_STRING); }
// binary! has a datatype code of its own here, so a string! answers false even when as-binary
// shares its series.
void N_binary_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_BINARY); }
void N_file_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_FILE); }
void N_url_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_URL); }
void N_email_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_EMAIL); }
// Tests the datatype code alone, so an issue! built by to-hex, which makes a string and then
// retypes it, answers true.
void N_issue_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_ISSUE); }
void N_tag_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_TAG); }
void N_any_string_q(Value *out, Value *args, int) { Answer(out, Is_Any_String(args[0].type)); }
// hash! and list! are plain blocks in this system
void N_block_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_BLOCK); }
void N_hash_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_BLOCK); }
void N_list_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_BLOCK); }
// Only block! and paren! count; paths are not included.
void N_any_block_q(Value *out, Value *args, int) {
    Answer(out, args[0].type == TYPE_BLOCK || args[0].type == TYPE_PAREN);
}
// Defers to Is_Series_Like, so the set of series datatypes is decided there, not here.
void N_series_q(Value *out, Value *args, int) { Answer(out, Is_Series_Like(args[0].type)); }

// --- words and paths ----------------------------------------------------------

void N_word_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_WORD); }
// Any word! answers true, while set, get and lit words answer false.
void N_symbol_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_WORD); }
void N_set_word_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_SET_WORD); }
void N_get_word_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_GET_WORD); }
void N_lit_word_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_LIT_WORD); }
void N_refinement_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_REFINEMENT); }
// Covers every word kind that Is_Word_Type accepts, unlike symbol? above.
void N_any_word_q(Value *out, Value *args, int) { Answer(out, Is_Word_Type(args[0].type)); }
void N_path_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_PATH); }
void N_set_path_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_SET_PATH); }
void N_get_path_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_GET_PATH); }
void N_lit_path_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_LIT_PATH); }
// True for path! and for every code in the span that Is_Any_Path tests.
void N_any_path_q(Value *out, Value *args, int) { Answer(out, Is_Any_Path(args[0].type)); }

// --- functions and the rest -----------------------------------------------------

void N_function_q(Value *out, Value *args, int) {
    // A native counts as a function too, so function? and native? both answer true for a native;
    // routine! does not count.
    Answer(out, args[0].type == TYPE_FUNCTION || args[0].type == TYPE_NATIVE);
}
void N_native_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_NATIVE); }
// Start-up marks the shared record of every native that has an operator alias, so the
// value of add answers true as well as the value of +.
void N_op_q(Value *out, Value *args, int) {
    // A function! value answers false even with an infix mark. A native with a null record pointer
    // answers false without the record being read.
    Answer(out, args[0].type == TYPE_NATIVE && args[0].func && args[0].func->infix);
}
void N_any_function_q(Value *out, Value *args, int) {
    int t = args[0].type;
    // Unlike function?, this also accepts routine!.
    Answer(out, t == TYPE_FUNCTION || t == TYPE_NATIVE || t == TYPE_ROUTINE);
}
// Tests the code alone, so an error! value does not count as an object here.
void N_object_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_OBJECT); }
void N_error_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_ERROR); }
// A datatype! value answers true whatever datatype it names.
void N_datatype_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_DATATYPE); }
void N_image_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_IMAGE); }
void N_vector_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_VECTOR); }
// Tests only the datatype code; the length and content of the bitset play no part.
void N_bitset_q(Value *out, Value *args, int) { Answer(out, args[0].type == TYPE_BITSET); }
// There is no event! datatype of its own, so nothing is an event.
void N_event_q(Value *out, Value *, int) { Answer(out, false); }
