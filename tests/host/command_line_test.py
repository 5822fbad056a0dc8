#!/usr/bin/env python3
"""Command-line checks: the exit status of scripts and --do code, the script's arguments in
system/options/args and system/script/args, -q/--quiet, and an installed tovra-view running
a script that starts with "#!/usr/bin/env tovra-view" by the script's own name.
Usage: command_line_test.py PATH-TO-tovra-view [BUILD-DIR]
  (with BUILD-DIR, `cmake --install BUILD-DIR` is tried into a temporary prefix)
"""
import os
import shutil
import subprocess
import sys
import tempfile

TOVRA = os.path.abspath(sys.argv[1])
BUILD = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
BANNER = "TOVRA 2 clone -- 2.7.8.3.1 (demo3-2026-11-10)"
results = {"passed": 0, "failed": 0}


def Check(name, got, want):
    if got == want:
        results["passed"] += 1
    else:
        results["failed"] += 1
        print("FAIL %s\n  expected %r\n  got      %r" % (name, want, got))


def Env():
    env = dict(os.environ)
    env["T2_SKIP_VIEW"] = "1"
    return env


def Run(argv, cwd=None, env=None):
    """Runs the interpreter; gives (exit status, output lines, error text)."""
    done = subprocess.run(argv, capture_output=True, timeout=60, cwd=cwd, env=env or Env(),
                          stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout.decode("latin-1").splitlines(), done.stderr.decode("latin-1")


def Write(path, text):
    with open(path, "w") as f:
        f.write(text)


# Each row: a name, the script text (run as a file and as --do code) and the exit status.
STATUS_CASES = [
    ("success", 'print "ok"', 0),
    ("uncaught error", "print 1 / 0", 1),
    ("error caught by try", "try [1 / 0] print \"went on\"", 0),
    ("error caught by attempt", "attempt [no-such-word] 1", 0),
    ("error after output", 'print "partly" no-such-word print "not reached"', 1),
    ("error raised by the script itself", 'make error! "own failure"', 1),
    ("error inside a function", "f: func [] [first []] f", 1),
    ("quit", "quit print 1 / 0", 0),
    ("quit with a value", "quit 3", 0),
    ("halt", "halt print 1 / 0", 0),
    ("break outside any loop", "break", 0),
]


def Exit_Status_Tests(work):
    for name, code, want in STATUS_CASES:
        script = os.path.join(work, "status.tv")
        Write(script, "TOVRA [title: %r]\n%s\n" % (name, code))
        status, _, err = Run([TOVRA, script])
        Check("script: " + name, status, want)
        if want == 1:
            Check("script: %s reports the error" % name, "** Script error: " in err, True)
        status, _, _ = Run([TOVRA, "--do", code])
        Check("--do: " + name, status, want)
    status, lines, err = Run([TOVRA, os.path.join(work, "no-such-script.tv")])
    Check("missing script: status", status, 1)
    Check("missing script: error line", "** Script error: cannot-open" in err, True)
    status, _, _ = Run([TOVRA, "-s"])
    Check("-s without a file", status, 0)


def Argument_Tests(work):
    script = os.path.join(work, "args.tv")
    Write(script, "TOVRA []\nprobe system/options/args\nprobe system/script/args\n"
                                    "probe system/options/script\nprobe system/options/quiet\n"
                  "foreach a system/options/args [print [length? a a]]\n")
    cases = [
        ("no arguments", [], ["[]", "[]"]),
        ("one argument", ["one"], ['["one"]', '["one"]', "3 one"]),
        ("several arguments", ["a", "b c", "-q", "--do", "x y z"],
         ['["a" "b c" "-q" "--do" "x y z"]'] * 2 + ["1 a", "3 b c", "2 -q", "4 --do", "5 x y z"]),
        ("an empty argument", [""], ['[""]', '[""]', "0 "]),
    ]
    for name, args, want in cases:
        status, lines, _ = Run([TOVRA, script] + args)
        Check("args, %s: status" % name, status, 0)
        Check("args, %s: banner" % name, lines[:1], [BANNER])
        Check("args, %s: values" % name, lines[1:3] + lines[5:], want)
        Check("args, %s: script and quiet" % name, lines[3:5], ["%" + script, "false"])
    # -s names the script; what follows it belongs to the script, options included
    status, lines, _ = Run([TOVRA, "-s", script, "-v", "--help"])
    Check("-s then arguments", lines[1:3], ['["-v" "--help"]'] * 2)
    # the block is a new one per run, so a script may change it freely
    status, lines, _ = Run([TOVRA, "--do", "probe system/options/args probe system/options/script"])
    Check("--do: args and script untouched", lines[1:], ["[]", "none"])


def Quiet_Tests(work):
    script = os.path.join(work, "quiet.tv")
    Write(script, 'print system/options/quiet\n')
    for flag in ("-q", "--quiet"):
        status, lines, _ = Run([TOVRA, flag, script])
        Check("%s before a script" % flag, (status, lines), (0, ["true"]))
        status, lines, _ = Run([TOVRA, flag, "--do", "print system/options/quiet"])
        Check("%s before --do" % flag, (status, lines), (0, ["true"]))
    status, lines, _ = Run([TOVRA, "-q", "-s", script])
    Check("-q before -s", lines, ["true"])
    status, lines, _ = Run([TOVRA, script, "-q"])
    Check("-q after the script is an argument", lines, [BANNER, "false"])
    status, lines, _ = Run([TOVRA, "--do", "print system/options/quiet", "-q"])
    Check("-q after --do code", lines, [BANNER, "false"])
    status, lines, err = Run([TOVRA, "-q", "--do", "print 1 / 0"])
    Check("-q keeps errors", (status, lines, "** Script error: divide-by-zero" in err), (1, [], True))
    status, lines, _ = Run([TOVRA, "-q", "-v"])
    Check("-q then -v", lines, ["TOVRA/View 2.7.8.3.1 (demo3-2026-11-10)"])
    status, lines, _ = Run([TOVRA, "-v", "-q"])
    Check("-v then -q", lines, [BANNER, "TOVRA/View 2.7.8.3.1 (demo3-2026-11-10)"])


def Install_Tests(work):
    if not BUILD:
        return
    prefix = os.path.join(work, "prefix")
    done = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], capture_output=True, timeout=120)
    Check("cmake --install", done.returncode, 0)
    installed = os.path.join(prefix, "bin", "tovra-view")
    Check("installed program", os.access(installed, os.X_OK), True)
    program_dir = os.path.join(work, "programs")
    os.mkdir(program_dir)
    program = os.path.join(program_dir, "greet")
    Write(program, "#!/usr/bin/env tovra-view\nTOVRA [title: \"Greeter\"]\n"
                   "print [\"hello\" first system/options/args system/script/title]\n"
                   "if (length? system/options/args) > 1 [print 1 / 0]\n")
    os.chmod(program, 0o755)
    env = Env()
    env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + "/usr/bin:/bin"
    status, lines, _ = Run(["./greet", "world"], cwd=program_dir, env=env)
    Check("program by its own name", (status, lines[-1:]), (0, ["hello world Greeter"]))
    status, lines, err = Run(["./greet", "world", "again"], cwd=program_dir, env=env)
    Check("failing program", (status, "divide-by-zero" in err), (1, True))


def main():
    work = tempfile.mkdtemp(prefix="tovra-cmdline-")
    try:
        Exit_Status_Tests(work)
        Argument_Tests(work)
        Quiet_Tests(work)
        Install_Tests(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (results["passed"], results["failed"]))
    return 0 if results["failed"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
