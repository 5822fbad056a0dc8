# zlib compression of 50 MB of text at level 6; the same work as compress.tv, whose result
# carries four more bytes (the input length).
import zlib

parts = []
size = 0
i = 0
while size < 1000000:
    i += 1
    p = "%d %d word%d " % (i, i * i, i % 7)
    parts.append(p)
    size += len(p)
chunk = "".join(parts)[:1000000].encode()
data = chunk * 50
packed = zlib.compress(data, 6)
print(len(packed) + 4)
