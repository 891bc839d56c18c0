// The bitser serialiser against payloads of the published byte format: exact bytes where the
// format fixes them (scalars, strings, arrays, references), loaded values where the order of hash
// keys is free, and the refusals of damaged or hostile payloads.
#include "script/Bitser.h"
#include "script/LuaVM.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace bitser_test {

namespace {

std::string hexOf(const std::string& sBytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : sBytes) {
    if (!s.empty()) s += ' ';
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}

std::string bytesOf(const std::string& sHex) {
  std::string s;
  for (size_t i = 0; i + 1 < sHex.size(); i += 3)
    s += static_cast<char>(std::stoi(sHex.substr(i, 2), nullptr, 16));
  return s;
}

class BitserTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Bitser::pushModule(L));
    lua_setfield(L, LUA_GLOBALSINDEX, "bitser");
  }

  // The bytes of bitser.dumps(expression).
  std::string dump(const std::string& sExpression) {
    const std::string sCode = "return bitser.dumps(" + sExpression + ")";
    if (luaL_dostring(L, sCode.c_str()) != 0) {
      ADD_FAILURE() << sExpression << ": " << lua_tostring(L, -1);
      lua_settop(L, 0);
      return {};
    }
    size_t uSize = 0;
    const char* pData = lua_tolstring(L, -1, &uSize);
    std::string s(pData, uSize);
    lua_settop(L, 0);
    return s;
  }

  // Loads the payload as the global `v` and runs a Lua condition over it.
  bool loadsAndHolds(const std::string& sPayload, const std::string& sCondition) {
    lua_pushlstring(L, sPayload.data(), sPayload.size());
    lua_setfield(L, LUA_GLOBALSINDEX, "payload");
    const std::string sCode = "v = bitser.loads(payload) return " + sCondition;
    if (luaL_dostring(L, sCode.c_str()) != 0) {
      ADD_FAILURE() << sCondition << ": " << lua_tostring(L, -1);
      lua_settop(L, 0);
      return false;
    }
    const bool bHolds = lua_toboolean(L, -1) != 0;
    lua_settop(L, 0);
    return bHolds;
  }

  // The error of loading the payload, "" when it loads.
  std::string loadError(const std::string& sPayload) {
    lua_pushlstring(L, sPayload.data(), sPayload.size());
    lua_setfield(L, LUA_GLOBALSINDEX, "payload");
    EXPECT_EQ(luaL_dostring(L, "local ok, e = pcall(bitser.loads, payload) return ok and '' or e"), 0);
    std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_settop(L, 0);
    return s;
  }

  LuaVM m_vm{nullptr, 0};
  lua_State* L = m_vm.getState();
};

struct Golden {
  const char* szValue;
  const char* szBytes;
};

