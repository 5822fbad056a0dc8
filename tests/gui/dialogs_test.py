#!/usr/bin/env python3
"""The file dialog and the message box, driven and dismissed from here: names typed into the
chooser's location entry and Enter, Escape to cancel, Enter on the message box. What a dialog
shows (title, filters, the filter combo's text, folder, icon, buttons) is read back from its
widgets by a small GTK module loaded into the interpreter (tests/gui/probe.cpp, through
GTK_MODULES); what the script gets back is what it prints. Last, the same natives without any
display."""
import atexit
import os
import shutil
import subprocess
import tempfile
import time

from gui import Check, Check_True, Finish, Find_Window, Script, TOVRA, Xdotool

PROBE = os.environ.get("TOVRA_GUI_PROBE") or os.path.join(os.path.dirname(TOVRA), "tovra-gui-probe.so")
FOLDER = tempfile.mkdtemp(prefix="tovra-dialogs-")
atexit.register(shutil.rmtree, FOLDER, True)
for name in ("a.txt", "b.txt", "c.doc"):
    open(os.path.join(FOLDER, name), "w").close()
F = FOLDER + "/"


class Dialog_Script(Script):
    """A script whose dialogs the probe describes; dialog(n) waits for the n-th description
    (from 1), a dict of lists of the facts it wrote."""

    def __init__(self, code):
        self.probe_out = tempfile.mktemp(prefix="tovra-probe-")
        atexit.register(self.remove_probe)
        super().__init__(code, cwd=FOLDER, env={"GTK_MODULES": PROBE, "TOVRA_GUI_PROBE_OUT": self.probe_out})

    def remove_probe(self):
        if os.path.exists(self.probe_out):
            os.remove(self.probe_out)

    def dialog(self, n, timeout=40):
        end = time.time() + timeout
        while time.time() < end:
            sections, facts = [], {}
            if os.path.exists(self.probe_out):
                for line in open(self.probe_out, encoding="utf-8").read().splitlines():
                    key, _, text = line.partition(" ")
                    if key == "end":
                        sections.append(facts)
                        facts = {}
                    else:
                        facts.setdefault(key, []).append(text)
            if len(sections) >= n:
                return sections[n - 1]
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        return {}


def Focus(title):
    window = Find_Window("^%s$" % title)
    if window:
        Xdotool("windowfocus", "--sync", window)
    return window


def Keys(*keys):
    for k in keys:
        Xdotool("key", k)
        time.sleep(0.1)


def Type_Location(title, name):
    """Types a name into the chooser's location entry (ctrl+L) and presses Enter. A folder part
    is typed first and given time, so the entry's completion has settled before the rest (a
    second each: under the collector's stress mode on a busy machine half a second was not
    always enough)."""
    Focus(title)
    Keys("ctrl+l")
    folder, _, base = name.rpartition("/")
    if folder:
        Xdotool("type", "--delay", 40, folder + "/")
        time.sleep(1.0)
    Xdotool("type", "--delay", 40, base)
    time.sleep(1.0)
    Keys("Return")


def Finished(script, name, want_lines):
    status = script.wait_exit(15)
    Check(name, (status, script.lines()), (0, want_lines))
    script.kill()
    script.remove_probe()


# --- local-request-file: the block in, the block out -------------------------------------------

s = Dialog_Script(
    'b: reduce ["Pick one" "Go" %%%s [%%b.txt] ["Text" "Docs"] ["*.txt" "*.doc"] none none]\n'
    'print local-request-file b print mold b\n'
    'c: reduce ["Pick" "Go" %%%s [] ["Docs"] ["*.doc" "*.txt"] true]\n'
    'print local-request-file c print mold c\n' % (F, F))
d = s.dialog(1)
Check("block: title, open dialog, several files allowed", (d.get("dialog"), d.get("action"), d.get("multiple")),
      (["Pick one"], ["open"], ["yes"]))
Check("block: one filter per name and pattern, the first chosen",
      (d.get("filter"), d.get("current-filter"), d.get("combo")),
      (["Text (*.txt)", "Docs (*.doc)"], ["Text (*.txt)"], ["Text (*.txt)"]))
Check("block: the starting folder", d.get("folder"), [FOLDER])
# the starting file is selected, so Enter alone takes it
Focus("Pick one")
Keys("Return")
d = s.dialog(2)
Check("block: only flag true gives single selection; the filter names shorter than the patterns",
      (d.get("multiple"), d.get("filter")), (["no"], ["Docs (*.doc)"]))
Type_Location("Pick", "c.doc")
Finished(s, "block: positions 3 and 4 replaced on success, the rest untouched", [
    "true", '["Pick one" "Go" %%%s [%%%sb.txt] ["Text" "Docs"] ["*.txt" "*.doc"] none none]' % (F, F),
    "true", '["Pick" "Go" %%%s [%%%sc.doc] ["Docs"] ["*.doc" "*.txt"] true]' % (F, F)])

