local o = {count = 0, total = 0}
for _ = 1, 25000000 do o.count = o.count + 1 end
print(o.count)