TEST_F(BitserTest, ScalarsStringsAndArraysHaveThePublishedBytes) {
  const std::string s31(31, 'a'), s32(32, 'b'), s200(200, 'c');
  const Golden cases[] = {
      {"nil", "F7"},
      {"false", "F8"},
      {"true", "F9"},
      {"0", "1B"},
      {"-27", "00"},
      {"100", "7F"},
      {"101", "FA 65 00"},
      {"-28", "FA E4 FF"},
      {"32767", "FA FF 7F"},
      {"-32768", "FA 00 80"},
      {"32768", "F5 00 80 00 00"},
      {"-32769", "F5 FF 7F FF FF"},
      {"2147483647", "F5 FF FF FF 7F"},
      {"-2147483648", "F5 00 00 00 80"},
      {"2147483648", "F6 00 00 00 00 00 00 E0 41"},
      {"0.5", "F6 00 00 00 00 00 00 E0 3F"},
      {"-1.5", "F6 00 00 00 00 00 00 F8 BF"},
      {"1/0", "F6 00 00 00 00 00 00 F0 7F"},
      {"''", "C0"},
      {"'abc'", "C3 61 62 63"},
      {"'a\\0b'", "C3 61 00 62"},
      {"{}", "F0 1B 1B"},
      {"{1, 2, 3}", "F0 1E 1C 1D 1E 1B"},
      {"{true, -1.5, 'x'}", "F0 1E F9 F6 00 00 00 00 00 00 F8 BF C1 78 1B"},
      // The table is value 0, "a" value 1: the second "a" is a reference to it.
      {"{'a', 'a'}", "F0 1D C1 61 81 1B"},
      {"{{}, {}}", "F0 1D F0 1B 1B F0 1B 1B 1B"},
  };
  for (const Golden& golden : cases) {
    EXPECT_EQ(hexOf(dump(golden.szValue)), golden.szBytes) << golden.szValue;
    // Loading the bytes and dumping the value again gives the same bytes.
    lua_pushlstring(L, bytesOf(golden.szBytes).data(), bytesOf(golden.szBytes).size());
    lua_setfield(L, LUA_GLOBALSINDEX, "payload");
    EXPECT_EQ(hexOf(dump("bitser.loads(payload)")), golden.szBytes) << golden.szValue;
  }
  // Strings of 31 bytes take the short form, from 32 bytes the long one with a number length.
  EXPECT_EQ(dump("string.rep('a', 31)"), "\xDF" + s31);
  EXPECT_EQ(dump("string.rep('b', 32)"), "\xF4\x3B" + s32);
  EXPECT_EQ(dump("string.rep('c', 200)"), std::string("\xF4\xFA\xC8\x00", 4) + s200);
  EXPECT_TRUE(loadsAndHolds("\xDF" + s31, "v == string.rep('a', 31)"));
  EXPECT_TRUE(loadsAndHolds("\xF4\x3B" + s32, "v == string.rep('b', 32)"));
  EXPECT_TRUE(loadsAndHolds(std::string("\xF4\xFA\xC8\x00", 4) + s200, "v == string.rep('c', 200)"));
  // An integral length written as a double still loads.
  EXPECT_TRUE(loadsAndHolds(bytesOf("F4 F6 00 00 00 00 00 00 08 40") + "xyz", "v == 'xyz'"));
}

TEST_F(BitserTest, ReferencesPastSixtyFourValuesUseTheLongForm) {
  // 70 distinct strings (values 1..70 after the table, value 0), then value 63 again (the last
  // short reference, 128 + 63) and value 64 (the first long one: tag 243, then 64 as a number).
  const std::string sBytes = dump("(function() local t = {} for i = 1, 70 do t[i] = 's' .. i end "
                                  "t[71] = t[63] t[72] = t[64] return t end)()");
  EXPECT_EQ(hexOf(sBytes.substr(sBytes.size() - 4)), "BF F3 5B 1B");
  EXPECT_EQ(hexOf(sBytes.substr(0, 5)), "F0 63 C2 73 31"); // 72 items, then "s1"
  EXPECT_TRUE(loadsAndHolds(sBytes, "#v == 72 and v[71] == 's63' and v[72] == 's64' and v[64] == 's64'"));
}

TEST_F(BitserTest, PublishedHashTablesSharedTablesAndSelfReferencesLoad) {
  // {x = 1}
  EXPECT_TRUE(
      loadsAndHolds(bytesOf("F0 1B 1C C1 78 1C"), "next(v) == 'x' and v.x == 1 and next(v, 'x') == nil"));
  // {a = s, b = s} with s = {}: the outer table is 0, "a" 1, s 2, "b" 3.
  EXPECT_TRUE(loadsAndHolds(bytesOf("F0 1B 1D C1 61 F0 1B 1B C1 62 82"),
                            "type(v.a) == 'table' and v.a == v.b and v.a ~= v"));
  // t.self = t
  EXPECT_TRUE(loadsAndHolds(bytesOf("F0 1B 1C C4 73 65 6C 66 80"), "v.self == v"));
  // {1, 2, n = {10, 'k'}, [2.5] = false, k = 'k'}: the key "k" written again as a reference.
  EXPECT_TRUE(
      loadsAndHolds(bytesOf("F0 1D 1C 1D 1E C1 6E F0 1D 25 C1 6B 1B F6 00 00 00 00 00 00 04 40 F8 83 83"),
                    "#v == 2 and v[1] == 1 and v[2] == 2 and v.n[1] == 10 and v.n[2] == 'k' and "
                    "v[2.5] == false and v.k == 'k'"));
  // A key named like the writer's own bookkeeping is an ordinary key.
  EXPECT_TRUE(loadsAndHolds(dump("{count = 'count', index = {count = 3}}"),
                            "v.count == 'count' and v.index.count == 3"));
  // Our dumps of the same shapes load back to the same shapes.
  EXPECT_TRUE(loadsAndHolds(dump("(function() local s = {1} local t = {a = s, b = s, [s] = s} t.self = t "
                                 "return t end)()"),
                            "v.self == v and v.a == v.b and v[v.a] == v.a and v.a[1] == 1"));
}

