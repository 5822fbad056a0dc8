parts = []
for _ in range(1000000):
    parts.append("x")
s = "".join(parts)
print(len(s))
