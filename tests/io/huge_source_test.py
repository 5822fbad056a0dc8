#!/usr/bin/env python3
"""Sources larger than any series: a script file, a T2_EXTRA_MODULE file and a file given to
do or load that is 3 GB long (a sparse file, so it costs no disk) end in the fatal error line
with status 1 where no trap stands, and in a catchable error under try; never an abort.
Usage: huge_source_test.py PATH-TO-tovra-view
"""
import os
import subprocess
import sys
import tempfile

TOVRA = os.path.abspath(sys.argv[1])
failures = 0


def check(name, ok, detail):
    global failures
    if ok:
        print("ok  ", name)
    else:
        failures += 1
        print("FAIL", name, detail)


def run(args, env=None):
    full_env = dict(os.environ)
    full_env.update(env or {})
    p = subprocess.run([TOVRA] + args, capture_output=True, text=True, env=full_env, timeout=120)
    return p.returncode, p.stdout, p.stderr


with tempfile.TemporaryDirectory() as tmp:
    huge = os.path.join(tmp, "huge.tv")
    with open(huge, "wb") as f:
        f.truncate(3 * 1024 * 1024 * 1024)
    small = os.path.join(tmp, "small.tv")
    with open(small, "w") as f:
        f.write('print "small ran"\n')
    fatal = "** Script error: out-of-memory " + huge

    rc, out, err = run([huge])
    check("script file", rc == 1 and fatal in err, (rc, err[-300:]))

    rc, out, err = run([small], {"T2_EXTRA_MODULE": huge})
    check("T2_EXTRA_MODULE file", rc == 1 and fatal in err and "small ran" not in out, (rc, err[-300:]))

    trapped = os.path.join(tmp, "trapped.tv")
    with open(trapped, "w") as f:
        f.write('e: disarm try [do %%%s] print e/id\n' % huge)
        f.write('e: disarm try [load %%%s] print e/id\n' % huge)
        f.write('print "still running"\n')
    rc, out, err = run([trapped])
    check("do and load under try", rc == 0 and out.split("\n")[1:4] == ["out-of-memory", "out-of-memory", "still running"],
          (rc, out[-300:], err[-300:]))

print("%d failed" % failures)
sys.exit(1 if failures else 0)
