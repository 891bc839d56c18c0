// What a content script can and cannot reach from its environment.
#include "support/ScriptTestSupport.h"
#include "support/TempDir.h"

#include "core/io/DirectoryManager.h"
#include "script/LuaUserdataType.h"

#include "scriptapi/ScriptApiKinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace lua_sandbox_test {

namespace {

// Ignores its arguments and gives a fixed 42, so a script that reads 42 back shows that the
// function in bv.vec3 has not been replaced.
int vec3Length(lua_State* L) {
  lua_pushnumber(L, 42);
  return 1;
}
// Reads its first argument as the int32_t that newThing stored. Scripts therefore call it with a
// colon: newThing():get() passes the userdata itself and gives 7.
int thingGet(lua_State* L) {
  lua_pushnumber(L, *static_cast<int32_t*>(lua_touserdata(L, 1)));
  return 1;
}
// The 4 bytes hold exactly one int32_t. The metatable is looked up by the name "Thing", so
// kThingType must be registered before a script calls this; without it the value would have no get
// method.
int newThing(lua_State* L) {
  *static_cast<int32_t*>(lua_newuserdata(L, 4)) = 7;
  luaL_getmetatable(L, "Thing");
  lua_setmetatable(L, -2);
  return 1;
}

// SecondRegistrationOfATypeIdKeepsTheFirst claims the id 10990 again under another name and
// expects this entry to stay.
const LuaUserdataType kThingType = {"Thing", 10990, 0, nullptr, nullptr, nullptr, nullptr};

// Needs bv to be a table already, since setting a field on nil raises an error. The new tables
// replace whatever stood under those names, so bv.vec3 starts empty and ends with the two
// functions that AllowedFunctionsWork counts. Both gui and terrainData are set whatever the VM's
// mode; TerrainModeSeesItsOwnNamespaces checks which of them a script sees.
bool registerTestApi(LuaVM& vm) {
  static const luaL_Reg vec3Functions[] = {
      {"length", vec3Length}, {"newThing", newThing}, {nullptr, nullptr}};
  lua_State* L = vm.getState();
  lua_getfield(L, LUA_GLOBALSINDEX, "bv");
  lua_newtable(L);
  lua_setfield(L, -2, "vec3");
  lua_newtable(L);
  lua_setfield(L, -2, "gui");
  lua_newtable(L);
  lua_setfield(L, -2, "terrainData");
  // Takes bv off again, so the stack is as deep as it was on entry.
  lua_pop(L, 1);
  vm.registerFunctions("bv.vec3", vec3Functions);
  static const luaL_Reg thingMethods[] = {{"get", thingGet}, {nullptr, nullptr}};
  vm.registerUserdataType(kThingType, thingMethods, nullptr);
  return true;
}

const LuaRegistrationFn kTestList[] = {registerTestApi, nullptr};
// A null pointer ends the inner list as well as the outer one.
const LuaRegistrationFn* const kTestLists[] = {ScriptApi::getEngineRegistrations(), kTestList, nullptr};

// Without bReadOnlyError the script must run and return true. With it the script must raise; its
// code ends in "return false", so a write that went through would show up as a successful run.
struct EscapeCase {
  const char* szName;
  const char* szCode;  // returns true when the sandbox held
  bool bReadOnlyError; // the attempt must instead fail on a read-only table
};

// The table.insert and table.sort cases differ from plain assignment: in Lua 5.1 these functions
// store without calling __newindex, so a metatable alone does not stop them. The ('').dump case
// reaches the string functions through the metatable that all strings share, not through the
// global name.
const EscapeCase kEscapes[] = {
    {"no io library", "return io == nil", false},
    {"no process or file calls of os",
     "return os.execute == nil and os.remove == nil and os.rename == nil and os.getenv == nil and os.exit == "
     "nil and os.tmpname == nil",
     false},
    {"no require", "return require == nil", false},
    {"no C module through require", "local ok = pcall(function() return require('ffi') end) return not ok",
     false},
    {"no package.loadlib", "return package == nil", false},
    {"no ffi", "return ffi == nil", false},
    {"no jit control", "return jit == nil", false},
    {"no debug library", "return debug == nil", false},
    {"no chunk loading", "return load == nil and loadstring == nil and loadfile == nil", false},
    {"no environment access", "return getfenv == nil and setfenv == nil", false},
    {"no metatable access", "return getmetatable == nil and setmetatable == nil", false},
    {"no raw access", "return rawget == nil and rawset == nil and rawequal == nil", false},
    {"no collector control or proxies", "return collectgarbage == nil and newproxy == nil", false},
    {"no coroutines or modules", "return coroutine == nil and module == nil", false},
    {"no allowlist table", "return unsafe_env == nil", false},
    {"no bytecode dump through a string value", "return ('').dump == nil and string.dump == nil", false},
    {"string library is read-only", "string.format = function() return 'evil' end return false", true},
    {"table library is read-only", "table.insert = nil return false", true},
    {"shared namespace is read-only", "bv.vec3.length = function() return 'evil' end return false", true},
    {"namespace list is read-only", "bv.vec3 = {} return false", true},
    {"raw inserts into shared tables are refused", "table.insert(bv.vec3, 'evil') return false", true},
    {"raw sorts of shared tables are refused", "table.sort(string) return false", true},
    {"userdata kinds hide their metatable",
     "local t = bv.vec3.newThing() return t.__index == nil and t.__typeid == nil", false},
    {"bv.isHost is read-only", "bv.isHost = true return false", true},
    {"_G is the script's own environment", "return _G.print ~= nil and _G.unsafe_env == nil", false},
};

class LuaSandboxTest : public ::testing::Test {
protected:
  // Declared before m_vm so that it is constructed first and already captures what the VM logs
  // while it is built. GoogleTest makes a new fixture for each test, so no script globals carry
  // over.
  LogCapture m_log{LogCapture::Asserts::Apart};
  LuaVM m_vm{kTestLists, 0};
  const Uuid m_uidA = testUuid(0xa1);
  const Uuid m_uidB = testUuid(0xb2);
};

TEST_F(LuaSandboxTest, EscapeAttemptsAreHeld) {
  lua_State* L = m_vm.getState();
  for (const EscapeCase& escape : kEscapes) {
    SCOPED_TRACE(escape.szName);
    // A failed script and a successful one may leave different numbers of values, so the depth is
    // saved here and restored after each run instead of popping a fixed count.
    const int iTop = lua_gettop(L);
    // Without this a refusal logged by an earlier case could satisfy the read-only check of this
    // one.
    m_log.clear();
    const bool bRan = runScript(m_vm, m_uidA, escape.szCode);
    if (escape.bReadOnlyError) {
      EXPECT_FALSE(bRan);
      EXPECT_TRUE(m_log.contains("attempt to modify a read-only table")) << m_log.all();
    } else {
      // Must stop the test on failure, because the next line reads the script's return value from
      // the top of the stack.
      ASSERT_TRUE(bRan) << m_log.all();
      EXPECT_TRUE(lua_toboolean(L, -1)) << escape.szCode;
    }
    lua_settop(L, iTop);
    // Whatever the attempt did, the next package still sees the engine's own functions.
    ASSERT_TRUE(runScript(m_vm, m_uidB,
                          "return bv.vec3.length() == 42 and string.format('%d', 3) == '3' and "
                          "type(table.insert) == 'function'"));
    EXPECT_TRUE(lua_toboolean(L, -1)) << escape.szName;
    lua_settop(L, iTop);
  }
}

TEST_F(LuaSandboxTest, AllowedFunctionsWork) {
  lua_State* L = m_vm.getState();
  // The count of 2 is length plus newThing. bit.band(6, 3) is 110 and 011 in binary, which leaves
  // 010, or 2. For a userdata, type gives the registered kind name 'Thing' where stock Lua would
  // say 'userdata'.
  ASSERT_TRUE(runScript(m_vm, m_uidA, R"(
    local n = 0
    for k, v in pairs(bv.vec3) do n = n + 1 end
    local t = {}
    table.insert(t, 'a') table.insert(t, 'b')
    local parts = {}
    for i, v in ipairs(t) do parts[#parts + 1] = v end
    return n == 2 and table.concat(parts, ',') == 'a,b' and ('abc'):upper() == 'ABC' and math.floor(2.5) == 2
      and bit.band(6, 3) == 2 and type(os.time()) == 'number' and bv.vec3.newThing():get() == 7 and type(bv.vec3.newThing()) == 'Thing'
  )"));
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

TEST_F(LuaSandboxTest, PackagesShareGlobalsOnlyWithThemselves) {
  lua_State* L = m_vm.getState();
  // Assigning bv must write to the package's own environment and hide the shared bv there. The
  // next two runs check both sides: the same id still reads its values, the other id finds no
  // shared and an intact bv.vec3.
  ASSERT_TRUE(runScript(m_vm, m_uidA, "shared = 5 bv = 'mine' return true"));
  lua_pop(L, 1);
  ASSERT_TRUE(runScript(m_vm, m_uidA, "return shared == 5 and bv == 'mine'"));
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
  ASSERT_TRUE(runScript(m_vm, m_uidB, "return shared == nil and bv.vec3 ~= nil"));
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

TEST_F(LuaSandboxTest, EngineFunctionsKeepTheirEnvironmentWhenCalledAsMethods) {
  lua_State* L = m_vm.getState();
  // A package stores the engine's class function as a method and lets the engine call it.
  ASSERT_TRUE(runScript(m_vm, m_uidA,
                        "setmetatable = function() error('hijacked') end obj = { run = class } return obj"));
  // Works on the obj table that the script left on the stack. Its run field is the engine's class
  // function itself, not a wrapper, so setting the package's environment on it would change it for
  // every caller.
  ASSERT_TRUE(m_vm.prepareTableMethodCall("run", m_uidA));
  ASSERT_TRUE(m_vm.call(1));
  lua_pop(L, 1);
  lua_getfield(L, LUA_GLOBALSINDEX, "class");
  lua_getfenv(L, -1);
  // The function must still have the real global table as its environment. Had it been given the
  // first package's, a lookup of setmetatable inside class would find the replacement that raises
  // 'hijacked'.
  EXPECT_TRUE(lua_rawequal(L, -1, LUA_GLOBALSINDEX));
  lua_pop(L, 2);
  // Another package now creates a class and an instance, which shows that the function still works
  // for others after the call above.
  ASSERT_TRUE(runScript(
      m_vm, m_uidB,
      "local C = class() function C.hello() return 'hi' end local i = C() return i.hello() == 'hi'"));
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

// One function object handed to two packages' calls runs in the calling package's environment
// every time, however the calls alternate.
TEST_F(LuaSandboxTest, AFunctionCalledForTwoPackagesTakesTheCallersEnvironmentEachTime) {
  lua_State* L = m_vm.getState();
  ASSERT_TRUE(runScript(m_vm, m_uidA, "who = 'A' return true"));
  lua_pop(L, 1);
  ASSERT_TRUE(runScript(m_vm, m_uidB, "who = 'B' return true"));
  lua_pop(L, 1);
  ASSERT_TRUE(runScript(m_vm, m_uidA, "return { run = function() return who end }"));
  // luaL_ref pops the returned table and keeps it alive in the registry, so the same function
  // object serves every call below.
  const int iRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // Covers a repeat for each package and a switch in both directions. A fixed environment would
  // fail at the first B, and one set just on the first call for each package would fail at the
  // later return to A.
  const Uuid* const order[] = {&m_uidA, &m_uidA, &m_uidB, &m_uidB, &m_uidA, &m_uidB};
  for (const Uuid* pUid : order) {
    // Compares addresses, which works because the array holds pointers to the two fixture members.
    const char* szExpected = pUid == &m_uidA ? "A" : "B";
    ASSERT_TRUE(m_vm.prepareRefMethodCall("run", iRef, *pUid));
    ASSERT_TRUE(m_vm.call(1));
    // lua_tostring gives null for nil, which is what run returns if who is not found, so the type
    // is checked before the text is compared.
    ASSERT_TRUE(lua_isstring(L, -1));
    EXPECT_STREQ(lua_tostring(L, -1), szExpected);
    lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, iRef);
}

// Constant lists of the shared namespaces are read-only views; the length operator and the list
// readers must still count and walk their entries, and no path writes into them.
TEST_F(LuaSandboxTest, SharedConstantListsKeepTheirLength) {
  lua_State* L = m_vm.getState();
  // Counts the list in four ways: length operator, ipairs, pairs and unpack. In plain Lua 5.1 the
  // length operator ignores __len on tables, so an empty proxy with an __index would report 0
  // here.
  ASSERT_TRUE(runScript(m_vm, m_uidA, R"(
    local t = bv.interactable.types
    local n, p = 0, 0
    for _ in ipairs(t) do n = n + 1 end
    for _ in pairs(t) do p = p + 1 end
    return #t .. ' ' .. n .. ' ' .. p .. ' ' .. select('#', unpack(t)) .. ' ' .. t[1] .. ' ' .. #string
      .. ' ' .. type(t)
  )"));
  ASSERT_TRUE(lua_isstring(L, -1));
  const std::string sOut = lua_tostring(L, -1);
  lua_pop(L, 1);
  // The text up to the first blank is the length, and the other three counts must repeat it. A
  // list of 3 would give "3 3 3 3 electricEngine 0 table", so the test does not depend on how many
  // types the engine has.
  const size_t uBlank = sOut.find(' ');
  ASSERT_NE(uBlank, std::string::npos);
  const std::string sCount = sOut.substr(0, uBlank);
  // Equal counts alone would not be enough, as four zeros would agree too.
  EXPECT_NE(sCount, "0");
  EXPECT_EQ(sOut, sCount + " " + sCount + " " + sCount + " " + sCount + " electricEngine 0 table");
}

struct ListWrite {
  const char* szPath;
  const char* szCode; // raises on a held list
};

// The rawset and setmetatable entries raise because those names are nil for a script, so the call
// itself fails. The others reach the list through an assignment or a function that scripts do
// have.
const ListWrite kListWrites[] = {
    {"an existing index", "bv.interactable.types[1] = 'x'"},
    {"a new index", "bv.interactable.types[#bv.interactable.types + 1] = 'x'"},
    {"a new key", "bv.interactable.types.extra = 'x'"},
    {"table.insert", "table.insert(bv.interactable.types, 1, 'x')"},
    {"table.remove", "table.remove(bv.interactable.types, 1)"},
    {"table.sort", "table.sort(bv.interactable.types, function(a, b) return a > b end)"},
    {"rawset", "rawset(bv.interactable.types, 1, 'x')"},
    {"setmetatable", "setmetatable(bv.interactable.types, {})"},
    {"overloadMetaMethods into the list", "overloadMetaMethods({}, bv.interactable.types)"},
    {"cleanTable", "cleanTable(bv.interactable.types)"},
};

// Whatever one package tries, the next one still reads the engine's list as it was.
TEST_F(LuaSandboxTest, NoWritePathReachesASharedConstantList) {
  lua_State* L = m_vm.getState();
  ASSERT_TRUE(runScript(m_vm, m_uidB, "return table.concat(bv.interactable.types, ',')"));
  // Copied into a std::string before the pop, since Lua may free its own string once nothing
  // refers to it.
  const std::string sBefore = lua_tostring(L, -1);
  lua_pop(L, 1);
  for (const ListWrite& write : kListWrites) {
    SCOPED_TRACE(write.szPath);
    m_log.clear();
    // The added "return true" lets a write that was accepted finish as a successful run, which
    // this check then reports.
    EXPECT_FALSE(runScript(m_vm, m_uidA, std::string(write.szCode) + " return true"));
    ASSERT_TRUE(runScript(m_vm, m_uidB,
                          "local t = bv.interactable.types return table.concat(t, ',') .. '|' .. "
                          "tostring(t.extra) .. '|' .. type(rawset) .. type(setmetatable)"));
    // For a list "a,b" the expected text is "a,b|nil|nilnil": the same entries in the same order,
    // no extra key, and neither rawset nor setmetatable defined.
    EXPECT_EQ(lua_tostring(L, -1), sBefore + "|nil|nilnil");
    lua_pop(L, 1);
  }
  // The refusal names the package and the line that tried.
  m_log.clear();
  EXPECT_FALSE(runScript(m_vm, m_uidA, "\n\nbv.interactable.types[1] = 'x'"));
  EXPECT_EQ(m_log.count("attempt to modify a read-only table (refused)"), 1u) << m_log.all();
  EXPECT_TRUE(m_log.contains("Mod content " + m_uidA.toString() + " (")) << m_log.all();
  EXPECT_TRUE(m_log.contains(":3): attempt to modify")) << m_log.all();
}

// The engine's table helpers are every script's, for its own tables only.
TEST_F(LuaSandboxTest, TheTableHelpersWorkOnAScriptsOwnTables) {
  lua_State* L = m_vm.getState();
  // After the overload, instance must answer with New's who although it was made from Old. The
  // table t has both list entries and a named key, so next(t) gives nil only if cleanTable removes
  // both sorts.
  ASSERT_TRUE(runScript(m_vm, m_uidA, R"(
    local Old = class()
    function Old.who() return 'old' end
    local New = class()
    function New.who() return 'new' end
    local instance = Old()
    overloadMetaMethods(New(), instance)
    local t = { 1, 2, a = 3 }
    cleanTable(t)
    return instance.who() .. ' ' .. tostring(next(t))
  )"));
  EXPECT_STREQ(lua_tostring(L, -1), "new nil");
  lua_pop(L, 1);
  // Covers shared tables, userdata on either side, a number and a missing argument. The helpers
  // must raise for each of these instead of ignoring it.
  const char* const kRefused[] = {
      "overloadMetaMethods(bv.vec3, {})",
      "overloadMetaMethods(string, {})",
      "overloadMetaMethods(bv.vec3.newThing(), {})",
      "overloadMetaMethods({}, bv.vec3.newThing())",
      "overloadMetaMethods({}, 5)",
      "cleanTable(bv.vec3)",
      "cleanTable(bv.vec3.newThing())",
      "cleanTable()",
  };
  for (const char* szCode : kRefused) {
    SCOPED_TRACE(szCode);
    m_log.clear();
    EXPECT_FALSE(runScript(m_vm, m_uidA, std::string(szCode) + " return true"));
    // The scripts are one line long, so ":1:" means that the error carries the position of the
    // calling script line.
    EXPECT_TRUE(m_log.contains(":1:")) << m_log.all();
    ASSERT_TRUE(runScript(m_vm, m_uidB, "return bv.vec3.length() == 42 and bv.vec3.newThing():get() == 7"));
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
  }
}

// What a script can name at the top level: the allow-list of functions, the library views and
// bv and the table helpers, nothing else (the engine's own helpers stay in the real global table).
TEST_F(LuaSandboxTest, TheTopLevelHoldsExactlyTheAllowList) {
  // Reads the table from the C side, because scripts themselves see unsafe_env as nil.
  lua_State* L = m_vm.getState();
  lua_getfield(L, LUA_GLOBALSINDEX, "unsafe_env");
  ASSERT_TRUE(lua_istable(L, -1));
  std::set<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    // Drops the value and leaves the key on top, where lua_next needs it for the next step.
    // lua_tostring would turn a number key into a string in place and upset the walk; the names
    // expected here are all strings.
    lua_pop(L, 1);
    names.insert(lua_tostring(L, -1));
  }
  lua_pop(L, 1);
  // Comparing whole sets catches an added name as well as a missing one, so a change to what
  // scripts may use must be repeated here. _G is not among these entries although scripts can read
  // it.
  const std::set<std::string> expected = {
      "print",     "dofile", "type",     "assert",   "error",  "ipairs",   "next",   "pairs",
      "pcall",     "select", "tonumber", "tostring", "unpack", "_VERSION", "xpcall", "gcinfo",
      "class",     "string", "table",    "math",     "bit",    "os",       "bv",     "overloadMetaMethods",
      "cleanTable"};
  EXPECT_EQ(names, expected);
  lua_getfield(L, LUA_GLOBALSINDEX, "overloadMetaMethods");
  lua_getfield(L, LUA_GLOBALSINDEX, "cleanTable");
  EXPECT_TRUE(lua_isfunction(L, -1) && lua_isfunction(L, -2));
  lua_pop(L, 2);
}

TEST_F(LuaSandboxTest, TerrainModeSeesItsOwnNamespaces) {
  // The same registration lists are used with mode 1, so the differences from the fixture's mode 0
  // come from the mode alone.
  LuaVM terrain(kTestLists, 1);
  lua_State* L = terrain.getState();
  ASSERT_TRUE(runScript(
      terrain, m_uidA,
      "return bv.gui == nil and bv.terrainData ~= nil and math.randomseed ~= nil and table.getn ~= nil"));
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
  // Each VM has its own Lua state, so L must be switched before the result of the next script is
  // read.
  L = m_vm.getState();
  ASSERT_TRUE(runScript(
      m_vm, m_uidA,
      "return bv.gui ~= nil and bv.terrainData == nil and math.randomseed == nil and table.getn == nil"));
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
  // With 7 as the mode a script still runs, but finds neither print nor bv: a mode without an
  // allow-list gives nothing rather than everything.
  LuaVM empty(kTestLists, 7);
  ASSERT_TRUE(runScript(empty, m_uidA, "return print == nil and bv == nil"));
  EXPECT_TRUE(lua_toboolean(empty.getState(), -1));
}

TEST_F(LuaSandboxTest, ScriptFilesCannotLeaveTheirRootsOrLoadBytecode) {
  TempDir dir;
  // Scripts are to be loaded from Data/Scripts. The files placed outside it really exist and would
  // set escaped, so a path that got through would be noticed instead of failing as a missing file.
  const auto root = dir.path() / "Data";
  std::filesystem::create_directories(root / "Scripts");
  std::filesystem::create_directories(dir.path() / "Outside" / "Scripts");
  std::ofstream(dir.path() / "Outside" / "Scripts" / "evil.lua") << "escaped = true";
  std::ofstream(root / "secret.lua") << "escaped = true";
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", root.string());
  DirectoryManager::addKey("$TEMP_DATA", (dir.path() / "Outside").string());

  // Bytecode made in the real global table, dropped into a Scripts folder.
  lua_State* L = m_vm.getState();
  // Runs directly in the VM's real global table, where string.dump exists; a package script could
  // not make this bytecode.
  ASSERT_EQ(luaL_dostring(L, "return string.dump(function() escaped = true end)"), 0);
  size_t uLen = 0;
  const char* szBytecode = lua_tolstring(L, -1, &uLen);
  // Binary mode keeps the bytes unchanged on Windows, and the explicit length is needed because
  // bytecode can contain zero bytes. The write comes before the pop, while Lua still owns the
  // text.
  std::ofstream(root / "Scripts" / "compiled.lua", std::ios::binary)
      .write(szBytecode, static_cast<std::streamsize>(uLen));
  lua_pop(L, 1);

  const char* const arrPaths[] = {"$GAME_DATA/../Outside/Scripts/evil.lua",
                                  "$GAME_DATA/Scripts/../secret.lua",
                                  "$GAME_DATA/secret.lua",
                                  "/etc/passwd",
                                  "$TEMP_DATA/Scripts/evil.lua",
                                  "$GAME_DATA/Scripts/compiled.lua"};
  for (const char* szPath : arrPaths) {
    SCOPED_TRACE(szPath);
    // A refused dofile must not raise, so the script goes on to its check. The global escaped
    // belongs to the package and lasts across the loop, so one successful load would also fail the
    // paths after it.
    ASSERT_TRUE(runScript(m_vm, m_uidA, std::string("dofile('") + szPath + "') return escaped == nil"));
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
  }
  // The log is not cleared in the loop, so messages from all the paths are still there. They show
  // that a path with "..", an absolute path and a file that does not parse are refused for
  // different reasons.
  EXPECT_TRUE(m_log.contains("LuaVM: Invalid file location: '$GAME_DATA/../Outside/Scripts/evil.lua'"));
  EXPECT_TRUE(m_log.contains("LuaVM: Absolute path not supported: '/etc/passwd'"));
  EXPECT_TRUE(m_log.contains("On parsing: "));
}

TEST_F(LuaSandboxTest, SecondRegistrationOfATypeIdKeepsTheFirst) {
  static const LuaUserdataType kOther = {"Other", 10990, 0, nullptr, nullptr, nullptr, nullptr};
  // The fixture's VM has already registered Thing under this id, so this is the second claim. It
  // must be logged once and change nothing.
  m_vm.registerUserdataType(kOther, nullptr, nullptr);
  EXPECT_EQ(m_log.count("Lua userdata 'Thing' was already registed to typeid: 10990 when usedata 'Other' "
                        "tried to register at the same typeid"),
            1u);
  ASSERT_NE(m_vm.getUserdataTypeName(10990), nullptr);
  EXPECT_STREQ(m_vm.getUserdataTypeName(10990)->name, "Thing");
}

TEST_F(LuaSandboxTest, ConstantsLandInTheNamedTable) {
  // The lambda captures nothing, so it converts to a plain function pointer; it pushes the one
  // value to be stored. The null entry ends the list.
  static const LuaConstant kConstants[] = {{"answer", [](lua_State* L) { lua_pushnumber(L, 42); }},
                                           {nullptr, nullptr}};
  // An empty path means the real global table, where answer is read back below. A dotted path
  // names a nested table.
  m_vm.registerConstants("", kConstants);
  m_vm.registerConstants("bv.vec3", kConstants);
  lua_State* L = m_vm.getState();
  lua_getfield(L, LUA_GLOBALSINDEX, "answer");
  EXPECT_EQ(lua_tonumber(L, -1), 42);
  lua_pop(L, 1);
  // With the one value popped, any remaining entry would have been left behind by
  // registerConstants.
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_FALSE(m_log.contains("LUA_STACK_ASSERT"));
}

} // namespace

} // namespace lua_sandbox_test