# --- request-file: block, one file with /only, several files, the filter text ------------------

s = Dialog_Script(
    'print mold request-file/filter "*.txt"\n'
    'print mold request-file/only/title "One file"\n'
    'print mold request-file/filter ["*.txt" "*.doc"]\n')
d = s.dialog(1)
Check("request-file: the default title, the filter All Files (*.txt) shown in the combo",
      (d.get("dialog"), d.get("filter"), d.get("combo")),
      (["Select a File:"], ["All Files (*.txt)"], ["All Files (*.txt)"]))
Check("request-file: starts in the current folder", d.get("folder"), [FOLDER])
Type_Location("Select a File:", "a.txt")
d = s.dialog(2)
Check("request-file/only: single selection, every file", (d.get("dialog"), d.get("multiple"), d.get("filter")),
      (["One file"], ["no"], ["All Files (*.*)"]))
Type_Location("One file", "c.doc")
# several files: the list shows a.txt and b.txt under the filter; select all and open
s.dialog(3)
Focus("Select a File:")
Keys("ctrl+a", "Return")
Finished(s, "request-file: a block for one file, a file with /only, several files in the dialog's order", [
    "[%%%sa.txt]" % F, "%%%sc.doc" % F, "[%%%sa.txt %%%sb.txt]" % (F, F)])

s = Dialog_Script(
    'b: reduce ["Two" "Go" %%%s [] ["Text"] ["*.txt"]]\n'
    'print local-request-file b print mold copy/part skip b 2 2\n' % F)
s.dialog(1)
Focus("Two")
Keys("ctrl+a", "Return")
Finished(s, "several files: the folder without its closing slash, the full paths", [
    "true", "[%%%s [%%%sa.txt %%%sb.txt]]" % (FOLDER, F, F)])

# --- saving ------------------------------------------------------------------------------------

s = Dialog_Script(
    'print mold request-file/save/file %new.txt\n'
    'print mold request-file/save/only/file %a.txt\n')
d = s.dialog(1)
Check("save: a save dialog offering the given name, one file, asking before overwriting",
      (d.get("action"), d.get("name"), d.get("multiple"), d.get("overwrite-confirmation")),
      (["save"], ["new.txt"], ["no"], ["yes"]))
Focus("Select a File:")
Keys("Return")
s.dialog(2)
Focus("Select a File:")
Keys("Return")
d = s.dialog(3)
Check_True("save: an existing file is not replaced before the user agrees",
           d.get("message-type") == ["question"] and "a.txt" in " ".join(d.get("text", [])), str(d))
# refuse to replace, then give up
Keys("Escape")
time.sleep(0.3)
Focus("Select a File:")
Keys("Escape")
Finished(s, "save: a new name comes back; refusing to replace and cancelling gives none",
         ["[%%%snew.txt]" % F, "none"])
Check("save: nothing was written by the dialog", sorted(os.listdir(FOLDER)), ["a.txt", "b.txt", "c.doc"])

# --- cancelling, and names that must exist -----------------------------------------------------

s = Dialog_Script(
    'list: [%%x.txt %%y.txt]\n'
    'print mold request-file/file list print mold list\n'
    'b: reduce ["Gone" "Go" %%%s list ["Text"] ["*.txt"]] saved: mold b\n'
    'print local-request-file b print equal? saved mold b\n' % F)
s.dialog(1)
Focus("Select a File:")
Keys("Escape")
s.dialog(2)
# an open dialog takes only existing files: Enter on a missing name says so and stays open
Type_Location("Gone", "missing.txt")
d = s.dialog(3)
Check_True("open: a missing file is refused with a warning",
           d.get("message-type") == ["warning"] and "missing.txt" in " ".join(d.get("text", [])), str(d))
Keys("Return")
time.sleep(0.5)
Check_True("open: the dialog stays open", Find_Window("^Gone$", timeout=1) and s.proc.poll() is None)
# the first Escape leaves the location entry, the second cancels
Focus("Gone")
Keys("Escape")
if Find_Window("^Gone$", timeout=0.5):
    Keys("Escape")
Finished(s, "cancel: none and the given list unchanged; false and the block unchanged",
         ["none", "[%x.txt %y.txt]", "false", "true"])

# --- short blocks and long texts ---------------------------------------------------------------

s = Dialog_Script(
    'b: ["Title" "Go"] print local-request-file b print mold b\n'
    'print local-request-file reduce [append/dup copy "" "t" 300 "" %%%s [] reduce [append append/dup copy "" "n" 126 "éé"] ["*.txt"]]\n'
    'print local-request-file reduce [join "caf" to-char 233 "" %%%s [] ["été"] ["*.txt"]]\n' % (F, F))
d = s.dialog(1)
Check("short block: the default title", d.get("dialog"), ["Select a File:"])
Type_Location("Select a File:", F + "a.txt")
d = s.dialog(2)
Check("long texts: the title cut at 255 characters, a filter name at 127 (not inside a UTF-8 character)",
      (d.get("dialog"), d.get("filter")), (["t" * 255], ["n" * 126 + " (*.txt)"]))
