#!/usr/bin/env python3
"""Runs each code example of the README's foreign-function section as a script and checks its
output against the example's `; expect:` comments, in order.
Usage: readme_test.py TOVRA README"""
import re
import subprocess
import sys
import tempfile

tovra, readme = sys.argv[1], sys.argv[2]
text = open(readme, encoding="utf-8").read()
start = text.index("## Foreign functions")
end = text.index("\n## ", start + 1)
examples = re.findall(r"```\n(.*?)```", text[start:end], re.S)
if len(examples) < 2:
    sys.exit("fewer than two examples in the foreign-function section")
failed = 0
for i, code in enumerate(examples, 1):
    expected = re.findall(r";\s*expect:\s*(.*?)\s*$", code, re.M)
    with tempfile.NamedTemporaryFile("w", suffix=".tv") as script:
        script.write(code)
        script.flush()
        run = subprocess.run([tovra, "-q", script.name], capture_output=True, text=True, timeout=120)
    got = run.stdout.splitlines()
    if run.returncode != 0 or got != expected or not expected:
        failed += 1
        print("example %d failed (status %d)\n  expected %r\n  got      %r\n%s"
              % (i, run.returncode, expected, got, run.stderr))
print("%d of %d README examples passed" % (len(examples) - failed, len(examples)))
sys.exit(1 if failed else 0)
