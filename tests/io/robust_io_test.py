#!/usr/bin/env python3
"""Failures of the outside world that must not pass for success or lose data.

Tables of cases, each run as a separate interpreter: writes on a full disk (a file-size limit
set for the child, with SIGXFSZ ignored so the write fails instead of killing it), standard
output that cannot be written (/dev/full, a pipe closed by its reader), and long lines piped
to the console.
Usage: robust_io_test.py PATH-TO-tovra-view
"""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

TOVRA = os.path.abspath(sys.argv[1])
results = {"passed": 0, "failed": 0}


def Check(name, got, want):
    if got == want:
        results["passed"] += 1
    else:
        results["failed"] += 1
        print("FAIL %s\n  expected %r\n  got      %r" % (name, want, got))


def Child_Env(extra=None):
    env = dict(os.environ)
    for name in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"):
        env.pop(name, None)
    env["T2_SKIP_VIEW"] = "1"
    env.update(extra or {})
    return env


def Lines(data):
    return [l for l in data.decode("latin-1").splitlines() if not l.startswith("TOVRA 2 clone -- ")]


def Run(code, cwd=None, preexec=None, stdout=subprocess.PIPE, stdin=None, args=None, timeout=60):
    """Runs code with --do (or the console when args is []); gives (status, output lines, stderr)."""
    command = [TOVRA] + (["-q", "--do", code] if args is None else args)
    done = subprocess.run(command, stdout=stdout, stderr=subprocess.PIPE, input=stdin, cwd=cwd,
                          preexec_fn=preexec, timeout=timeout, env=Child_Env())
    return done.returncode, Lines(done.stdout or b""), done.stderr.decode("latin-1")


def File_Size_Limit(limit):
    def set_limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return set_limit


def Full_Disk_Tests(work):
    """Each case starts from old.txt holding "old content"; the child may write 1000 bytes per file."""
    big = 'head insert/dup copy "" "0123456789" 1000'  # 10,000 bytes: past the limit
    cases = [
        # name, code, expected output, whether the old content must survive
        ("write of a big string", "print get in disarm try [write %old.txt " + big + "] 'id", ["write-error"], True),
        ("save of a big block", "print get in disarm try [save %old.txt array/initial 2000 1] 'id",
         ["write-error"], True),
        ("write/lines", "print get in disarm try [write/lines %old.txt array/initial 2000 {ab}] 'id",
         ["write-error"], True),
        ("write/binary of a binary", "print get in disarm try [write/binary %old.txt to binary! " + big + "] 'id",
         ["write-error"], True),
        ("write through a symbolic link", "print get in disarm try [write %link.txt " + big + "] 'id",
         ["write-error"], True),
        ("a write that fits replaces the file", 'write %old.txt "new" print read %old.txt', ["new"], False),
        ("a write through a link replaces its target",
         'write %link.txt "via link" print read %old.txt print read %link.txt', ["via link", "via link"], False),
        ("write/append past the limit keeps what fit",
         "print get in disarm try [write/append %old.txt " + big + "] 'id print length? read %old.txt",
         ["write-error", "1000"], False),
    ]
    for name, code, want, old_kept in cases:
        folder = os.path.join(work, "disk")
        shutil.rmtree(folder, ignore_errors=True)
        os.mkdir(folder)
        old = os.path.join(folder, "old.txt")
        with open(old, "w") as f:
            f.write("old content")
        os.chmod(old, 0o640)
        os.symlink("old.txt", os.path.join(folder, "link.txt"))
        status, lines, err = Run(code, cwd=folder, preexec=File_Size_Limit(1000))
        Check(name, (status, lines), (0, want))
        if old_kept:
            Check(name + ": old content kept", open(old).read(), "old content")
        else:
            Check(name + ": permissions kept", oct(os.stat(old).st_mode & 0o777), "0o640")
        Check(name + ": the link is still a link", os.path.islink(os.path.join(folder, "link.txt")), True)
        Check(name + ": no file left beside it", sorted(os.listdir(folder)), ["link.txt", "old.txt"])
    # with no trap the failed write ends the script with status 1 and names the file
    folder = os.path.join(work, "disk")
    status, lines, err = Run('write %old.txt ' + big + ' print "not reached"', cwd=folder,
                             preexec=File_Size_Limit(1000))
    Check("a failed write ends the script", (status, lines, "write-error" in err and "old.txt" in err),
          (1, [], True))
    # devices are written in place: nothing is made beside /dev/null
    status, lines, err = Run('probe write %/dev/null "x"')
    Check("write to a device", (status, lines), (0, ["%/dev/null"]))
    # a name holding a NUL byte never reaches the system cut short
    for name, code in [
        ("write", 'write to file! "x^@y" "data"'),
        ("read", 'read to file! "x^@y"'),
        ("save", 'save to file! "x^@y" [1]'),
        ("exists?", 'exists? to file! "x^@y"'),
        ("delete", 'delete to file! "x^@y"'),
        ("do", 'do to file! "x^@y"'),
        ("a quoted file", 'write %"x^@y" "data"'),
    ]:
        folder = os.path.join(work, "nul")
        shutil.rmtree(folder, ignore_errors=True)
        os.mkdir(folder)
        with open(os.path.join(folder, "x"), "w") as f:
            f.write("keep")
        status, lines, err = Run("print get in disarm try [%s] 'id" % code, cwd=folder)
        Check("NUL in a name: " + name, (status, lines), (0, ["cannot-open"]))
        Check("NUL in a name: " + name + " leaves %x", (sorted(os.listdir(folder)), open(os.path.join(folder, "x")).read()),
              (["x"], "keep"))


