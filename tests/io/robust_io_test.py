#!/usr/bin/env python3
"""Failures of the outside world that must not pass for success, lose data or hang.

Tables of cases, each run as a separate interpreter: writes on a full disk (a file-size limit
set for the child, with SIGXFSZ ignored so the write fails instead of killing it), standard
output that cannot be written (/dev/full, a pipe closed by its reader), long lines piped to the
console, and a server of the test's own on 127.0.0.1 that drips, cuts its answers short and
answers 404 and 500, read directly and through the network cache.
Usage: robust_io_test.py PATH-TO-tovra-view
"""
import http.server
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TOVRA = os.path.abspath(sys.argv[1])
from harness import Check, Child_Env, results


def Lines(data):
    return [l for l in data.decode("latin-1").splitlines() if not l.startswith("TOVRA 2 clone -- ")]


def Run(code, cwd=None, preexec=None, stdout=subprocess.PIPE, stdin=None, args=None, timeout=60, env=None):
    """Runs code with --do (or the console when args is []); gives (status, output lines, stderr)."""
    command = [TOVRA] + (["-q", "--do", code] if args is None else args)
    try:
        done = subprocess.run(command, stdout=stdout, stderr=subprocess.PIPE, input=stdin, cwd=cwd,
                              preexec_fn=preexec, timeout=timeout, env=Child_Env(env))
    except subprocess.TimeoutExpired:
        return "timed out", [], ""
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
        x = os.path.join(folder, "x")
        Check("NUL in a name: " + name + " leaves %x",
              (sorted(os.listdir(folder)), open(x).read() if os.path.exists(x) else None), (["x"], "keep"))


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
        try:
            status = child.wait(timeout=30)
        except subprocess.TimeoutExpired:
            # writes that fail unnoticed: the loop would print into the void for ever
            child.kill()
            status = child.wait()
            status = "still running"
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


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def reply(self, status, body, length=None):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if path == "/ok":
            self.reply(200, b"good answer")
        elif path == "/missing":
            self.reply(404, b"no such page")
        elif path == "/broken":
            self.reply(500, b"server error page")
        elif path == "/cut":
            # promises 1000 bytes, sends 10 and hangs up
            self.reply(200, b"0123456789", length=1000)
            self.close_connection = True
        elif path == "/drip":
            # two bytes a second, for at most a minute: the client must give up long before
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            end = time.time() + 60
            try:
                while time.time() < end:
                    self.wfile.write(b"ab")
                    self.wfile.flush()
                    time.sleep(0.5)
            except OSError:
                pass
            self.close_connection = True
        elif path == "/big":
            chunk = b"x" * (1 << 20)
            self.send_response(200)
            self.send_header("Content-Length", str(64 * len(chunk)))
            self.end_headers()
            try:
                for _ in range(64):
                    self.wfile.write(chunk)
            except OSError:
                pass
            self.close_connection = True
        elif path.startswith("/long/"):
            self.reply(200, str(len(path)).encode())
        else:
            self.reply(500, b"unexpected")

    def log_message(self, *args):
        pass


