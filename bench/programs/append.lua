local b = {}
for i = 1, 10000000 do b[#b + 1] = i end
local s = 0
for _, x in ipairs(b) do s = s + x end
print(s)
