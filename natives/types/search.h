// Searching: find and its kin (select, unique, the native replace) and the element match
// shared with the set natives: Values_Equal with a case flag and a datatype rule.
#pragma once
#include "core/value.h"

// True when element matches value: a datatype! value matches every element of that
// datatype; without case_sensitive, chars and strings compare ignoring ASCII case;
// anything else by non-strict Values_Equal.
bool Element_Matches(const Value *element, const Value *value, bool case_sensitive);
