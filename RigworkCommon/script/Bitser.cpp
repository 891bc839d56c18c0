/*
 * Serialises Lua values to a compact byte string and back, with the whole codec held as Lua text
 * that pushModule compiles and runs. A value starts with a tag byte that either holds a small
 * value itself or says what follows. dumps walks the value depth first and numbers strings and
 * tables as it meets them; loads rebuilds that numbering in the same order, so both halves must
 * add an entry at the same point or later references resolve to the wrong value. Tables are
 * numbered before their contents, which lets a table that contains itself make the round trip.
 */
#include "script/Bitser.h"

#include <lua.hpp>

#include <cstring>

namespace {

// Small integers are the byte value + 27, so -27 to 100 fill bytes 0 to 127; bytes 128 to 191 are
// references 0 to 63, and 192 to 223 start strings of 0 to 31 bytes. A table is its tag, array
// length, array values, key count and pairs: {5} becomes 240, 28, 32, 27. loads checks a count
// against the bytes left, at one byte per item and two per pair, before looping on it, so short
// data cannot ask for a huge loop. Nesting stops at 128 tables, and leftover bytes are an error.
constexpr const char* kBitserSource = R"LUA(
local ffi = require("ffi")
local floor = math.floor
local concat, char, byte, sub = table.concat, string.char, string.byte, string.sub

-- Tags of the bitser byte format (release 1.2).
local TAG_TABLE, TAG_LONG_REF, TAG_LONG_STRING, TAG_INT32, TAG_DOUBLE = 240, 243, 244, 245, 246
local TAG_NIL, TAG_FALSE, TAG_TRUE, TAG_INT16 = 247, 248, 249, 250
local MAX_DEPTH = 128

local doubleBox = ffi.new("double[1]")
local int32Box = ffi.new("int32_t[1]")
local int16Box = ffi.new("int16_t[1]")

local function writeNumber(out, value)
  if value == floor(value) and value >= -2147483648 and value <= 2147483647 then
    if value >= -27 and value <= 100 then
      out[#out + 1] = char(value + 27)
    elseif value >= -32768 and value <= 32767 then
      int16Box[0] = value
      out[#out + 1] = char(TAG_INT16)
      out[#out + 1] = ffi.string(int16Box, 2)
    else
      int32Box[0] = value
      out[#out + 1] = char(TAG_INT32)
      out[#out + 1] = ffi.string(int32Box, 4)
    end
  else
    doubleBox[0] = value
    out[#out + 1] = char(TAG_DOUBLE)
    out[#out + 1] = ffi.string(doubleBox, 8)
  end
end

-- Strings and tables are numbered from 0 in the order they are first written; a value met again
-- is written as a reference to its number.
local function writeReference(out, index)
  if index < 64 then
    out[#out + 1] = char(128 + index)
  else
    out[#out + 1] = char(TAG_LONG_REF)
    writeNumber(out, index)
  end
end

-- seen.index maps each string and table written so far to its number
local function remember(seen, value)
  seen.index[value] = seen.count
  seen.count = seen.count + 1
end

local dumpValue
dumpValue = function(out, value, seen, depth)
  local t = type(value)
  if t == "nil" then
    out[#out + 1] = char(TAG_NIL)
  elseif t == "boolean" then
    out[#out + 1] = char(value and TAG_TRUE or TAG_FALSE)
  elseif t == "number" then
    writeNumber(out, value)
  elseif t == "string" then
    local index = seen.index[value]
    if index then return writeReference(out, index) end
    remember(seen, value)
    if #value < 32 then
      out[#out + 1] = char(192 + #value)
    else
      out[#out + 1] = char(TAG_LONG_STRING)
      writeNumber(out, #value)
    end
    out[#out + 1] = value
  elseif t == "table" then
    local index = seen.index[value]
    if index then return writeReference(out, index) end
    if depth >= MAX_DEPTH then error("bitser: tables nested too deep", 0) end
    remember(seen, value)
    local n = #value
    out[#out + 1] = char(TAG_TABLE)
    writeNumber(out, n)
    for i = 1, n do dumpValue(out, value[i], seen, depth + 1) end
    local keys = {}
    for k in next, value do
      if not (type(k) == "number" and k == floor(k) and k >= 1 and k <= n) then keys[#keys + 1] = k end
    end
    writeNumber(out, #keys)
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
  dumpValue(out, value, { count = 0, index = {} }, 0)
  return concat(out)
end

local function loads(data)
  if type(data) ~= "string" then error("bitser: loads expects a string", 0) end
  local pos, size = 1, #data
  local seen = {}
  local function need(n)
    if pos + n - 1 > size then error("bitser: data ends early", 0) end
  end
  local function readBox(box, n)
    need(n)
    ffi.copy(box, sub(data, pos, pos + n - 1), n)
    pos = pos + n
    return box[0]
  end
  local readValue
  -- a length or count: a number value, whole and not negative, each item at least minBytes long
  local function readCount(depth, minBytes, what)
    local n = readValue(depth)
    if type(n) ~= "number" or n ~= floor(n) or n < 0 or n * minBytes > size - pos + 1 then
      error("bitser: bad " .. what, 0)
    end
    return n
  end
  local function reference(index)
    local value = seen[index]
    if value == nil then error("bitser: bad reference", 0) end
    return value
  end
  readValue = function(depth)
    need(1)
    local tag = byte(data, pos)
    pos = pos + 1
    if tag < 128 then
      return tag - 27
    elseif tag < 192 then
      return reference(tag - 127)
    elseif tag < 224 then
      local n = tag - 192
      need(n)
      local s = sub(data, pos, pos + n - 1)
      pos = pos + n
      seen[#seen + 1] = s
      return s
    elseif tag == TAG_NIL then
      return nil
    elseif tag == TAG_FALSE then
      return false
    elseif tag == TAG_TRUE then
      return true
    elseif tag == TAG_INT16 then
      return readBox(int16Box, 2)
    elseif tag == TAG_INT32 then
      return readBox(int32Box, 4)
    elseif tag == TAG_DOUBLE then
      return readBox(doubleBox, 8)
    elseif tag == TAG_LONG_STRING then
      local n = readCount(depth, 1, "string length")
      local s = sub(data, pos, pos + n - 1)
      pos = pos + n
      seen[#seen + 1] = s
      return s
    elseif tag == TAG_LONG_REF then
      local n = readValue(depth)
      if type(n) ~= "number" or n ~= floor(n) then error("bitser: bad reference", 0) end
      return reference(n + 1)
    elseif tag == TAG_TABLE then
      if depth >= MAX_DEPTH then error("bitser: tables nested too deep", 0) end
      local t = {}
      seen[#seen + 1] = t
      local n = readCount(depth + 1, 1, "array length")
      for i = 1, n do t[i] = readValue(depth + 1) end
      local m = readCount(depth + 1, 2, "key count")
      for _ = 1, m do
        local k = readValue(depth + 1)
        local v = readValue(depth + 1)
        if k == nil or k ~= k then error("bitser: invalid table key", 0) end
        t[k] = v
      end
      return t
    elseif tag < 240 or tag == 241 then
      error("bitser: no resources are registered", 0)
    elseif tag == 242 then
      error("bitser: no classes are registered", 0)
    elseif tag == 253 then
      error("bitser: metatables are not loaded", 0)
    elseif tag == 254 then
      error("bitser: no extensions are registered", 0)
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

// Points at static text, valid for the program's whole life; the caller must not free it.
const char* Bitser::getSource() { return kBitserSource; }

// Leaves exactly one value on the stack in either case: the module table on success, otherwise the
// message of the compile or run error. The caller has to pop it both times.
bool Bitser::pushModule(lua_State* L) {
  if (luaL_loadbuffer(L, kBitserSource, std::strlen(kBitserSource), "bitser") != 0) return false;
  // The chunk's global lookups go to this thread's real global table, where require must be able
  // to supply ffi. math.floor and the string and table functions are copied into locals while the
  // chunk runs, so replacing them in the globals afterwards does not reach a module already
  // pushed; type, next and error are looked up at call time.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_setfenv(L, -2);
  // The run only defines the functions and returns their table, so nothing is serialised yet.
  return lua_pcall(L, 0, 1, 0) == 0;
}
