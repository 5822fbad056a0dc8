local function add2(a, b) return a + b end
local n = 0
for _ = 1, 14000000 do n = add2(n, 1) end
print(n)
