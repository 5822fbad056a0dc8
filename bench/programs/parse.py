# Splits a 5 MB text into words with a regular expression and counts them; the same
# work as parse.tv.
import re
import time

words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
chunk = ""
while len(chunk) < 1000:
    for w in words:
        chunk += w + " "
text = chunk * (5000000 // len(chunk) + 1)

t0 = time.perf_counter()
found = re.findall(r"([^ ]*) ", text)
t1 = time.perf_counter()
import sys
print("re.findall: %.1f MB/s" % (len(text) / 1e6 / (t1 - t0)), file=sys.stderr)
print(len(found), found[-1])
