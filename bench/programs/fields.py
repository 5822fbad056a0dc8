class O:
    def __init__(self):
        self.count = 0
        self.total = 0
o = O()
for _ in range(25000000):
    o.count = o.count + 1
print(o.count)
