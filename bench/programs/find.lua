local chunk = string.rep("abcdefghij", 32)
local big = string.rep(chunk, 32768) .. "needle-xyz"
local hits = 0
for _ = 1, 20 do if string.find(big, "needle-xyz", 1, true) then hits = hits + 1 end end
print(string.find(big, "needle-xyz", 1, true))