TEST_F(BitserTest, RefusesDamagedAndHostilePayloads) {
  const Golden cases[] = {
      {"empty", ""},
      {"table cut short", "F0 1E 1C 1D"},
      {"array longer than the bytes left", "F0 FA FF 7F 1C"},
      {"key count longer than the bytes left", "F0 1B 1D 1C 1C"},
      {"negative array length", "F0 1A 1B"},
      {"fractional array length", "F0 F6 00 00 00 00 00 00 F8 3F 1B"},
      {"table as array length", "F0 F0 1B 1B 1B"},
      {"string longer than the bytes left", "F4 FA 00 01 61 62"},
      {"short string cut short", "C3 61 62"},
      {"reference to nothing", "F0 1B 1C C1 78 8C"},
      {"reference before any value", "80"},
      {"long reference to nothing", "F0 1B 1C C1 78 F3 FA 00 01"},
      {"nil key", "F0 1B 1C F7 1C"},
      {"NaN key", "F0 1B 1C F6 00 00 00 00 00 00 F8 7F 1C"},
      {"int16 cut short", "FA 01"},
      {"double cut short", "F6 00 00"},
      {"resource", "E1 61"},
      {"long resource", "F1 C1 61"},
      {"class instance", "F2 C1 61 F0 1B 1B"},
      {"metatable", "FD 1B 1B F0 1B 1B"},
      {"extension", "FE 1B 1B"},
      {"reserved tag", "FF 1B"},
      {"unknown tag", "FB"},
      {"trailing bytes", "1B 1B"},
  };
  for (const Golden& damaged : cases)
    EXPECT_NE(loadError(bytesOf(damaged.szBytes)), "") << damaged.szValue;
  // Nesting past the bound is refused, not followed down the C stack.
  std::string sDeep;
  for (int i = 0; i < 200; ++i)
    sDeep += "\xF0\x1C";
  sDeep += "\x1B";
  for (int i = 0; i < 200; ++i)
    sDeep += "\x1B";
  EXPECT_NE(loadError(sDeep), "");
  EXPECT_EQ(luaL_dostring(L, "return pcall(bitser.dumps, print)"), 0);
  EXPECT_FALSE(lua_toboolean(L, 1));
  lua_settop(L, 0);
}

