-- The script side of the program's logger: leveled log functions with
-- formatting, a table dump, object and hex dumps, and their global names.
local log = { _version = "0.0.1" }

log.tag = "tag"
log.levels = {
  LOG_VERB = 8,
  LOG_DEBUG = 7,
  LOG_INFO = 6,
  LOG_WARN = 4,
  LOG_ERROR = 3,
  LOG_CRIT = 2,
}

local level_of = { trace = 8, debug = 7, info = 6, warn = 4, error = 3, fatal = 2 }

local concat, rep, format, tostring, type = table.concat, string.rep, string.format, tostring, type

local function key_text(k)
  if type(k) == "string" then return '"' .. k .. '"' end
  return tostring(k)
end

local function value_text(v)
  if type(v) == "string" then return '"' .. v .. '"' end
  return tostring(v)
end

local function key_before(a, b)
  if type(a) == "number" and type(b) == "number" then return a < b end
  return tostring(a) < tostring(b)
end

local function sorted_keys(t)
  local keys = {}
  for k in pairs(t) do keys[#keys + 1] = k end
  -- Numbers mixed with texts can make that order inconsistent; the texts
  -- alone always give one.
  if not pcall(table.sort, keys, key_before) then
    table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  end
  return keys
end

-- The dump of table t under name: nested tables up to limit levels, a table
-- met again as *REF*.
local function dump_table(t, name, limit)
  limit = tonumber(limit) or 3
  local out = { "\n- ", '"', tostring(name), '"', " = {\n" }
  local seen = { [t] = true }
  local function body(tbl, indent, level)
    local keys = sorted_keys(tbl)
    local texts, width = {}, 0
    for i, k in ipairs(keys) do
      texts[i] = key_text(k)
      if #texts[i] > width then width = #texts[i] end
    end
    for i, k in ipairs(keys) do
      local v = tbl[k]
      local head = indent .. texts[i] .. rep(" ", width - #texts[i]) .. " = "
      if type(v) ~= "table" then
        out[#out + 1] = head .. value_text(v) .. "\n"
      elseif seen[v] then
        out[#out + 1] = head .. "*REF*\n"
      elseif level + 1 > limit then
        out[#out + 1] = head .. "*MAX NESTING*\n"
      else
        seen[v] = true
        out[#out + 1] = head .. "{\n"
        body(v, indent .. "    ", level + 1)
        out[#out + 1] = indent .. "}\n"
      end
    end
  end
  body(t, "    ", 1)
  out[#out + 1] = "}\n"
  return concat(out)
end

-- The traceback of a failed format, on one line, without this file's frames.
local function one_line_trace()
  local parts = {}
  for line in debug.traceback("", 3):gmatch("[^\n]+") do
    if line:find(":%d+:") and not line:find("log.lua", 1, true) then
      parts[#parts + 1] = " | " .. line:gsub("^%s+", "")
    end
  end
  return concat(parts)
end

local function message(fmt, ...)
  local n = select("#", ...)
  if type(fmt) == "string" then
    if n == 0 then return fmt end
    local ok, text = pcall(format, fmt, ...)
    if ok then return text end
    return "Error formatting log message: " .. tostring(text) .. one_line_trace()
  end
  if type(fmt) == "function" then return fmt(...) end
  local parts = {}
  for i = 1, n + 1 do
    local v
    if i == 1 then v = fmt else v = select(i - 1, ...) end
    if type(v) == "string" then
      parts[i] = v
    elseif type(v) == "table" then
      parts[i] = dump_table(v, "")
    else
      parts[i] = tostring(v)
    end
  end
  return concat(parts, " ")
end

-- Each function takes the traceback itself, so that its fourth line names
-- the script line that called it.
local function leveled(level)
  return function(fmt, ...)
    mlog.trace(level, log.tag, debug.traceback(""), message(fmt, ...))
  end
end

log.trace = leveled(8)
log.debug = leveled(7)
log.info = leveled(6)
log.warn = leveled(4)
log.error = leveled(3)
log.fatal = leveled(2)

function log.obj_dump(obj, desc, depth)
  desc = desc or ""
  local kind = type(obj)
  local text
  if kind == "table" then
    text = dump_table(obj, desc, depth)
  elseif kind == "string" then
    text = format("%s_str={%s}", desc, obj)
  elseif kind == "nil" then
    text = format("%s_nil=nil", desc)
  elseif kind == "boolean" or kind == "number" then
    text = format("%s_%s=%s", desc, kind, tostring(obj))
  elseif kind == "userdata" or kind == "thread" or kind == "function" or kind == "cdata" then
    text = format("%s=%s", desc, tostring(obj))
  else
    text = format("%s_%s!!=%s", desc, kind, tostring(obj))
  end
  mlog.trace(7, log.tag, debug.traceback(""), text)
end

function log.hexdump(obj, fmt, ...)
  local text = message(fmt, ...)
  if text:sub(-1) ~= "\n" then text = text .. "\n" end
  mlog.hexdump(7, log.tag, debug.traceback(""), obj, text)
end

-- An unknown level name changes nothing.
function log.set_level(name)
  local level = level_of[name]
  if level then mlog.set_level(level) end
end

function log.init_conf(text)
  return mlog.init_conf(text)
end

log_trace = log.trace
log_debug = log.debug
log_info = log.info
log_warn = log.warn
log_error = log.error
log_fatal = log.fatal
log_hexdump = log.hexdump
log_objdump = log.obj_dump
log_set_level = log.set_level
log_init_conf = log.init_conf

return log
