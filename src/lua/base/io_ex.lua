-- Whole-file helpers as globals: read a file, write a file, read a
-- command's output.

-- The content and nil, or nil and the error.
function io_read_all(file)
  local f, err = io.open(file, "rb")
  if not f then return nil, err end
  local data, rerr = f:read("*a")
  f:close()
  if data == nil then return nil, rerr end
  return data, nil
end

-- A failed write or close is an error too: the data did not arrive.
local function write_all(file, data, mode)
  local f, err = io.open(file, mode)
  if not f then return err end
  local ok, werr = f:write(data)
  local cok, cerr = f:close()
  if not ok then return werr end
  if not cok then return cerr end
  return nil
end

-- nil, or the error.
function io_write_all(file, data) return write_all(file, data, "wb") end

function io_write_str_all(file, data) return write_all(file, data, "w") end

-- The command's output trimmed ("" for none) and nil, or nil and the error.
function io_popen_read_all_trim(cmd)
  local f, err = io.popen(cmd)
  if not f then return nil, err end
  local data = f:read("*a")
  f:close()
  return str.trim(data or ""), nil
end