// The published library itself (its copy beside these tests) and ours in one VM: every kind of value
// one writes, the other reads back the same, references and cycles included; where the format fixes
// the bytes (everything but the order of hash keys) both write the same bytes.
TEST_F(BitserTest, ThePublishedLibraryAndOursReadWhatTheOtherWrites) {
  ASSERT_EQ(luaL_loadfile(L, RIGWORK_PUBLISHED_BITSER), 0) << lua_tostring(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  lua_setfield(L, LUA_GLOBALSINDEX, "published");
  // same(a, b): the same value, tables compared deeply, NaN equal to NaN; the references a table
  // holds to itself or shares are checked by each case's own condition.
  ASSERT_EQ(luaL_dostring(L, R"(
    function same(a, b, seen)
      seen = seen or {}
      if a ~= a then return b ~= b end
      if type(a) ~= 'table' then return a == b end
      if type(b) ~= 'table' then return false end
      if seen[a] then return seen[a] == b end
      seen[a] = b
      for k, v in pairs(a) do
        local w = b[k]
        if type(k) == 'table' then
          w = nil
          for k2, v2 in pairs(b) do if type(k2) == 'table' and same(k, k2, seen) then w = v2 end end
        end
        if not same(v, w, seen) then return false end
      end
      for k in pairs(b) do if type(k) ~= 'table' and a[k] == nil then return false end end
      return true
    end)"),
            0)
      << lua_tostring(L, -1);
  struct Case {
    const char* szValue;
    // Holds of the loaded value v besides its sameness.
    const char* szHolds;
    // Whether the format fixes every byte (no hash part with more than one key).
    bool bSameBytes;
  };
  const Case cases[] = {
      {"nil", "v == nil", true},
      {"false", "v == false", true},
      {"true", "v == true", true},
      {"0", "v == 0", true},
      {"-27", "v == -27", true},
      {"100", "v == 100", true},
      {"101", "v == 101", true},
      {"-32768", "v == -32768", true},
      {"32768", "v == 32768", true},
      {"-2147483648", "v == -2147483648", true},
      {"2147483648", "v == 2147483648", true},
      {"0.1", "v == 0.1", true},
      {"-1e300", "v == -1e300", true},
      {"1/0", "v == 1/0", true},
      {"-1/0", "v == -1/0", true},
      {"0/0", "v ~= v", true},
      {"''", "v == ''", true},
      {"'a\\0b'", "v == 'a\\0b'", true},
      {"string.rep('x', 31)", "#v == 31", true},
      {"string.rep('y', 32)", "#v == 32", true},
      {"string.rep('z', 70000)", "#v == 70000", true},
      {"(function() local s = '' for i = 0, 255 do s = s .. string.char(i) end return s end)()",
       "#v == 256 and v:byte(1) == 0 and v:byte(256) == 255", true},
      {"{}", "next(v) == nil", true},
      {"{1, 2.5, 'three', true, false}", "#v == 5 and v[3] == 'three' and v[5] == false", true},
      {"(function() local t = {} for i = 1, 300 do t[i] = i * 7 end return t end)()", "#v == 300", true},
      {"{x = 1}", "v.x == 1", true},
      {"{[2.5] = 'a'}", "v[2.5] == 'a'", true},
      {"{[true] = 1}", "v[true] == 1", true},
      {"{[-5] = 'n'}", "v[-5] == 'n'", true},
      {"{1, 2, nil, 4}", "v[4] == 4", false},
      {"{1, 2, name = 'n', [10] = 10, [false] = 0, inner = {deep = {deeper = {'end'}}}}",
       "v.inner.deep.deeper[1] == 'end' and v[10] == 10", false},
      {"{'same', 'same', 'same'}", "v[1] == 'same' and v[3] == 'same'", true},
      {"(function() local s = {1} return {s, s, {s}} end)()", "v[1] == v[2] and v[3][1] == v[1]", true},
      {"(function() local t = {} t.self = t return t end)()", "v.self == v", true},
      {"(function() local t = {} t[1] = t return t end)()", "v[1] == v", true},
      {"(function() local k = {'key'} return {[k] = k} end)()", "next(v) == v[next(v)]", true},
      {"(function() local t = {} for i = 1, 100 do t[i] = 'v' .. (i % 80) end return t end)()",
       "v[100] == 'v20' and v[99] == 'v19'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szValue);
    const std::string sCode = std::string("local x = ") + c.szValue + R"(
      local ours, theirs = bitser.dumps(x), published.dumps(x)
      local v = published.loads(ours)
      local a = same(x, v) and ()" +
                              c.szHolds + R"()
      v = bitser.loads(theirs)
      local b = same(x, v) and ()" +
                              c.szHolds + R"()
      return a, b, ours == theirs)";
    ASSERT_EQ(luaL_dostring(L, sCode.c_str()), 0) << lua_tostring(L, -1);
    EXPECT_TRUE(lua_toboolean(L, 1)) << "the published library reads what we write";
    EXPECT_TRUE(lua_toboolean(L, 2)) << "we read what the published library writes";
    if (c.bSameBytes) {
      EXPECT_TRUE(lua_toboolean(L, 3)) << "the same bytes";
    }
    lua_settop(L, 0);
  }
}

} // namespace

} // namespace bitser_test
