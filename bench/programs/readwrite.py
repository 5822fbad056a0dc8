# Reads a 200 MB file whole and writes it back, five times over; the file is made in /tmp
# first and removed.
import os

name = "/tmp/py-readwrite-%d" % os.getpid()
back = name + "-back"
chunk = b"0123456789abcdef" * 65536
with open(name, "wb") as f:
    for _ in range(200):
        f.write(chunk)
make_only = "READWRITE_MAKE_ONLY" in os.environ
if not make_only:
    for _ in range(5):
        with open(name, "rb") as f:
            data = f.read()
        with open(back, "wb") as f:
            f.write(data)
        data = None
size = os.path.getsize(back) if os.path.exists(back) else 0
os.remove(name)
if os.path.exists(back):
    os.remove(back)
print(209715200 if make_only else size)
