#!/usr/bin/env python3
"""The showcase example (examples/gui/showcase.tv) on screen: its window, gradient, canvas and
button are where the script puts them, and its button's action sees the field and the check box.
With SHOWCASE_PNG set to a path, the window is also saved there as a PNG (docs/showcase.png is
made so: SHOWCASE_PNG=$PWD/docs/showcase.png tests/gui/run build/tovra-view showcase)."""
import os
import struct
import zlib

from gui import Check, Check_True, Click, Close_Window, Finish, Find_Window, Screenshot, Script, Settle

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "..", "examples", "gui", "showcase.tv")) as f:
    source = f.read()
code = source[source.index("]\n") + 2:]  # the script without its header (Script adds one)


def Write_Png(path, width, height, px):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in px(x, y)) for y in range(height))

    def Chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + Chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                Chunk(b"IDAT", zlib.compress(rows, 9)) + Chunk(b"IEND", b""))


s = Script(code)
# slow builds (sanitizers, the collector's stress mode) take a while to open the display
Check("the script shows its window", s.wait_line("shown", timeout=60), "shown")
win = Find_Window("^TOVRA - Showcase$")
Check_True("window found", win)
if win:
    Settle(0.5)
    width, height, px = Screenshot(win)
    Check("client size", (width, height), (420, 300))
    # window gradient 30.50.100 -> 150.180.220 over 300 rows: row 299 is the second colour
    Check("window gradient, first and last rows", [px(5, 0), px(5, 299)], [(30, 50, 100), (150, 180, 220)])
    # the scene canvas (20x20, 380x160): its edge, and its own gradient's first row inside it
    Check("canvas edge", [px(21, 21), px(398, 178)], [(20, 40, 80), (20, 40, 80)])
    Check("canvas gradient", px(25, 20), (120, 170, 230))
    Check("button bevel", [px(280, 262), px(281, 263), px(398, 288)],
          [(110, 120, 130), (218, 221, 223), (55, 60, 65)])
    if os.environ.get("SHOWCASE_PNG"):
        Write_Png(os.environ["SHOWCASE_PNG"], width, height, px)
    Click(win, 340, 276)
    Check("the button's action sees the field and the check box",
          s.wait_line(lambda l: l.startswith("button:")), "button: Ada Lovelace true")
    Close_Window(win)
    Check("closed", s.wait_line("closed"), "closed")
    Check("script ends", s.wait_exit(), 0)
s.kill()
Finish()
