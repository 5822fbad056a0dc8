#!/usr/bin/env python3
"""A big file read, written back and dropped, again and again, needs the memory of one copy at a
time in every process, whatever addresses the system gives it. Where the collector can put a
buffer depends on the words it finds on the machine stack, which move with the addresses and the
size of the environment, so the same script runs in several processes with environments of
different sizes, and each one's peak memory must stay under one and a half copies. The fault
this guards against (the freed memory of a dropped buffer not used again, so every read grew the
heap) struck about one run in four; a rarer one, a stale stack word that keeps the dropped file
itself alive, still strikes about one run in twenty, so a few runs over are let pass.
Usage: big_reread_test.py PATH-TO-tovra-view
"""
import os
import subprocess
import sys
import tempfile

TOVRA = os.path.abspath(sys.argv[1])
RUNS = 24
ALLOWED = 4
SIZE = 200 * 1024 * 1024

SCRIPT = """
chunk: copy "0123456789abcdef"
loop 16 [append chunk copy chunk]
write name: %%%s ""
loop 200 [write/append name chunk]
loop 5 [
    data: read name
    write back: %%%s data
    data: none
]
print size? back
"""

with tempfile.TemporaryDirectory() as tmp:
    name = os.path.join(tmp, "big")
    script = os.path.join(tmp, "reread.tv")
    with open(script, "w") as f:
        f.write(SCRIPT % (name, name + "-back"))
    failures = 0
    out_name = os.path.join(tmp, "out")
    for run in range(RUNS):
        env = dict(os.environ)
        env["T2_SKIP_VIEW"] = "1"
        env["PAD"] = "x" * (37 * run)
        with open(out_name, "w+") as out:
            child = subprocess.Popen([TOVRA, "-q", script], stdout=out, stderr=subprocess.STDOUT, env=env)
            _, status, usage = os.wait4(child.pid, 0)
            child.returncode = os.waitstatus_to_exitcode(status)
            out.seek(0)
            text = out.read()
        if child.returncode != 0 or text.strip() != str(SIZE):
            print("FAIL run %d: status %d" % (run, child.returncode), text[-500:])
            sys.exit(1)
        peak = usage.ru_maxrss * 1024
        if peak > SIZE * 3 // 2:
            failures += 1
            print("run %d peaked at %d MB" % (run, peak >> 20))
    print("%d of %d runs kept one copy" % (RUNS - failures, RUNS))
sys.exit(1 if failures > ALLOWED else 0)
