#include "script/Bitser.h"

#include <lua.hpp>

#include <cstring>

namespace {

constexpr const char* kBitserSource = R"LUA(
local ffi = require("ffi")
local floor, huge = math.floor, math.huge
local concat, char, byte, sub = table.concat, string.char, string.byte, string.sub

local TAG_NIL, TAG_FALSE, TAG_TRUE, TAG_NUMBER, TAG_STRING, TAG_TABLE, TAG_REF, TAG_SMALLINT = 0, 1, 2, 3, 4, 5, 6, 7
local MAX_DEPTH = 128

local numberBox = ffi.new("double[1]")
local uintBox = ffi.new("uint32_t[1]")

local function writeU32(out, n)
  uintBox[0] = n
  out[#out + 1] = ffi.string(uintBox, 4)
end

local function dumpValue(out, value, seen, depth)
  local t = type(value)
  if t == "nil" then
    out[#out + 1] = char(TAG_NIL)
  elseif t == "boolean" then
    out[#out + 1] = char(value and TAG_TRUE or TAG_FALSE)
  elseif t == "number" then
    if value == floor(value) and value >= 0 and value < 128 then
      out[#out + 1] = char(TAG_SMALLINT, value)
    else
      numberBox[0] = value
      out[#out + 1] = char(TAG_NUMBER)
      out[#out + 1] = ffi.string(numberBox, 8)
    end
  elseif t == "string" then
    out[#out + 1] = char(TAG_STRING)
    writeU32(out, #value)
    out[#out + 1] = value
  elseif t == "table" then
    local index = seen[value]
    if index then
      out[#out + 1] = char(TAG_REF)
      writeU32(out, index)
      return
    end
    if depth >= MAX_DEPTH then error("bitser: tables nested too deep", 0) end
    seen.count = seen.count + 1
    seen[value] = seen.count
    local n = #value
    out[#out + 1] = char(TAG_TABLE)
    writeU32(out, n)
    for i = 1, n do dumpValue(out, value[i], seen, depth + 1) end
    local keys = {}
    for k in next, value do
      if not (type(k) == "number" and k == floor(k) and k >= 1 and k <= n) then keys[#keys + 1] = k end
    end
    writeU32(out, #keys)
    for i = 1, #keys do
      dumpValue(out, keys[i], seen, depth + 1)
      dumpValue(out, value[keys[i]], seen, depth + 1)
    end
  else
    error("bitser: cannot serialise a value of type " .. t, 0)
  end
end

local function dumps(value)
  local out = {}
  dumpValue(out, value, { count = 0 }, 0)
  return concat(out)
end

local function loads(data)
  if type(data) ~= "string" then error("bitser: loads expects a string", 0) end
  local pos, size = 1, #data
  local tables = {}
  local function need(n)
    if pos + n - 1 > size then error("bitser: data ends early", 0) end
  end
  local function readU32()
    need(4)
    ffi.copy(uintBox, sub(data, pos, pos + 3), 4)
    pos = pos + 4
    return uintBox[0]
  end
  local readValue
  readValue = function(depth)
    need(1)
    local tag = byte(data, pos)
    pos = pos + 1
    if tag == TAG_NIL then return nil
    elseif tag == TAG_FALSE then return false
    elseif tag == TAG_TRUE then return true
    elseif tag == TAG_SMALLINT then
      need(1)
      local v = byte(data, pos)
      pos = pos + 1
      return v
    elseif tag == TAG_NUMBER then
      need(8)
      ffi.copy(numberBox, sub(data, pos, pos + 7), 8)
      pos = pos + 8
      return numberBox[0]
    elseif tag == TAG_STRING then
      local n = readU32()
      need(n)
      local s = sub(data, pos, pos + n - 1)
      pos = pos + n
      return s
    elseif tag == TAG_TABLE then
      if depth >= MAX_DEPTH then error("bitser: tables nested too deep", 0) end
      local t = {}
      tables[#tables + 1] = t
      local n = readU32()
      -- every value takes at least one byte
      if n > size - pos + 1 then error("bitser: bad array length", 0) end
      for i = 1, n do t[i] = readValue(depth + 1) end
      local m = readU32()
      if m * 2 > size - pos + 1 then error("bitser: bad key count", 0) end
      for _ = 1, m do
        local k = readValue(depth + 1)
        local v = readValue(depth + 1)
        if k == nil or k ~= k then error("bitser: invalid table key", 0) end
        t[k] = v
      end
      return t
    elseif tag == TAG_REF then
      local index = readU32()
      local t = tables[index]
      if t == nil then error("bitser: bad table reference", 0) end
      return t
    end
    error("bitser: unknown tag " .. tag, 0)
  end
  local value = readValue(0)
  if pos <= size then error("bitser: trailing bytes", 0) end
  return value
end

return { dumps = dumps, loads = loads }
)LUA";

} // namespace

const char* Bitser::getSource() { return kBitserSource; }

bool Bitser::pushModule(lua_State* L) {
  if (luaL_loadbuffer(L, kBitserSource, std::strlen(kBitserSource), "bitser") != 0) return false;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_setfenv(L, -2);
  return lua_pcall(L, 0, 1, 0) == 0;
}
