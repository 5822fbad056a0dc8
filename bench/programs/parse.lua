local words = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}
local chunk = ""
while #chunk < 1000 do for _, w in ipairs(words) do chunk = chunk .. w .. " " end end
local text = string.rep(chunk, 10000000 // #chunk + 1)
local found = {}
for w in string.gmatch(text, "([^ ]*) ") do found[#found + 1] = w end
print(#found .. " " .. found[#found])
