#!/usr/bin/env python3
"""A big file read, written back and dropped, again and again, needs the memory of one copy at a
time in every process, whatever addresses the system gives it. Where the collector can put a
buffer depends on the words it finds on the machine stack, which move with the addresses and the
size of the environment, so the same script runs in several processes with environments of
different sizes, and each one's peak memory must stay under one and a half copies.
Usage: big_reread_test.py PATH-TO-tovra-view
"""
import os
import resource
import subprocess
import sys
import tempfile

TOVRA = os.path.abspath(sys.argv[1])
RUNS = 12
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
    for run in range(RUNS):
        env = dict(os.environ)
        env["T2_SKIP_VIEW"] = "1"
        env["PAD"] = "x" * (37 * run)
        p = subprocess.run([TOVRA, "-q", script], capture_output=True, text=True, env=env, timeout=300)
        # the largest peak of any child so far: it grows past the bound only in a run that failed
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
        if p.returncode != 0 or p.stdout.strip() != str(SIZE) or peak > SIZE * 3 // 2:
            failures += 1
            print("FAIL run %d: status %d, peak %d MB" % (run, p.returncode, peak >> 20), p.stdout[-200:], p.stderr[-300:])
            break
    if not failures:
        print("all %d runs kept one copy" % RUNS)
sys.exit(1 if failures else 0)
