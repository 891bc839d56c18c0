// The bitser serialiser against payloads of the published byte format: exact bytes where the
// format fixes them (scalars, strings, arrays, references), loaded values where the order of hash
// keys is free, and the refusals of damaged or hostile payloads.
#include "script/Bitser.h"
#include "script/LuaVM.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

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

} // namespace
