-- Timers on the monotonic clock, driven by the caller's loop through
-- update(); sleep and async run code in coroutines between the updates.
local M = {}

local list = {}  -- pending timer contexts, by expiry time
local DONE = {}  -- what a pooled coroutine yields when its function ended
local pool = setmetatable({}, { __mode = "k" })  -- finished coroutines for reuse

-- After every timer that expires no later, so equal times keep their order.
local function insert(ctx)
  local i = #list
  while i >= 1 and list[i].expiretime > ctx.expiretime do i = i - 1 end
  table.insert(list, i + 1, ctx)
end

function M.timeout(seconds, fn)
  local ctx = { timeout = seconds, expiretime = os.mclock() + seconds * 1000, fn = fn }
  insert(ctx)
  return ctx
end

function M.remove(ctx)
  ctx.removed = true
end

-- Only from inside a coroutine: it is resumed by the timer.
function M.sleep(seconds)
  local co = coroutine.running()
  M.timeout(seconds, function()
    -- A coroutine that ended with an error is not resumed again.
    if coroutine.status(co) ~= "suspended" then return end
    local ok, err = coroutine.resume(co)
    if not ok then error(debug.traceback(co, err), 0) end
  end)
  coroutine.yield()
end

-- The timers due now run; those they add, or add again, wait for a later call.
function M.update()
  local now = os.mclock()
  local due = {}
  while list[1] and list[1].expiretime <= now do
    due[#due + 1] = table.remove(list, 1)
  end
  for _, ctx in ipairs(due) do
    if not ctx.removed then
      local ok, trace = xpcall(ctx.fn, debug.traceback)
      if not ok then
        log_error("timer error: %s", trace)
        ctx.expiretime = os.mclock() + ctx.timeout * 1000
        insert(ctx)
      end
    end
  end
end

local function new_coroutine()
  local co
  co = coroutine.create(function(fn)
    while true do
      fn()
      pool[co] = true
      fn = coroutine.yield(DONE)
    end
  end)
  return co
end

function M.async(fn)
  local co = next(pool)
  if co then
    pool[co] = nil
  else
    co = new_coroutine()
  end
  local ok, v = coroutine.resume(co, fn)
  if not ok then error(debug.traceback(co, v), 0) end
  if v ~= nil and v ~= DONE then return v end
  return co
end

return M
