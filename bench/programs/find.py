chunk = "abcdefghij" * 32
big = chunk * 32768 + "needle-xyz"
hits = 0
for _ in range(20):
    if big.find("needle-xyz") >= 0:
        hits += 1
print(big.find("needle-xyz") + 1)
