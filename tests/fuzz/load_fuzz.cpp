// libFuzzer target for the scanner and load: each input is source text (and, for load, bytes
// that may also be an image). Whatever the scanner accepts must mold to text that scans back to
// a value molding the same way, so molded data reads back as what was saved.
// tests/fuzz/run builds it with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer and
// runs it with the collector in stress mode; the normal test suite replays its corpus.
#include <cstring>
#include <string>

#include "core/context.h"
#include "core/series.h"
#include "eval/function.h"
#include "tests/fuzz/fuzz_host.h"
#include "text/mold.h"
#include "text/scan.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Fuzz_Boot();
    return 0;
}

// Molds a block and scans the text back: the block it gives, or null when the text does not
// scan back to a block holding exactly that one block.
static const Value *Mold_And_Scan(const Value *block, std::string *text, Value *again) {
    *text = Mold_To_Text(block);
    Set_None(again);
    Fuzz_Trapped([&] { Scan_Source(again, text->data(), text->size()); });
    if (again->type != TYPE_BLOCK || again->series->length != 1) return nullptr;
    const Value *inner = Cell_At(again->series, 0);
    return inner->type == TYPE_BLOCK ? inner : nullptr;
}

// Once molded and scanned back, a block molds to the same text however often it goes round
// (the first mold may differ only in where the outer block's lines break).
static void Check_Round_Trip(const Value *block) {
    std::string first, second, third;
    Value again, again2, again3;
    const Value *b2 = Mold_And_Scan(block, &first, &again);
    const Value *b3 = b2 ? Mold_And_Scan(b2, &second, &again2) : nullptr;
    if (b3) Mold_And_Scan(b3, &third, &again3);
    if (!b2 || !b3 || second != third) {
        fprintf(stderr, "molded text does not read back the same:\n%s\n--- became ---\n%s\n--- became ---\n%s\n",
                first.c_str(), second.c_str(), third.c_str());
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Value block;
    Set_None(&block);
    Fuzz_Trapped([&] { Scan_Source(&block, (const char *)data, size); });
    if (block.type == TYPE_BLOCK) Fuzz_Trapped([&] { Check_Round_Trip(&block); });

    // load takes the bytes as a binary: an image when they are one, else source text
    Value *load = Find_Word(Root_Context, "load");
    if (!load || load->type != TYPE_NATIVE) abort();
    Function_Record *f = load->func;
    Value args[8];
    memset(args, 0, sizeof args);
    Set_Binary(&args[0], data, size);
    Value out;
    Fuzz_Trapped([&] { Call_Function(&out, f, args, f->slot_total < 8 ? f->slot_total : 8); });
    return 0;
}
