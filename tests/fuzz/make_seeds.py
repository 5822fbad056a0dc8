# Writes the fuzzer's seed corpus: the exact bytes `compress` produces (a zlib stream at level 6
# followed by the input length, least significant byte first) for texts, binary data and runs,
# plus the same inputs through the other levels and strategies so every block kind is seeded.
import os
import random
import sys
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = random.Random(1)
words = ["alpha", "beta", "gamma", "delta", "print", "func", "[", "]", "\n", "  "]
inputs = [b"", b"a", b"hello hello hello", bytes(range(256)), b"\0" * 3000]
for n in (40, 400, 4000, 15000):
    inputs.append(" ".join(rng.choice(words) for _ in range(n // 5)).encode()[:n])
    inputs.append(bytes(rng.randrange(256) for _ in range(n // 4)))
    inputs.append(bytes(rng.choice(b"ab") for _ in range(n)))
n = 0
for data in inputs:
    tail = len(data).to_bytes(4, "little")
    variants = [zlib.compress(data, 6) + tail]
    for level, strategy in ((0, 0), (1, 0), (9, 0), (6, zlib.Z_FIXED), (6, zlib.Z_HUFFMAN_ONLY), (6, zlib.Z_RLE)):
        c = zlib.compressobj(level, zlib.DEFLATED, 15, 8, strategy)
        variants.append(c.compress(data) + c.flush() + tail)
    for v in variants:
        with open(os.path.join(out, "seed-%03d" % n), "wb") as f:
            f.write(v)
        n += 1
print("%d seeds" % n)