def Output_Tests():
    """Standard output that cannot be written ends the run with status 1, never 0."""
    full = open("/dev/full", "wb")
    cases = [
        ("print", ["-q", "--do", 'print "x"']),
        ("print under attempt, then quit", ["-q", "--do", 'attempt [print "x"] quit']),
        ("probe", ["-q", "--do", "probe 1"]),
        ("the banner of a script that prints nothing", ["--do", "1 + 1"]),
        ("halt", ["-q", "--do", 'prin "x" halt']),
    ]
    for name, args in cases:
        done = subprocess.run([TOVRA] + args, stdout=full, stderr=subprocess.PIPE, timeout=60, env=Child_Env())
        Check("/dev/full: " + name, (done.returncode, "write-error" in done.stderr.decode()), (1, True))
    # the console stops at its first answer it cannot write
    done = subprocess.run([TOVRA], stdout=full, stderr=subprocess.PIPE, input=b"print 1\nprint 2\n", timeout=60,
                          env=Child_Env())
    Check("/dev/full: the console", (done.returncode, done.stderr.decode().count("write-error")), (1, 1))
    full.close()
    # a reader that goes away: the writer may end quietly (by SIGPIPE) or with 1, never with 0
    for name, restore in [("closed pipe", True), ("closed pipe, SIGPIPE ignored", False)]:
        child = subprocess.Popen([TOVRA, "-q", "--do", 'forever [print "line"]'], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, env=Child_Env(), restore_signals=restore)
        child.stdout.readline()
        child.stdout.close()
        status = child.wait(timeout=60)
        Check(name, status in (1, -signal.SIGPIPE), True)


def Console_Tests():
    """Piped lines are read whole, at any length."""
    long_text = "a" * 20000
    cases = [
        ("a long string stays one string", 'print length? "%s"' % long_text, ["20000"]),
        ("code inside a long string is not run", 'x: {%s print 666} print length? x' % ("b" * 9000),
         ["9010"]),
        ("a line of a megabyte", "print length? [%s]" % ("1 " * 500000), ["500000"]),
        ("lines after a long one", 'print length? "%s"\nprint "next"' % long_text, ["20000", "next"]),
    ]
    for name, text, want in cases:
        status, lines, err = Run(None, args=[], stdin=(text + "\n").encode())
        got = [l[3:] if l.startswith(">> ") else l for l in lines]
        got = [l for l in got if l and l != ">> "]
        Check("console: " + name, (status, got), (0, want))


def main():
    work = tempfile.mkdtemp(prefix="tovra-io-robust-")
    try:
        Full_Disk_Tests(work)
        Output_Tests()
        Console_Tests()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (results["passed"], results["failed"]))
    return 0 if results["failed"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
