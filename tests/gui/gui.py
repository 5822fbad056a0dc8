"""Shared pieces of the window tests: running a script of the interpreter against the private X
server that tests/gui/run started, finding its windows, driving them with synthetic input
(xdotool, through the XTest extension) and reading the screen back (xwd).

A test file is a Python script named *_test.py taking the interpreter's path as its argument; it
uses Check() and ends with Finish(). Scripts print what the language sees on standard output, so
a test drives the window, then reads the lines the script printed.
"""
import atexit
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

TOVRA = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
results = {"passed": 0, "failed": 0}


def Check(name, got, want):
    if got == want:
        results["passed"] += 1
    else:
        results["failed"] += 1
        print("FAIL %s\n  expected %r\n  got      %r" % (name, want, got), flush=True)


def Check_True(name, flag, detail=""):
    Check(name + (" (%s)" % detail if detail else ""), bool(flag), True)


def Finish():
    print("%d passed, %d failed" % (results["passed"], results["failed"]))
    sys.exit(1 if results["failed"] else 0)


# Every script started, so that when the test ends those still running are stopped and the
# folders they ran in are removed (a CI machine runs these tests many times over).
scripts = []


@atexit.register
def Clean_Up():
    for script in scripts:
        script.kill()
        shutil.rmtree(script.dir, ignore_errors=True)


class Script:
    """A running interpreter with a script. Its output is collected in a file, so reading it
    never blocks; lines() gives what it has printed so far."""

    def __init__(self, code, args=(), cwd=None, env=None):
        self.dir = tempfile.mkdtemp(prefix="tovra-gui-")
        self.path = os.path.join(self.dir, "script.tv")
        with open(self.path, "w") as f:
            f.write("TOVRA []\n" + code)
        self.out_path = os.path.join(self.dir, "out.txt")
        self.err_path = os.path.join(self.dir, "err.txt")
        e = dict(os.environ)
        e["HOME"] = self.dir
        if env:
            e.update(env)
        self.proc = subprocess.Popen([TOVRA, "-q", "-s", self.path] + list(args), cwd=cwd or self.dir,
                                     stdout=open(self.out_path, "w"), stderr=open(self.err_path, "w"),
                                     stdin=subprocess.DEVNULL, env=e)
        scripts.append(self)

    def lines(self):
        with open(self.out_path, encoding="latin-1") as f:
            return f.read().splitlines()

    def errors(self):
        with open(self.err_path, encoding="latin-1") as f:
            return f.read()

    def wait_line(self, text, timeout=10):
        """Waits until a printed line equals (or, for a callable, satisfies) text."""
        end = time.time() + timeout
        while time.time() < end:
            for line in self.lines():
                if (text(line) if callable(text) else line == text):
                    return line
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        return None

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def Xdotool(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True,
                          timeout=20).stdout.strip()


def Find_Window(name, pid=None, timeout=10):
    """The id of a visible window whose title matches name (a regular expression)."""
    end = time.time() + timeout
    while time.time() < end:
        args = ["search", "--onlyvisible", "--name", name]
        if pid:
            args[1:1] = ["--pid", pid]
        found = Xdotool(*args)
        if found:
            return found.split()[0]
        time.sleep(0.05)
    return None


def Window_Geometry(window):
    """(x, y, width, height) of a window's client area on the screen."""
    out = Xdotool("getwindowgeometry", "--shell", window)
    v = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])


def Click(window, x, y, button=1):
    """Clicks at (x, y) of the window's client area."""
    Xdotool("mousemove", "--window", window, x, y)
    time.sleep(0.05)
    Xdotool("click", button)


def Move(window, x, y):
    Xdotool("mousemove", "--window", window, x, y)


def Key(window, *keys):
    """Presses keys in the window. It is given the input focus first and the keys come through
    XTest, as a keyboard's do: GTK takes no key events sent to a window from outside."""
    Xdotool("windowfocus", "--sync", window)
    Xdotool("key", *keys)


def Type(window, text):
    Xdotool("windowfocus", "--sync", window)
    Xdotool("type", "--delay", 20, text)


def Screenshot(window=None):
    """The screen (or one window) as (width, height, pixel(x, y) -> (r, g, b))."""
    args = ["xwd", "-silent"] + (["-id", window] if window else ["-root"])
    data = subprocess.run(args, capture_output=True, timeout=20).stdout
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits_per_pixel, bytes_per_line, ncolors = header[11], header[12], header[19]
    byte_order = header[7]
    pixels = data[header_size + ncolors * 12:]
    step = bits_per_pixel // 8

    def Pixel(x, y):
        i = y * bytes_per_line + x * step
        word = int.from_bytes(pixels[i:i + 4], "little" if byte_order == 0 else "big")
        return (word >> 16) & 255, (word >> 8) & 255, word & 255

    return width, height, Pixel


def Settle(seconds=0.3):
    time.sleep(seconds)


def Close_Window(window):
    """Asks a window to close as a window manager does when the user closes it: a
    WM_DELETE_WINDOW client message (there is no window manager under Xvfb to send it)."""
    import ctypes
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class Client_Message(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5), ("pad", ctypes.c_char * 96)]

    display = x11.XOpenDisplay(None)
    event = Client_Message()
    event.type = 33  # ClientMessage
    event.display = display
    event.window = int(window)
    event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)
