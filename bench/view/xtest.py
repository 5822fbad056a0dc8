"""Pointer motion through the XTest extension, and starting and watching the interpreter, for
the window benchmarks."""
import atexit
import ctypes
import os
import shutil
import subprocess
import tempfile


def Start_Script(tovra, script, output=None):
    """Runs the interpreter on script (its header is added) in a folder removed at exit; what it
    prints goes to the file output, or nowhere."""
    folder = tempfile.mkdtemp(prefix="tovra-bench-")
    atexit.register(shutil.rmtree, folder, True)
    path = os.path.join(folder, "bench.tv")
    with open(path, "w") as f:
        f.write("TOVRA []\n" + script)
    out = open(output, "w") if output else subprocess.DEVNULL
    return subprocess.Popen([tovra, "-q", "-s", path], stdout=out, stderr=subprocess.DEVNULL)


class Pointer:
    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)

    def flush(self):
        self.x11.XFlush(self.display)

    def sync(self):
        self.x11.XSync(self.display, 0)


def Cpu_Seconds(pid):
    """User + system CPU seconds of a process so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def Resident_Kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0
