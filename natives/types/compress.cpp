// compress and decompress: zlib's one-shot deflate at level 6 with the input length
// appended, and the system's own inflater for the way back.
#include <zlib.h>

#include <cstdlib>
#include <memory>

#include "core/series.h"
#include "eval/function.h"
#include "natives/types/inflate.h"

void N_compress(Value *out, Value *args, int) {
    const Value *data = &args[0];
    const uint8_t *bytes;
    size_t len;
    if (data->type == TYPE_STRING) {
        int32_t at = Value_Index_Clamped(data);
        bytes = Bytes_At(data->series, at);
        len = (size_t)(data->series->length - at);
    } else if (data->type == TYPE_BINARY) {
        // a binary is compressed whole, whatever its index
        bytes = Bytes_At(data->series, 0);
        len = (size_t)data->series->length;
    } else {
        *out = *data;
        return;
    }
    uLongf packed = compressBound((uLong)len);
    Series *s = Make_Series(KIND_BYTES, (int64_t)packed + 4);
    if (compress2(s->data.bytes, &packed, bytes, (uLong)len, 6) != Z_OK) {
        Set_None(out);
        return;
    }
    for (int i = 0; i < 4; i++) s->data.bytes[packed + i] = (uint8_t)(len >> (8 * i));
    Set_Series_Length(s, (int64_t)packed + 4);
    Set_Series(out, TYPE_BINARY, s, 0);
}

void N_decompress(Value *out, Value *args, int) {
    const Value *data = &args[0];
    if (data->type != TYPE_BINARY) {
        *out = *data;
        return;
    }
    Inflate_Output result;
    if (!Inflate_Zlib(Bytes_At(data->series, 0), (size_t)data->series->length, &result)) {
        Set_None(out);
        return;
    }
    // released even when making the string runs out of memory
    std::unique_ptr<uint8_t, void (*)(void *)> owned(result.bytes, free);
    Set_String_Len(out, (const char *)owned.get(), result.length);
}
