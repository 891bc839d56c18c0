/*
 * Builds the Lua chunk that fills the global `unsafe_env` with the functions and tables scripts
 * may reach. The C++ side only chooses the text; the work happens when the chunk runs, with the
 * engine's refusal function as its first argument. It picks allowed names out of the real globals
 * and passes each library table through freeze, which copies the entries into a hidden shadow and
 * hands out an empty view. Since a view is empty, next, pairs, ipairs, unpack and the table
 * functions are replaced by wrappers that look the shadow up first, and writes end in the refusal.
 */
#include "script/LuaSandbox.h"

namespace {

// Runs in the real global table. Everything a script can reach is listed here; shared tables are
// handed out as read-only views so that one content package cannot change what another sees.
constexpr const char* kSandboxBody = R"LUA(
-- The engine's refusal: logs the mod, its file and line and what was refused, then raises.
local refuse = ...
local realG = _G
local rawnext, rawpairs, rawipairs, rawunpack = next, pairs, ipairs, unpack
local setmt, getmt, rawtype, err, proxy = setmetatable, getmetatable, type, error, newproxy
local tconcat, tinsert, tremove, tsort, tmaxn, tgetn = table.concat, table.insert, table.remove, table.sort, table.maxn, table.getn

-- view -> the hidden table holding its entries
local shadows = setmt({}, { __mode = "k" })
local views = {}

local function readOnly(level)
  refuse("attempt to modify a read-only table", level or 2)
end
local function writeRefused() readOnly(3) end

-- A view holds no entries of its own, so every write reaches __newindex. The length operator of
-- this runtime asks __len of userdata only, never of a table: a shared list is a userdata view,
-- a namespace (no list part) a table view.
local function freeze(real)
  local view = views[real]
  if view then return view end
  local shadow = {}
  local mt = { __index = shadow, __newindex = writeRefused, __metatable = false }
  if #real > 0 then
    view = proxy(true)
    local pmt = getmt(view)
    for k, v in rawnext, mt do pmt[k] = v end
    pmt.__len = function() return #shadow end
  else
    view = setmt({}, mt)
  end
  views[real] = view
  shadows[view] = shadow
  for k, v in rawnext, real do
    if rawtype(v) == "table" then v = freeze(v) end
    shadow[k] = v
  end
  return view
end

local function pick(src, names)
  local t = {}
  if src then
    for i = 1, #names do t[names[i]] = src[names[i]] end
  end
  return t
end

local function safeNext(t, k)
  local s = shadows[t]
  if s ~= nil then return rawnext(s, k) end
  return rawnext(t, k)
end
local function safePairs(t)
  if shadows[t] ~= nil then return safeNext, t, nil end
  return rawpairs(t)
end
local function ipairsStep(t, i)
  i = i + 1
  local v = t[i]
  if v ~= nil then return i, v end
end
local function safeIpairs(t)
  if shadows[t] ~= nil then return ipairsStep, t, 0 end
  return rawipairs(t)
end
local function safeUnpack(t, ...)
  local s = shadows[t]
  if s ~= nil then return rawunpack(s, ...) end
  return rawunpack(t, ...)
end
local function guarded(fn)
  return function(t, ...)
    if shadows[t] ~= nil then readOnly(3) end
    return fn(t, ...)
  end
end
local function readThrough(fn)
  return function(t, ...)
    local s = shadows[t]
    if s ~= nil then return fn(s, ...) end
    return fn(t, ...)
  end
end

local env = {}
for _, name in rawipairs({ "print", "dofile", "assert", "error", "ipairs", "next", "pairs", "pcall",
                           "select", "tonumber", "tostring", "unpack", "_VERSION", "xpcall", "gcinfo", "class" }) do
  env[name] = realG[name]
end
env.next, env.pairs, env.ipairs, env.unpack = safeNext, safePairs, safeIpairs, safeUnpack
local engineType = realG.type
-- A shared list is a table to the scripts that read it.
env.type = function(...)
  if shadows[(...)] ~= nil then return "table" end
  return engineType(...)
end

-- The engine's helpers for the scripts' own tables, refused on anything else: no value of the
-- engine's (a shared view, a userdata) and no protected metatable moves between tables.
local function ownTable(t, name, i)
  if rawtype(t) ~= "table" then
    err("bad argument #" .. i .. " to '" .. name .. "' (table expected, got " .. engineType(t) .. ")", 3)
  end
  if shadows[t] ~= nil then readOnly(4) end
end
local engineOverload, engineClean = realG.overloadMetaMethods, realG.cleanTable
env.overloadMetaMethods = function(from, to)
  ownTable(from, "overloadMetaMethods", 1)
  ownTable(to, "overloadMetaMethods", 2)
  local mt = getmt(from)
  if mt ~= nil and rawtype(mt) ~= "table" then
    refuse("overloadMetaMethods: the metatable of argument #1 is protected", 2)
  end
  local current = getmt(to)
  if current ~= nil and rawtype(current) ~= "table" then
    refuse("overloadMetaMethods: the metatable of argument #2 is protected", 2)
  end
  engineOverload(from, to)
end
env.cleanTable = function(t)
  ownTable(t, "cleanTable", 1)
  engineClean(t)
end

local stringNames = { "byte", "char", "find", "format", "gmatch", "gsub", "len", "lower", "match", "rep",
                      "reverse", "sub", "upper" }
local stringTable = pick(string, stringNames)
env.string = freeze(stringTable)
-- Methods on string values resolve through the same allowlist (no string.dump through ("").dump).
local stringMeta = getmetatable("")
if stringMeta then stringMeta.__index = pick(string, stringNames) end

local tableTable = { insert = guarded(tinsert), remove = guarded(tremove), sort = guarded(tsort),
                     maxn = readThrough(tmaxn), concat = readThrough(tconcat) }
if MODE == 1 then tableTable.getn = readThrough(tgetn) end
env.table = freeze(tableTable)

local mathNames = { "abs", "acos", "asin", "atan", "atan2", "ceil", "cos", "cosh", "deg", "exp", "floor", "fmod",
                    "frexp", "huge", "ldexp", "log", "log10", "max", "min", "modf", "pi", "pow", "rad", "random",
                    "sin", "sinh", "sqrt", "tan", "tanh" }
if MODE == 1 then mathNames[#mathNames + 1] = "randomseed" end
env.math = freeze(pick(math, mathNames))
env.bit = freeze(pick(bit, { "tobit", "tohex", "bnot", "band", "bor", "bxor", "lshift", "rshift", "arshift",
                             "rol", "ror", "bswap" }))
env.os = freeze(pick(os, { "clock", "difftime", "time" }))

local bvNames
if MODE == 0 then
  bvNames = { "version", "isHost", "isServerMode", "exists", "color", "uuid", "projectile", "creation",
              "interactable", "audio", "body", "effect", "builderGuide", "cullSphereGroup", "particle", "debris",
              "noise", "quat", "physics", "vec3", "camera", "localPlayer", "tool", "shape", "util", "storage",
              "network", "raycastResult", "container", "json", "gui", "player", "character", "joint", "world",
              "areaTrigger", "game", "cell", "event", "visualization", "challenge", "menuCreation", "log", "item",
              "harvestable", "unit", "pathfinder", "pathNode", "lift", "portal", "render", "melee", "debugDraw",
              "ai", "construction", "scriptableObject" }
else
  bvNames = { "version", "isHost", "isServerMode", "exists", "terrainData", "terrainTile", "terrainGeneration",
              "voxelTerrainGrid", "world", "json", "noise", "util", "log", "vec3", "quat", "uuid", "color" }
end
local bvTable = {}
local realBv = realG.bv
if rawtype(realBv) == "table" then
  for i = 1, #bvNames do
    local v = realBv[bvNames[i]]
    if v ~= nil then bvTable[bvNames[i]] = v end
  end
end
env.bv = freeze(bvTable)

unsafe_env = env
)LUA";

} // namespace

// The chunk copies what it finds at the moment it runs, so the real globals, `bv` included, must
// be filled beforehand: an entry added to a real table later does not show up in its view. Nested
// tables are frozen along with their parent, and `views` is set before the entries are walked, so
// a table that refers to itself ends in the same view instead of endless recursion. To expose a
// new function, add its name to the matching list in the body; a name the engine does not define
// is simply left out.
std::string LuaSandbox::getSandboxScript(int iSandboxMode) {
  // Modes other than 0 and 1 get a complete chunk of their own, because the body tests MODE only
  // against those two values and would treat a 2 partly as terrain. This short chunk ignores its
  // arguments and leaves the metatable of strings as it was, while the full body narrows string
  // methods for the whole VM.
  if (iSandboxMode != 0 && iSandboxMode != 1) return "unsafe_env = {}";
  return std::string("local MODE = ") + std::to_string(iSandboxMode) + "\n" + kSandboxBody;
}
