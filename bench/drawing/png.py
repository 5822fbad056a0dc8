# zlib.compress at level 6 of the raw PNG stream of the benchmark picture (the bytes the PNG
# writer compresses: per row a filter byte 0 and the row's RGBA pixels), DRAW_COUNT times.
# The raw stream is read from the file DRAW_RAW, which bench/draw extracts once.
import os
import zlib

raw = open(os.environ["DRAW_RAW"], "rb").read()
for _ in range(int(os.environ.get("DRAW_COUNT", "0"))):
    zlib.compress(raw, 6)
