#!/usr/bin/env python3
"""The console on a terminal, driven through a pseudo-terminal: editing keys, history within a
run and across two runs, Tab completion, a function typed over three lines, Ctrl-C at a
continuation prompt and out of running code, Ctrl-D, and a home where no history can be kept.
Every run gets a private temporary HOME, so nothing outside it is read or written.
Usage: console_pty_test.py PATH-TO-tovra-view
"""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

TOVRA = os.path.abspath(sys.argv[1])
results = {"passed": 0, "failed": 0}
running = {"console": None}
HOME, END, DELETE = "\x1b[H", "\x1b[F", "\x1b[3~"
LEFT, UP, CTRL_A, CTRL_E, CTRL_C, CTRL_D, BACKSPACE = "\x1b[D", "\x1b[A", "\x01", "\x05", "\x03", "\x04", "\x7f"
ESCAPES = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b[=>]|\x07|\r")


def Check(name, got, want):
    if got == want:
        results["passed"] += 1
    else:
        results["failed"] += 1
        print("FAIL %s\n  expected %r\n  got      %r" % (name, want, got))
        if running["console"]:
            print("  the terminal showed, at its end:\n    %r" % running["console"].seen[-600:])


class Console:
    """One interactive run of the interpreter on a pseudo-terminal of its own."""

    def __init__(self, home):
        env = dict(os.environ)
        env.pop("EDITRC", None)
        env.update({"HOME": home, "TERM": "xterm", "T2_SKIP_VIEW": "1"})
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(TOVRA, [TOVRA], env)
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.pid, self.fd, self.seen, self.mark = pid, fd, "", 0
        running["console"] = self

    def Read_Some(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.fd, 4096)
        except OSError:
            return False
        self.seen += data.decode("latin-1")
        return bool(data)

    def Expect(self, pattern, timeout=20):
        """Waits until pattern shows in the output after the last match; gives the text up to
        and including it (escape sequences and carriage returns removed), or None."""
        deadline = time.time() + timeout
        while True:
            plain = ESCAPES.sub("", self.seen)
            found = re.compile(pattern).search(plain, self.mark)
            if found:
                text = plain[self.mark:found.end()]
                self.mark = found.end()
                return text
            left = deadline - time.time()
            if left <= 0:
                return None
            self.Read_Some(left)

    def Shows(self, name, pattern):
        """Checks that pattern shows (see Expect); gives the text up to it, or None."""
        text = self.Expect(pattern)
        Check(name, text is not None, True)
        return text

    def End(self, name):
        """Ctrl-D on an empty line must end the console with status 0."""
        self.Send(CTRL_D)
        Check(name, self.Finish(), 0)

    def Send(self, text):
        os.write(self.fd, text.encode("latin-1"))

    def Line(self, text):
        # typed in one go, as a fast typist would; the console must not depend on pacing
        self.Send(text + "\r")

    def Finish(self, timeout=20):
        """Waits for the process to end; gives its exit status (None when it did not end)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                os.close(self.fd)
                return os.waitstatus_to_exitcode(status)
            self.Read_Some(0.1)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        return None


# Each expectation below runs up to the prompt that follows, so the next keys are sent only
# once the console is waiting for them. MAIN and MORE are the main and continuation prompts.
MAIN, MORE = r"\n>> $", r"\n\.\. $"


def Start(home):
    """A console that has shown its first prompt."""
    c = Console(home)
    c.Expect(MAIN)
    return c


def Editing_And_History(home):
    c = Console(home)
    c.Shows("banner", r"TOVRA 2 clone -- 2\.7\.8\.3\.1 \(demo3-2026-11-10\)" + MAIN)
    # typed "rint "hlo"xy", then: two backspaces, start of line, the missing p, end of line,
    # three steps left, the missing "el"
    c.Send('rint "hlo"xy' + BACKSPACE * 2 + CTRL_A + "p" + CTRL_E + LEFT * 3 + "el\r")
    # (the editor redraws the line with cursor moves, so its output is what shows the edits worked)
    c.Shows("editing keys", r"\nhello" + MAIN)
    c.Send("rint 2 + 1x" + HOME + "p" + END + LEFT + DELETE + "\r")
    c.Shows("Home, End and Delete", r"\n3" + MAIN)
    c.Line("1 + 2")
    c.Shows("result line", r"\n== 3" + MAIN)
    c.Send(UP * 3 + "\r")
    c.Shows("history: three lines back", r"\nhello" + MAIN)
    c.Line("1 / 0")
    c.Shows("error line", r"\*\* Script error: divide-by-zero.*" + MAIN)
    c.Line('print "from the first run"')
    c.Shows("last line of the first run", r"\nfrom the first run" + MAIN)
    c.End("Ctrl-D on an empty line ends the console")
    Check("history file under home", os.path.exists(os.path.join(home, ".tovra_history")), True)

    c = Start(home)
    c.Send(UP + "\r")
    c.Shows("history across runs", r"\nfrom the first run" + MAIN)
    c.End("second run ends")


def Continuation(home):
    c = Start(home)
    c.Line("add3: func [a b c] [")
    c.Shows("open block: continuation prompt", MORE)
    c.Line("    a + b")
    c.Shows("still open", MORE)
    c.Line("    + c ]")
    c.Shows("closed: main prompt", MAIN)
    c.Line("add3 1 2 3")
    c.Shows("function typed over three lines", r"\n== 6" + MAIN)
    c.Line("s: {one")
    c.Expect(MORE)
    c.Line("two} length? s")
    c.Shows("braced string over two lines", r"\n== 7" + MAIN)
    c.Line('print ["[" {(} #"[" ";" ] ; [ (')
    c.Shows("brackets in strings, chars and comments", r"\n\[ \( \[ ;" + MAIN)
    c.Line("(1 +")
    c.Expect(MORE)
    c.Line("2) * 3")
    c.Shows("paren over two lines", r"\n== 9" + MAIN)
    c.Line("g: func [] [")
    c.Expect(MORE)
    c.Line('print "dropped"')
    c.Expect(MORE)
    c.Send(CTRL_C)
    c.Shows("Ctrl-C at a continuation prompt", MAIN)
    c.Line("value? 'g")
    c.Shows("the dropped text was not run", r"\n== false" + MAIN)
    c.Send("print 1 + 1 this is dropped")
    c.Expect("dropped$")
    c.Send(CTRL_C)
    c.Shows("Ctrl-C on a typed line", MAIN)
    c.Line("print 40 + 2")
    c.Shows("console goes on after Ctrl-C at the prompt", r"\n42" + MAIN)
    c.End("continuation run ends")


def Interrupts(home):
    c = Start(home)
    for code in ("forever []", "n: 0 forever [n: n + 1]", "forever [attempt [try [loop 1000000 [catch [n: n + 1]]]]]",
                 "f: func [] [f] forever [attempt [f]]",
                 "fib: func [n] [either n < 2 [n] [(fib n - 1) + (fib n - 2)]] fib 60"):
        c.Line(code)
        c.Expect(re.escape(code) + r"\n")
        time.sleep(0.3)
        c.Send(CTRL_C)
        c.Shows("Ctrl-C out of " + code, r"\*\* Interrupted \(Ctrl-C\)" + MAIN)
    c.Line('ask "waiting: "')
    # the echo of the typed line comes first; only the prompt after it means ask is waiting
    c.Expect(re.escape('ask "waiting: "') + r"\n")
    c.Expect("waiting: $")
    c.Send(CTRL_C)
    c.Shows("Ctrl-C while a native waits for input", r"\*\* Interrupted \(Ctrl-C\)" + MAIN)
    c.Line("n > 0")
    c.Shows("the loop ran and its words stay", r"\n== true" + MAIN)
    c.Line("x: 1 + 1 x * 10")
    c.Shows("console usable after Ctrl-C", r"\n== 20" + MAIN)
    c.End("interrupt run ends with status 0")


def Completion(home):
    c = Start(home)
    c.Send("prob\t 42\r")
    # only probe both prints 42 and gives it back
    c.Shows("Tab completes a single word", r"\n42\n== 42" + MAIN)
    c.Send("protec\t")
    c.Shows("Tab completes as far as the candidates agree", r"protect$")
    c.Send("\t")
    listing = c.Expect(r"\n>> protect$")
    Check("Tab then lists the candidates", listing is not None and "protect-system" in listing, True)
    c.Send(CTRL_C)
    c.Expect(MAIN)
    c.Send("\tprint 5\r")
    c.Shows("Tab at the start of a line indents", r"\n5" + MAIN)
    c.End("completion run ends")


def Homeless():
    c = Start("/nonexistent/tovra-home")
    c.Line("print 6 * 7")
    c.Shows("no history file is no error", r"\n42" + MAIN)
    c.End("homeless run ends")
    Check("nothing but prompts and output", "rror" in ESCAPES.sub("", c.seen), False)


def main():
    home = tempfile.mkdtemp(prefix="tovra-console-home-")
    try:
        Editing_And_History(home)
        Continuation(home)
        Interrupts(home)
        Completion(home)
        Homeless()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print("%d passed, %d failed" % (results["passed"], results["failed"]))
    return 0 if results["failed"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
