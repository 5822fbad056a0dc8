"""Over events handled per second (see bench/view-events)."""
import atexit
import os
import shutil
import sys
import tempfile
import time

from xtest import Cpu_Seconds, Pointer, Start_Script

tovra, total = sys.argv[1], int(sys.argv[2])
script = r'''
count: 0
c: make face [style: 'box offset: 0x0 size: 400x300 color: 40.80.120
    feel: make feel [engage: func [f a e] [if a = 'over [count: count + 1]]]]
clock: make face [style: 'box offset: 399x299 size: 1x1 rate: 100
    feel: make feel [engage: func [f a e] [if a = 'time [print count]]]]
w: make face [offset: 0x0 text: "Bench" size: 400x300 pane: reduce [c clock]]
append system/view/screen-face/pane w
show system/view/screen-face
wait []
'''
out_path = os.path.join(tempfile.mkdtemp(prefix="tovra-bench-"), "out.txt")
atexit.register(shutil.rmtree, os.path.dirname(out_path), True)
proc = Start_Script(tovra, script, out_path)


def Count():
    with open(out_path) as f:
        lines = f.read().split()
    return int(lines[-1]) if lines else None


def Wait_Count(at_least, timeout):
    end = time.time() + timeout
    while time.time() < end:
        n = Count()
        if n is not None and n >= at_least:
            return n
        time.sleep(0.002)
    return Count()


Wait_Count(0, 10)
pointer = Pointer()
# Every movement goes to a new place inside the canvas. The sender waits for the server after
# each batch, so that no movement is lost in a flooded connection.
before = Count()
cpu_before = Cpu_Seconds(proc.pid)
start = time.time()
for i in range(total):
    pointer.move(20 + (i % 300), 20 + (i % 7) * 30)
    if i % 20 == 19:
        pointer.sync()
pointer.sync()
sent_in = time.time() - start
got = Wait_Count(before + total, 30) - before
wall = time.time() - start - 0.005  # less the polling step that saw the last count
cpu = Cpu_Seconds(proc.pid) - cpu_before
proc.kill()
proc.wait()
print("pointer movements sent:  %d in %.2f s" % (total, sent_in))
print("over events handled:     %d in %.2f s" % (got, wall))
print("over events per second:  %.0f (wall, the sender included)  %.0f (per CPU second of the interpreter)" %
      (got / wall, got / cpu if cpu > 0 else 0))
