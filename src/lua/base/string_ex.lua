-- String methods: plain-text contains, startswith, endswith, replace and
-- insert; string.gfind as another name of string.gmatch.
local find, sub, concat = string.find, string.sub, table.concat

function string.contains(s, text)
  return find(s, text, 1, true) ~= nil
end

function string.startswith(s, start)
  return sub(s, 1, #start) == start
end

function string.endswith(s, ending)
  return ending == "" or sub(s, -#ending) == ending
end

-- Every plain occurrence of old, left to right; the search resumes after the
-- inserted text. An empty old matches nowhere, so the text is returned as is.
function string.replace(s, old, new)
  if old == "" then return s end
  local parts, pos, n = {}, 1, #s
  while pos <= n do
    local i, j = find(s, old, pos, true)
    if not i then break end
    parts[#parts + 1] = sub(s, pos, i - 1)
    parts[#parts + 1] = new
    pos = j + 1
  end
  parts[#parts + 1] = sub(s, pos)
  return concat(parts)
end

-- text before position pos; negative positions count from the end.
function string.insert(s, pos, text)
  if pos < 0 then pos = #s + pos + 1 end
  if pos < 1 then pos = 1 end
  return sub(s, 1, pos - 1) .. text .. sub(s, pos)
end

string.gfind = string.gmatch
