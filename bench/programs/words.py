# 2M words: a list of words joined into one text, the text split back into words, and one
# word counted with index; the same work as words.tv.
names = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
words = []
for i in range(1, 2000001):
    words.append(names[i % 8])
text = " ".join(words)
found = text.split(" ")
count = 0
pos = 0
while True:
    try:
        pos = found.index("gamma", pos) + 1
    except ValueError:
        break
    count += 1
print(len(found), count)
