"""Time from process start to the first painted frame of a window that layout builds from 200
faces, against the same for a window of one face (see bench/view-layout). The frame counts as
painted when the last face's colour is on the screen where that face is."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

tovra, runs = sys.argv[1], int(sys.argv[2])


def Script(faces):
    spec = ["origin 0x0 space 2x2 across"]
    for i in range(faces - 1):
        spec.append(["text \"t%d\"" % i, "button 60x20 \"b%d\"" % i, "field 60x20", "check",
                     "box 20x20 0.0.200", "slider 60x16", "progress 60x16 data 0.5",
                     "info 60x20 \"i\""][i % 8])
        if i % 10 == 9:
            spec.append("return")
    spec.append("return box 40x40 255.0.0")
    return ("TOVRA []\nw: layout [%s]\nlast-face: last w/pane\n"
            "print [last-face/offset/x last-face/offset/y]\nview w\n") % " ".join(spec)


class Screen:
    """One pixel of the root window read through libX11 (a whole-screen dump would take longer
    than what is measured); the one-pixel images are left to the end of the process."""

    def __init__(self):
        import ctypes
        self.x11 = x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XGetPixel.restype = ctypes.c_ulong
        x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.display = x11.XOpenDisplay(None)
        self.root = x11.XDefaultRootWindow(self.display)

    def Red_At(self, x, y):
        image = self.x11.XGetImage(self.display, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        return bool(image) and self.x11.XGetPixel(image, 0, 0) & 0xFFFFFF == 0xFF0000


screen = Screen()


def First_Frame(path):
    out = path + ".out"
    start = time.time()
    proc = subprocess.Popen([tovra, "-q", "-s", path], stdout=open(out, "w"), stderr=subprocess.DEVNULL)
    where = None
    while time.time() - start < 20:
        if where is None:
            with open(out) as f:
                words = f.read().split()
            if len(words) >= 2:
                # the window's client area is at its offset 100x100 (no window manager)
                where = (100 + int(words[0]) + 20, 100 + int(words[1]) + 20)
        if where and screen.Red_At(*where):
            break
        time.sleep(0.0005)
    took = time.time() - start
    proc.kill()
    proc.wait()
    return took


folder = tempfile.mkdtemp()
paths = {}
for n in (200, 1):
    paths[n] = os.path.join(folder, "layout%d.tv" % n)
    with open(paths[n], "w") as f:
        f.write(Script(n))
times = {200: [], 1: []}
for _ in range(runs):
    for n in (200, 1):
        times[n].append(First_Frame(paths[n]))
big, small = statistics.median(times[200]), statistics.median(times[1])
print("first painted frame, median of %d: 200 faces %.1f ms, 1 face %.1f ms, the 199 more faces %.1f ms"
      % (runs, big * 1000, small * 1000, (big - small) * 1000))
