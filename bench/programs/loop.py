n = 0
for _ in range(28000000):
    n = n + 1
print(n)