def Serve():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def Free_Port():
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def Network_Tests(work):
    """read gives none or the page as before; system/network/failure says why; nothing hangs."""
    server = Serve()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    long_path = "/long/" + "p" * 5000
    cases = [
        # name, code run after the deadline is set, expected output
        ("a good answer", "probe read %s/ok probe system/network/failure" % base, ['"good answer"', "none"]),
        ("404 keeps its page and says so", "probe read %s/missing probe system/network/failure" % base,
         ['"no such page"', '[status "404"]']),
        ("500 keeps its page and says so", "probe read %s/broken probe system/network/failure" % base,
         ['"server error page"', '[status "500"]']),
        ("a body cut short", "probe read %s/cut print first system/network/failure" % base, ["none", "cut-short"]),
        ("a server that drips meets the deadline", "probe read %s/drip print first system/network/failure" % base,
         ["none", "timeout"]),
        ("a refused connection", "probe read http://127.0.0.1:%d/ print first system/network/failure" % Free_Port(),
         ["none", "refused"]),
        ("https to a plain server", "probe read https%s/ok print first system/network/failure" % base[4:],
         ["none", "tls"]),
        ("not a URL read can send", "probe read ftp://127.0.0.1/x print first system/network/failure",
         ["none", "bad-url"]),
        ("a URL of 5000 characters is sent whole",
         'probe read to url! rejoin ["%s/long/" head insert/dup copy "" "p" 5000]' % base,
         ['"%d"' % len(long_path)]),
        ("a good read clears the failure",
         "read %s/cut read %s/ok probe system/network/failure" % (base, base), ["none"]),
    ]
    for name, code, want in cases:
        started = time.time()
        status, lines, err = Run("system/network/timeout: 0:00:02 " + code, timeout=30)
        Check("network: " + name, (status, lines), (0, want))
        Check("network: " + name + " ends in time", time.time() - started < 20, True)
    status, lines, err = Run("probe system/network/timeout")
    Check("the default deadline", lines, ["0:03"])
    # the deadline holds for the whole read, seconds given as a number too
    started = time.time()
    status, lines, err = Run("system/network/timeout: 1.5 probe read %s/drip" % base, timeout=30)
    took = time.time() - started
    Check("a deadline in seconds", (lines, 1.0 < took < 15), (["none"], True))
    # the trace names the reason
    done = subprocess.run([TOVRA, "-q", "--do", "read %s/cut" % base], capture_output=True, timeout=60,
                          env=Child_Env({"T2_TRACE": "1"}))
    Check("T2_TRACE names the reason", "cut-short" in done.stderr.decode("latin-1"), True)
    # a body past the memory the interpreter may use stops the transfer
    done = subprocess.run([TOVRA, "-q", "--do", "probe read %s/big print first system/network/failure" % base],
                          capture_output=True, timeout=120, env=Child_Env({"TOVRA_MEMORY_SIZE": "40000000"}))
    Check("a body larger than memory allows", (done.returncode, Lines(done.stdout)), (0, ["none", "too-large"]))
    Cache_Tests(work, base)
    server.shutdown()


# the network cache is part of the desktop, which T2_SKIP_VIEW leaves out
Desktop = {"T2_SKIP_VIEW": None, "DISPLAY": None, "WAYLAND_DISPLAY": None}


def Cache_Tests(work, base):
    """read-thru keeps only good answers, each under its scheme, host and port."""
    root = os.path.join(work, "cache") + "/"
    os.makedirs(root)
    host = base[len("http://"):]
    prelude = 'view-root: to-file "%s" ' % root
    cases = [
        ("a good answer is kept", "probe read-thru %s/ok" % base, ['"good answer"'],
         ["public/http/%s/ok" % host]),
        ("the https URL is not served the http copy", "probe read-thru https%s/ok" % base[4:], ["none"],
         ["public/http/%s/ok" % host]),
        ("a 404 is neither given nor kept", "probe read-thru %s/missing" % base, ["none"],
         ["public/http/%s/ok" % host]),
        ("a 500 is neither given nor kept", "probe read-thru %s/broken" % base, ["none"],
         ["public/http/%s/ok" % host]),
        ("a cut answer is not kept", "probe read-thru %s/cut" % base, ["none"], ["public/http/%s/ok" % host]),
    ]
    for name, code, want, files in cases:
        status, lines, err = Run(prelude + code, env=Desktop)
        kept = sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)
        Check("cache: " + name, (status, lines, kept), (0, want, files))
    # the copy is read back from the cache, not from the network
    os.makedirs(os.path.join(root, "public", "http", host), exist_ok=True)
    with open(os.path.join(root, "public", "http", host, "ok"), "w") as f:
        f.write("cached copy")
    status, lines, err = Run(prelude + "probe read-thru %s/ok" % base, env=Desktop)
    Check("cache: a kept copy is served", lines, ['"cached copy"'])


def main():
    work = tempfile.mkdtemp(prefix="tovra-io-robust-")
    try:
        Full_Disk_Tests(work)
        Output_Tests()
        Console_Tests()
        Network_Tests(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (results["passed"], results["failed"]))
    return 0 if results["failed"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
