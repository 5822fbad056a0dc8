"""Canvas repaint rate on screen (see bench/view-repaint): whole-process CPU time of a script
that shows its 800 x 600 canvas N times, each followed by a 20 ms wait in which GTK paints it,
less the same script doing only the waits; five alternating pairs, the median difference."""
import os
import resource
import subprocess
import sys
import tempfile

tovra, commands, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])


# the draw block of bench/view_repaint.cpp: commands in groups of eight, spread over the canvas
def Draw_Block(count):
    parts = []
    for i in range(count):
        x, y, c = (i * 7919) % 760, (i * 104729) % 560, (i * 37) % 256
        parts.append([
            "pen %d.%d.%d" % (c, 255 - c, (c * 3) % 256),
            "line %dx%d %dx%d" % (x, y, (x * 13) % 800, (y * 7) % 600),
            "fill-pen %d.%d.200" % (255 - c, c),
            "box %dx%d %dx%d" % (x, y, x + 40, y + 30),
            "circle %dx%d %d" % (x + 20, y + 20, 5 + i % 30),
            "polygon %dx%d %dx%d %dx%d" % (x, y, x + 30, y + 10, x + 10, y + 35),
            'text %dx%d "label %d"' % (x, y, i),
            "line-width %d" % (1 + i % 3),
        ][i % 8])
    return "[" + " ".join(parts) + "]"


def Script(show):
    return r'''TOVRA []
c: make face [style: 'box offset: 0x0 size: 800x600 color: none effect: [draw %s]]
w: make face [offset: 0x0 text: "Repaint" size: 800x700 effect: [gradient 40.60.90 200.220.240]
    pane: reduce [c]]
append system/view/screen-face/pane w
show system/view/screen-face
wait 0:0:0.3
loop %d [%s wait 0:0:0.02]
''' % (Draw_Block(commands), frames, "show c" if show else "")


folder = tempfile.mkdtemp()
paths = {}
for show in (True, False):
    paths[show] = os.path.join(folder, "repaint-%d.tv" % show)
    with open(paths[show], "w") as f:
        f.write(Script(show))


def Cpu_Seconds(path):
    proc = subprocess.Popen([tovra, "-q", "-s", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        sys.exit("the repaint script failed (status %d)" % status)
    return usage.ru_utime + usage.ru_stime


differences = []
for _ in range(5):
    differences.append(Cpu_Seconds(paths[True]) - Cpu_Seconds(paths[False]))
differences.sort()
ms = differences[2] * 1000 / frames
print("on screen (Xvfb): %d repaints of the 800x600 canvas, %d draw commands: %.2f ms of CPU a repaint, %.0f repaints/s"
      % (frames, commands, ms, 1000 / ms if ms > 0 else float("inf")))
