// HTTP and HTTPS GET for read of a url!: one blocking request, the raw body kept.
#pragma once
#include "core/value.h"

// A string! of the body whatever the status, or none when nothing could be fetched.
void Http_Get(Value *out, const char *url);
