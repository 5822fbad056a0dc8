# Splits a 10 MB text into words, one action per word (the word is kept in a list); the same
# work as parse.tv.
import re

words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
chunk = ""
while len(chunk) < 1000:
    for w in words:
        chunk += w + " "
text = chunk * (10000000 // len(chunk) + 1)
found = []
for m in re.finditer(r"([^ ]*) ", text):
    found.append(m.group(1))
print(len(found), found[-1])
