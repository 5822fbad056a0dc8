// Name queries for read of a dns:// url!.
#pragma once
#include "core/value.h"

// Empty host: the local host name. Otherwise the first address of the host as numeric
// text. None on any failure.
void Dns_Query(Value *out, const char *host);
