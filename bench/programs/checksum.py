# SHA-1 of 50 MB of text through hashlib; the same work as checksum.tv.
# With --write FILE it also writes the bytes, so sha1sum can be timed on them.
import hashlib
import sys

parts = []
size = 0
i = 0
while size < 1000000:
    i += 1
    p = "%d %d word%d " % (i, i * i, i % 7)
    parts.append(p)
    size += len(p)
chunk = "".join(parts)[:1000000].encode()
data = chunk * 50
if len(sys.argv) > 2 and sys.argv[1] == "--write":
    open(sys.argv[2], "wb").write(data)
print(len(data))
print(hashlib.sha1(data).hexdigest().upper())
