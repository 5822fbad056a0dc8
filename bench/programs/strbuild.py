# 24M appends of a short string to one string (a list of parts joined once, as Python does it)
parts = []
for _ in range(24000000):
    parts.append("ab")
s = "".join(parts)
print(len(s))
