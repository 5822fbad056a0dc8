#!/usr/bin/env python3
"""Network and process checks for read of http:// and dns:// urls, run and launch.

Starts a small HTTP server of its own on 127.0.0.1 (a free port), runs the interpreter
against it and checks each answer; starts programs through run (with a stand-in xdg-open)
and launch, and checks the arguments they were given. Nothing leaves the loopback.
Usage: net_process_test.py PATH-TO-tovra-view
"""
import http.client
import http.server
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

TOVRA = os.path.abspath(sys.argv[1])
from harness import Check, Child_Env, results
loop_hits = {"count": 0}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def reply(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if path == "/hello":
            self.reply(200, b"hello from the loopback")
        elif path == "/missing":
            self.reply(404, b"no such page here")
        elif path == "/moved":
            self.reply(302, b"", [("Location", "/hello")])
        elif path.startswith("/hop/"):
            left = int(path[5:])
            if left == 0:
                self.reply(200, b"landed")
            else:
                self.reply(302, b"", [("Location", "/hop/%d" % (left - 1))])
        elif path == "/loop":
            loop_hits["count"] += 1
            self.reply(302, b"", [("Location", "/loop")])
        elif path == "/agent":
            self.reply(200, self.headers.get("User-Agent", "").encode())
        elif path.startswith("/echo"):
            self.reply(200, (self.command + " " + path).encode())
        elif path == "/empty":
            self.reply(200, b"")
        elif path == "/crlf":
            self.reply(200, b"a\r\nb\x00c\xff")
        else:
            self.reply(500, b"unexpected " + path.encode())

    def log_message(self, *args):
        pass


def Run(code, env=None, timeout=60):
    """Runs code with --do; gives (exit status, output lines without the banner)."""
    done = subprocess.run([TOVRA, "--do", code], capture_output=True, timeout=timeout,
                          env=Child_Env(env))
    lines = done.stdout.decode("latin-1").splitlines()
    lines = [l for l in lines if not l.startswith("TOVRA 2 clone -- ")]
    return done.returncode, lines, done.stderr.decode("latin-1")


def Free_Port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def Wait_For(path, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        if os.path.exists(path):
            return True
        time.sleep(0.05)
    return False


def Http_Tests():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    refused = "http://127.0.0.1:%d/" % Free_Port()
    cases = [
        ("200 body", base + "/hello", '"hello from the loopback"'),
        ("404 body kept", base + "/missing", '"no such page here"'),
        ("302 followed", base + "/moved", '"hello from the loopback"'),
        ("ten redirects followed", base + "/hop/10", '"landed"'),
        ("eleven redirects give none", base + "/hop/11", "none"),
        ("endless redirects give none", base + "/loop", "none"),
        ("user agent", base + "/agent", '"TOVRA2-clone/1.0"'),
        ("path and query sent", base + "/echo/a?x=1&y=2", '"GET /echo/a?x=1&y=2"'),
        ("empty body gives none", base + "/empty", "none"),
        ("refused connection gives none", refused, "none"),
        ("https to a plain server gives none", base.replace("http:", "https:") + "/hello", "none"),
        ("other schemes give none", base.replace("http:", "ftp:") + "/hello", "none"),
        ("no host gives none", "http://", "none"),
    ]
    code = " ".join("probe read %s" % url for _, url, _ in cases)
    status, lines, err = Run(code)
    Check("http run status", (status, err), (0, ""))
    for i, (name, _, want) in enumerate(cases):
        Check(name, lines[i] if i < len(lines) else None, want)
    Check("redirect limit stops the loop", loop_hits["count"], 11)
    # bytes come back exactly as sent: carriage return, NUL and a high byte included
    status, lines, _ = Run('b: read %s/crlf print [length? b index? find b "^(00)" to-integer last b]' % base)
    Check("raw body bytes", lines, ["7 5 255"])
    server.shutdown()


def Tls_Tests(work):
    """A loopback HTTPS server with a self-signed certificate: verification must refuse it."""
    if not shutil.which("openssl"):
        print("skipped: TLS verification (no openssl to make a certificate)")
        return
    key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "https://127.0.0.1:%d/hello" % server.server_address[1]
    status, lines, _ = Run("probe read %s print first system/network/failure" % url)
    Check("https to an untrusted certificate gives none, and says why", lines, ["none", "certificate"])
    # the same server answers a client that trusts its certificate: the refusal was the check
    trusting = ssl.create_default_context(cafile=cert)
    connection = http.client.HTTPSConnection("127.0.0.1", server.server_address[1], context=trusting, timeout=20)
    connection.request("GET", "/hello")
    Check("the TLS server itself works", connection.getresponse().read(), b"hello from the loopback")
    connection.close()
    server.shutdown()


def Dns_Tests():
    status, lines, _ = Run("probe read dns:// probe read dns://localhost probe read dns://127.0.0.1")
    Check("dns of the empty host", lines[:1], ['"%s"' % socket.gethostname()])
    Check("dns of localhost and a numeric address", lines[1:], ['"127.0.0.1"', '"127.0.0.1"'])


def Run_Tests(work):
    bin_dir = os.path.join(work, "bin")
    os.mkdir(bin_dir)
    opener = os.path.join(bin_dir, "xdg-open")
    log = os.path.join(work, "opened.txt")
    with open(opener, "w") as f:
        # writes its arguments one per line, then moves the file into place in one step
        f.write('#!/bin/sh\nprintf "%%s\\n" "$#" "$@" > "%s.tmp"\nmv "%s.tmp" "%s"\n' % (log, log, log))
    os.chmod(opener, 0o755)
    env = {"PATH": bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin")}
    hostile = 'a b; touch %s/pwned $(touch %s/pwned2) "q"' % (work, work)
    for name, arg, want in [
        ("run of a string hands it over whole", '{%s}' % hostile, ["1", hostile]),
        ("run of a file from its index", "next %doc.txt", ["1", "oc.txt"]),
        ("run of another value forms it", "[1 2]", ["1", "1 2"]),
    ]:
        if os.path.exists(log):
            os.remove(log)
        status, lines, err = Run("probe run %s" % arg, env)
        Check(name + " (result)", (status, lines), (0, ["none"]))
        got = open(log).read().splitlines() if Wait_For(log) else None
        Check(name, got, want)
    Check("no shell ran", os.path.exists(os.path.join(work, "pwned")) or
          os.path.exists(os.path.join(work, "pwned2")), False)
    os.remove(log)
    status, lines, _ = Run("probe run none", env)
    time.sleep(0.3)
    Check("run none opens nothing", (lines, os.path.exists(log)), (["none"], False))
    status, lines, _ = Run('probe run "x"', {"PATH": os.path.join(work, "nowhere")})
    Check("run without xdg-open", (status, lines), (0, ["none"]))


def Launch_Tests(work):
    # the child writes what it was started with and proves it ran the named script
    name = os.path.join(work, "child; touch pwned (1).tv")
    marker = os.path.join(work, "child-ran.txt")
    with open(name, "w") as f:
        f.write('write %%%s get-env "TOVRA_IO_CHILD"\n' % marker)
    status, lines, _ = Run('set-env "TOVRA_IO_CHILD" "child ran" print "before" launch {%s} print "after"' % name)
    Check("launch returns and goes on", (status, lines[:2]), (0, ["before", "after"]))
    # the child sees the environment as set-env left it
    Check("launched script ran", open(marker).read() if Wait_For(marker) else None, "child ran")
    Check("no shell ran for launch", os.path.exists(os.path.join(work, "pwned")), False)
    os.remove(marker)
    status, lines, _ = Run('set-env "TOVRA_IO_CHILD" "x" print "before" launch/quit {%s} print "after"' % name)
    Check("launch/quit ends the caller with 0", (status, lines[:1], "after" in lines), (0, ["before"], False))
    Check("launch/quit started the child", Wait_For(marker), True)
    os.remove(marker)
    # /as-is passes the text unquoted: blanks split it into separate arguments
    plain = os.path.join(work, "plain.tv")
    with open(plain, "w") as f:
        f.write('write %%%s "plain ran"\n' % marker)
    status, lines, _ = Run('launch/as-is {%s ignored-extra}' % plain)
    Check("launch/as-is", open(marker).read() if Wait_For(marker) else None, "plain ran")


def main():
    work = tempfile.mkdtemp(prefix="tovra-io-net-")
    try:
        Http_Tests()
        Tls_Tests(work)
        Dns_Tests()
        Run_Tests(work)
        Launch_Tests(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (results["passed"], results["failed"]))
    return 0 if results["failed"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
