"""Resident memory of a window kept busy by a 10 ms timer (see bench/view-soak)."""
import sys
import time

from xtest import Resident_Kb, Start_Script

tovra, minutes = sys.argv[1], int(sys.argv[2])
script = r'''
n: 0
label: make face [style: 'box offset: 10x10 size: 280x40 color: 250.250.250 text: "0"]
clock: make face [style: 'box offset: 0x0 size: 1x1 rate: 0:0:0.01 feel: make feel [engage: func [f a e] [
    if a = 'time [n: n + 1 label/text: form n show label]
]]]
w: make face [offset: 0x0 text: "Soak" size: 300x60 pane: reduce [label clock]]
append system/view/screen-face/pane w
show system/view/screen-face
wait []
'''
proc = Start_Script(tovra, script)
start = time.time()
readings = []
for minute in range(1, minutes + 1):
    time.sleep(max(0, start + 60 * minute - time.time()))
    if proc.poll() is not None:
        print("the interpreter ended early (status %d)" % proc.returncode)
        sys.exit(1)
    readings.append(Resident_Kb(proc.pid))
    print("minute %2d: %d KB resident" % (minute, readings[-1]), flush=True)
proc.kill()
proc.wait()
if len(readings) >= 2:
    change = (readings[-1] - readings[1]) / readings[1] * 100
    print("last reading against minute 2: %+.1f%% (%s)" % (change, "flat" if abs(change) <= 5 else "NOT flat"))
