seed = 12345
b = []
for _ in range(2000000):
    seed = (seed * 1103515245 + 12345) % 2147483648
    b.append(seed)
b.sort()
print(b[0], b[-1])
