"""Resident memory of a window kept busy by a 10 ms timer (see bench/view-soak).

The resident size is sampled every half second. The report gives the peak, the readings at
each minute, and the least-squares slope of the second half of the run: a program whose
memory has settled shows a slope near zero there, one that keeps a little of every tick shows
the same rise minute after minute. The run is called growing when that slope, carried over the
second half, adds more than 2% of the half's mean (and more than 512 KB); otherwise flat."""
import sys
import time

from xtest import Resident_Kb, Start_Script

tovra, minutes = sys.argv[1], float(sys.argv[2])
limit_mb = float(sys.argv[3]) if len(sys.argv) > 3 else 40.0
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
Interval = 0.5


def Slope_Kb_Per_Minute(samples):
    """Least-squares slope of (seconds, KB) pairs, in KB a minute."""
    n = len(samples)
    mt = sum(t for t, _ in samples) / n
    mk = sum(k for _, k in samples) / n
    var = sum((t - mt) ** 2 for t, _ in samples)
    if var == 0:
        return 0.0
    return sum((t - mt) * (k - mk) for t, k in samples) / var * 60


proc = Start_Script(tovra, script)
start = time.time()
samples = []  # (seconds since start, KB resident)
next_minute = 60
while True:
    now = time.time() - start
    if now >= minutes * 60:
        break
    time.sleep(Interval - (now % Interval))
    if proc.poll() is not None:
        print("the interpreter ended early (status %d)" % proc.returncode)
        sys.exit(1)
    t = time.time() - start
    kb = Resident_Kb(proc.pid)
    if kb:
        samples.append((t, kb))
    if t >= next_minute:
        print("minute %2d: %d KB resident" % (next_minute // 60, kb), flush=True)
        next_minute += 60
proc.kill()
proc.wait()
if len(samples) < 8:
    print("too few readings (%d) to judge" % len(samples))
    sys.exit(1)
peak = max(k for _, k in samples)
half = samples[len(samples) // 2:]
slope = Slope_Kb_Per_Minute(half)
span = (half[-1][0] - half[0][0]) / 60
mean = sum(k for _, k in half) / len(half)
rise = slope * span
growing = rise > 0.02 * mean and rise > 512
print("%d readings over %.1f minutes; peak %.1f MB resident (%s %.0f MB); last %.1f MB"
      % (len(samples), samples[-1][0] / 60, peak / 1024, "under" if peak < limit_mb * 1024 else "NOT under",
         limit_mb, samples[-1][1] / 1024))
print("second half: mean %.1f MB, slope %+.0f KB a minute, %+.0f KB over the half (%s)"
      % (mean / 1024, slope, rise, "growing" if growing else "flat"))
sys.exit(2 if growing or peak >= limit_mb * 1024 else 0)
