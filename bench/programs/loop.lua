local n = 0
for _ = 1, 28000000 do n = n + 1 end
print(n)
