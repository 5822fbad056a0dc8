// The packed form of the boot scripts: the values the scanner makes of a script, written at
// build time (host/boot_pack_main.cpp) so that start-up rebuilds them without scanning.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/value.h"

// Appends the packed form of a scanned block to out; false when it holds a value the form
// cannot carry (that script is then scanned at start-up as before).
bool Pack_Block(const Value *block, std::string *out);
// Rebuilds the block; false (out untouched) when the data is not a whole packed form.
bool Unpack_Block(Value *out, const uint8_t *data, size_t length);
// Whether two scanned blocks hold the same values, series by series (the packer's check).
bool Same_Scanned(const Value *a, const Value *b);
