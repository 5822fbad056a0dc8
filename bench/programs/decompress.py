# Decompression of 50 MB of text, five times over, after one compress; the same work as
# decompress.tv.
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
for _ in range(5):
    text = zlib.decompress(packed)
if text != data:
    print("decompressed text differs")
print(len(text))