Focus("t{255}")
Keys("Escape")
d = s.dialog(3)
Check("texts in UTF-8 shown as they are, other bytes read as Latin-1", (d.get("dialog"), d.get("filter")),
      (["café"], ["été (*.txt)"]))
Focus("café")
Keys("Escape")
Finished(s, "short block: it grows to hold the folder and the files", [
    "true", '["Title" "Go" %%%s [%%%sa.txt]]' % (F, F), "false", "false"])

# paths come back whole, however long: a folder nested to more than 600 characters
DEEP = os.path.join(FOLDER, *["d" * 100] * 6)
os.makedirs(DEEP)
open(os.path.join(DEEP, "deep.txt"), "w").close()
s = Dialog_Script('b: reduce ["Deep" "Go" to-file "%s/" [%%deep.txt]] print local-request-file b print mold b/4\n' % DEEP)
s.dialog(1)
Focus("Deep")
Keys("Return")
Finished(s, "a long path comes back whole", ["true", "[%%%s/deep.txt]" % DEEP])
shutil.rmtree(os.path.join(FOLDER, "d" * 100))

# --- alert -------------------------------------------------------------------------------------

# after the alert the script stays busy, without handling any event, until the test has looked
# for the message box's window, so that a window left behind would still be seen
RELEASE = os.path.join(FOLDER, "release")
s = Dialog_Script('print mold alert ["Sum:" 1 + 2] print "after" until [exists? %%%s]\n' % RELEASE)
d = s.dialog(1)
Check("alert: caption, information icon, the formed message, one OK button",
      (d.get("dialog"), d.get("message-type"), "dialog-information" in d.get("image", []), d.get("text"), d.get("button")),
      (["TOVRA/View"], ["info"], True, ["Sum: 1 + 2"], ["_OK"]))
time.sleep(0.3)
Check("alert: the script waits for the user", s.lines(), [])
Focus("TOVRA/View")
Keys("Return")
s.wait_line("after")
Check("alert: its window is gone when the native returns",
      (s.proc.poll(), Xdotool("search", "--onlyvisible", "--name", "TOVRA/View")), (None, ""))
open(RELEASE, "w").close()
Finished(s, "alert: none once dismissed", ["none", "after"])
os.remove(RELEASE)

# --- other windows while a dialog is up ---------------------------------------------------------

# a window's timer keeps ticking while the message box is up; a throw from its handler meanwhile
# reaches the catch around the alert once the box is dismissed, and the window lives on
s = Dialog_Script(r'''
ticks: 0
t: make face [offset: 0x0 size: 10x10 rate: 0:0:0.05 feel: make feel [engage: func [f a e] [
    if a = 'time [ticks: ticks + 1 if ticks = 10 [throw "thrown"]]]]]
w: make face [offset: 40x40 text: "Busy" size: 200x100 pane: reduce [t]]
append system/view/screen-face/pane w
show system/view/screen-face
print mold catch [alert "Wait" "not thrown"]
print ["ticked meanwhile" ticks >= 10]
n: ticks wait 0.5 print ["ticks after" ticks > n]
''')
s.dialog(1)
time.sleep(1.5)
Focus("TOVRA/View")
Keys("Return")
s.wait_line(lambda l: l.startswith("ticks after"))
s.kill()
s.remove_probe()
Check("other windows: timers run during the dialog, a throw waits for its end",
      s.lines(), ['"thrown"', "ticked meanwhile true", "ticks after true"])

# --- no D-Bus session: the settings store stays quiet -----------------------------------------

s = Script('print mold request-file\n', cwd=FOLDER, env={"GSETTINGS_BACKEND": "", "DBUS_SESSION_BUS_ADDRESS": ""})
chooser = Find_Window("^Select a File:$", timeout=20)
if chooser:
    time.sleep(1.0)
    Xdotool("windowfocus", "--sync", chooser)
    Keys("Escape")
status = s.wait_exit(15)
s.kill()
Check("no D-Bus session: the file dialog says nothing on the terminal",
      (bool(chooser), status, s.lines(), "dconf" in s.errors()), (True, 0, ["none"], False))

# --- no display --------------------------------------------------------------------------------

env = dict(os.environ)
env.pop("DISPLAY", None)
env.pop("WAYLAND_DISPLAY", None)
code = ('print mold request-file print mold request-file/only/save print mold local-request-file [] '
        'print mold alert "No screen" print "end"')
done = subprocess.run([TOVRA, "-q", "--do", code], capture_output=True, timeout=30, env=env, stdin=subprocess.DEVNULL)
Check("no display: request-file none, local-request-file false, alert prints its message",
      (done.returncode, done.stdout.decode().splitlines()), (0, ["none", "none", "false", "No screen", "none", "end"]))

Finish()
