#!/usr/bin/env python3
"""Opening the display: the screen size a script sees before any window opens, and what happens
when there is no display at all (nothing crashes, wait [] returns, one line says why)."""
import os
import subprocess
import sys

from gui import Check, Check_True, Finish, TOVRA


def Run(code, env):
    done = subprocess.run([TOVRA, "-q", "--do", code], capture_output=True, timeout=30, env=env,
                          stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout.decode().splitlines(), done.stderr.decode()


with_display = dict(os.environ)
status, out, err = Run('print system/view/screen-face/size', with_display)
Check("screen size from the X server before any window", out, ["1280x1024"])

no_display = dict(os.environ)
no_display.pop("DISPLAY", None)
no_display.pop("WAYLAND_DISPLAY", None)
code = ('f: make object! [text: "x" size: 100x100] append system/view/screen-face/pane f '
        'print same? f show f wait [] show f print "after wait" wait 0:0:0.1 print "waited"')
status, out, err = Run(code, no_display)
Check("no display: show, wait and the script go on", (status, out), (0, ["true", "after wait", "waited"]))
lines = [l for l in err.splitlines() if l]
Check("no display: one line on standard error", len(lines), 1)
Check_True("no display: the line names the display", lines and "display" in lines[0], err)
Finish()
