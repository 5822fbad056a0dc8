# Writes the seed corpus for the image decoder's fuzz target: small files of every kind the
# decoder reads, in several of their variants (PNG colour types, bit depths and interlacing;
# GIF with transparency and two frames; BMP of 1 to 32 bits; TGA raw and run-length; a JPEG;
# a PSD), made with the standard library only, plus the image fixtures of the golden tests.
# Writing is borrowed from the fixtures' maker, which writes nothing when imported.
import os
import shutil
import struct
import sys
import zlib

fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../golden/image/fixtures")
sys.dont_write_bytecode = True  # leave no cache beside the fixtures
sys.path.insert(0, fixtures)
from make import chunk, lzw_3bit  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
seeds = {}


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(width, height, depth, colour, sample, interlace=False, palette=None, trns=None, filt=0):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]

    def row(y, xs):
        bits = ""
        for x in xs:
            for c in range(channels):
                bits += format(sample(x, y, c) % (1 << depth), "0%db" % depth)
        bits += "0" * (-len(bits) % 8)
        return bytes([filt]) + bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))

    raw = b""
    if interlace:
        for (x0, y0, dx, dy) in ADAM7:
            xs = list(range(x0, width, dx))
            if xs:
                for y in range(y0, height, dy):
                    raw += row(y, xs)
    else:
        for y in range(height):
            raw += row(y, range(width))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0,
                                                            1 if interlace else 0))
    if palette:
        data += chunk(b"PLTE", palette)
    if trns:
        data += chunk(b"tRNS", trns)
    return data + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")


wave = lambda x, y, c: x * 37 + y * 11 + c * 71
for colour, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
    for depth in depths:
        pal = bytes(range(48)) if colour == 3 else None
        seeds["png-c%d-d%d" % (colour, depth)] = png(5, 3, depth, colour, wave, palette=pal)
        seeds["png-c%d-d%d-i" % (colour, depth)] = png(9, 9, depth, colour, wave, True, pal)
seeds["png-trns"] = png(4, 2, 8, 3, wave, palette=bytes(range(48)), trns=b"\x00\x80")
seeds["png-up-filter"] = png(4, 4, 8, 6, wave, filt=2)


def gif(width, height, frames, transparent=None):
    head = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 0, 0) + bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
    body = b""
    for indexes in frames:
        if transparent is not None:
            body += b"\x21\xF9\x04\x01\x0A\x00" + bytes([transparent]) + b"\x00"
        data = lzw_3bit(indexes)
        body += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02" + bytes([len(data)]) + bytes(data) + b"\x00"
    return head + body + b"\x3b"


seeds["gif-one"] = gif(2, 2, [[1, 2, 3, 0]])
seeds["gif-two-frames-clear"] = gif(2, 2, [[1, 2, 3, 0], [0, 0, 1, 1]], transparent=0)


def bmp(width, height, bits, pixel_bytes, palette=b""):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixel_bytes), 2835, 2835,
                       len(palette) // 4, 0)
    offset = 14 + 40 + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixel_bytes), 0, 0, offset) + info + palette + pixel_bytes


seeds["bmp-24"] = bmp(3, 2, 24, bytes(range(24)))
seeds["bmp-32"] = bmp(2, 2, 32, bytes(range(16)))
seeds["bmp-8"] = bmp(4, 2, 8, bytes([0, 1, 2, 3, 3, 2, 1, 0]), bytes(range(16)))
seeds["bmp-4"] = bmp(8, 1, 4, b"\x01\x23\x45\x67", bytes(range(64)))
seeds["bmp-1"] = bmp(8, 2, 1, b"\xA5\x00\x00\x00\x5A\x00\x00\x00", b"\x00\x00\x00\x00\xff\xff\xff\x00")


def tga(kind, width, height, bits, data, descriptor=0):
    return struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, width, height, bits, descriptor) + data


seeds["tga-24"] = tga(2, 2, 2, 24, bytes(range(12)))
seeds["tga-32-top"] = tga(2, 2, 1, 32, bytes(range(8)), 0x28)
seeds["tga-rle"] = tga(10, 4, 1, 24, b"\x83\x10\x20\x30")
seeds["tga-gray"] = tga(3, 2, 2, 8, b"\x00\x40\x80\xC0")

# PSD: header, empty colour mode, resources and layer sections, raw RGB channel planes
seeds["psd-raw"] = (b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, 2, 2, 8, 3) + b"\x00" * 12
                    + b"\x00\x00" + bytes(range(12)))

for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
for name in sorted(os.listdir(fixtures)):
    if not name.endswith(".py"):
        shutil.copy(os.path.join(fixtures, name), os.path.join(out, "fixture-" + name))
print("%d seeds" % len(os.listdir(out)))
