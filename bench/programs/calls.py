def add2(a, b):
    return a + b
n = 0
for _ in range(14000000):
    n = add2(n, 1)
print(n)
