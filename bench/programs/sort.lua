local seed = 12345
local b = {}
for i = 1, 2000000 do seed = (seed * 1103515245 + 12345) % 2147483648; b[i] = seed end
table.sort(b)
print(b[1], b[#b])
