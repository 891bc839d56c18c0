// The "LUA" v1 value format: exact bytes, round trips and hostile input.
#include "support/ScriptTestSupport.h"

#include "core/io/BitStream.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaUserdataType.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace lua_object_serializer_test {

namespace {

// Checks how LuaObjectSerializer turns Lua values into a bit stream and back. The fixture owns a
// Lua VM with three small userdata kinds registered; its helpers evaluate a Lua expression,
// serialise the result, read it back into the global "v" and test it with a second expression.
// Other tests compare exact bytes, measure the output against an independent two-walk writer, or
// feed hand-built, shortened and false data to the reader. Fields are packed by the bit, so after
// a single boolean the following fields no longer start on byte boundaries.
std::vector<uint8_t> bytesOf(const BitStream& stream) {
  return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// A payload-carrying kind for the userdata paths: 4 bytes of id.
void serializeTicket(void* pData, BitStream& stream) { stream.Write<int32_t>(*static_cast<int32_t*>(pData)); }
// Leaves exactly one value on the stack either way: the userdata on success, or nil with a false
// result when the 4 bytes cannot be read.
bool deserializeTicket(lua_State* L, BitStream& stream, const char* szName) {
  int32_t iId = 0;
  if (!stream.Read(iId)) {
    lua_pushnil(L);
    return false;
  }
  *static_cast<int32_t*>(lua_newuserdata(L, 4)) = iId;
  // The metatable registered under the kind's name is what makes the raw block a userdata of that
  // kind. lua_setmetatable pops it again.
  luaL_getmetatable(L, szName);
  lua_setmetatable(L, -2);
  return true;
}
// The hostile data further down spells these ids in hex, 0x2a95 for 10901 and 0x2a97 for 10903, so
// the two places must change together.
const LuaUserdataType kTicket = {"Ticket", 10901, 0, nullptr, nullptr, serializeTicket, deserializeTicket};
// Differs from kTicket in its name, its id and the 1 in the third field. With that value the kind
// is written as nil when serialising for a client.
const LuaUserdataType kHostTicket = {"HostTicket",     10902, 1, nullptr, nullptr, serializeTicket,
                                     deserializeTicket};
// Has neither a writer nor a reader, so it must be refused in both directions.
const LuaUserdataType kOpaque = {"Opaque", 10903, 0, nullptr, nullptr, nullptr, nullptr};

bool registerKinds(LuaVM& vm) {
  vm.registerUserdataType(kTicket, nullptr, nullptr);
  vm.registerUserdataType(kHostTicket, nullptr, nullptr);
  vm.registerUserdataType(kOpaque, nullptr, nullptr);
  return true;
}
// Both this list and the list of lists below end with a null entry.
const LuaRegistrationFn kList[] = {registerKinds, nullptr};
const LuaRegistrationFn* const kLists[] = {kList, nullptr};

class LuaObjectSerializerTest : public ::testing::Test {
protected:
  // Belongs to m_vm and is fetched before each test; the fixture never closes it.
  lua_State* L = nullptr;
  void SetUp() override { L = m_vm.getState(); }

  // Serialises the value a Lua expression evaluates to.
  BitStream serialize(const std::string& sExpression, bool bForClient = false) {
    // Prefixing "return " turns the expression into a chunk that leaves its value on top of the
    // stack, where index -1 finds it.
    EXPECT_EQ(luaL_dostring(L, ("return " + sExpression).c_str()), 0) << sExpression;
    BitStream stream;
    LuaObjectSerializer::Serialize(L, stream, -1, bForClient);
    lua_pop(L, 1);
    return stream;
  }
  // Reads a stream back and checks the value against a Lua predicate over `v`.
  bool roundTrip(const std::string& sExpression, const std::string& sCheck) {
    BitStream stream = serialize(sExpression);
    BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
    const int iTop = lua_gettop(L);
    if (!LuaObjectSerializer::Deserialize(L, reader)) return false;
    // A successful read must add exactly one value. lua_setfield then takes it off the stack into
    // the global "v".
    EXPECT_EQ(lua_gettop(L), iTop + 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "v");
    // The check passes only if the chunk ran without error and its result is true, so a mistyped
    // predicate fails instead of passing.
    const bool bOk = luaL_dostring(L, ("return " + sCheck).c_str()) == 0 && lua_toboolean(L, -1);
    lua_settop(L, iTop);
    return bOk;
  }
  bool deserializeBytes(const std::vector<uint8_t>& vecBytes, int& iPushed, bool bTrusted = false) {
    BitStream reader(vecBytes.data(), static_cast<uint32_t>(vecBytes.size()), false);
    const int iTop = lua_gettop(L);
    const bool bOk = LuaObjectSerializer::Deserialize(L, reader, bTrusted);
    // Measured before the stack is reset, so that a failed read which left something behind is
    // noticed too.
    iPushed = lua_gettop(L) - iTop;
    lua_settop(L, iTop);
    return bOk;
  }

  // Declared before the VM, so it is built first and destroyed last, and is in place for the VM's
  // whole life.
  LogCapture m_log{LogCapture::Asserts::Apart};
  LuaVM m_vm{kLists, 0};
};

TEST_F(LuaObjectSerializerTest, SequenceIsWrittenAsAnArrayFromOne) {
  // Seven header bytes ("LUA" and version 1) are followed by tag 5 and the count 3. The array flag
  // is one bit, which shifts all that follows: 0x84 holds the last bit of first key 1 and the top
  // seven bits of tag 8.
  const std::vector<uint8_t> expected = {0x4c, 0x55, 0x41, 0x00, 0x00, 0x00, 0x01, 0x05,
                                         0x00, 0x00, 0x00, 0x03, 0x80, 0x00, 0x00, 0x00,
                                         0x84, 0x05, 0x04, 0x0a, 0x04, 0x0f, 0x00};
  BitStream stream = serialize("{10, 20, 30}");
  // 56 header bits, 8 for the tag, 32 for the count, 1 for the flag, 32 for the first key and 3
  // times 16 for the numbers make 177, stored in 23 bytes.
  EXPECT_EQ(stream.GetNumberOfBitsUsed(), 177u);
  EXPECT_EQ(bytesOf(stream), expected);
}

TEST_F(LuaObjectSerializerTest, TypedWritersSpeakTheSameFormat) {
  BitStream stream;
  LuaObjectSerializer::writeHeader(stream);
  LuaObjectSerializer::writeBool(stream, true);
  LuaObjectSerializer::writeString(stream, "", 0);
  // The boolean takes tag 2 and one bit, so 0x82 is that bit followed by the first seven bits of
  // tag 4. Tag and length end at bit 105, and aligning for the text rounds this up to 14 bytes,
  // even with no text to write.
  const std::vector<uint8_t> expected = {0x4c, 0x55, 0x41, 0x00, 0x00, 0x00, 0x01,
                                         0x02, 0x82, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(bytesOf(stream), expected);

  BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
  uint32_t uVersion = 0;
  bool bValue = false;
  // Starts non-empty, so that reading an empty string must really overwrite it.
  std::string sText = "x";
  EXPECT_TRUE(LuaObjectSerializer::readHeader(reader, uVersion));
  EXPECT_EQ(uVersion, 1u);
  EXPECT_TRUE(LuaObjectSerializer::readBoolean(reader, bValue));
  EXPECT_TRUE(bValue);
  EXPECT_TRUE(LuaObjectSerializer::readString(reader, sText));
  EXPECT_EQ(sText, "");
}

TEST_F(LuaObjectSerializerTest, NumbersTakeTheSmallestExactTag) {
  struct Case {
    const char* szValue;
    uint8_t uTag;
    // Includes the 8 bits of the tag: 16 is a tag with an 8-bit value, 24 with 16 bits and 40 with
    // 32 bits.
    uint32_t uBits; // after the header
  };
  // Tags 8, 7 and 6 hold integers of 8, 16 and 32 bits; whatever fits none of them becomes a float
  // under tag 3. So -2147483648 is still an integer while 2147483648 is not. NaN and negative zero
  // are both written as the integer 0.
  const Case cases[] = {{"0", 8, 16},          {"-128", 8, 16},  {"127", 8, 16},  {"128", 7, 24},
                        {"-32768", 7, 24},     {"40000", 6, 40}, {"0.5", 3, 40},  {"1e10", 3, 40},
                        {"2147483648", 3, 40}, {"0/0", 8, 16},   {"-0.0", 8, 16}, {"-2147483648", 6, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szValue);
    BitStream stream = serialize(c.szValue);
    ASSERT_EQ(stream.GetNumberOfBitsUsed(), 56u + c.uBits);
    // The header fills bytes 0 to 6, so byte 7 is the tag.
    EXPECT_EQ(stream.GetData()[7], c.uTag);
  }
  EXPECT_TRUE(roundTrip("0/0", "v == 0"));
  // 1/v tells the zeros apart: it would be minus infinity had the sign survived.
  EXPECT_TRUE(roundTrip("-0.0", "v == 0 and 1/v > 0"));
  // Fractions lose precision, because only a 32-bit float is stored: 0.1 comes back as about
  // 0.100000001490116.
  EXPECT_TRUE(roundTrip("0.1", "v ~= 0.1 and math.abs(v - 0.100000001490116) < 1e-12"));
}

TEST_F(LuaObjectSerializerTest, TablesChooseArraysOnlyForDenseIntegerKeys) {
  struct Case {
    const char* szValue;
    bool bArray;
    int32_t iFirst;
  };
  // A table becomes an array when its keys are all integers and the largest minus the smallest
  // plus one equals their number. Keys 1, 2 and 4 span 4 places for 3 entries, so they are written
  // as pairs. The first key may be zero or negative, and an empty table counts as pairs.
  const Case cases[] = {{"{10, 20, 30}", true, 1},
                        {"{[0] = 'a', [1] = 'b'}", true, 0},
                        {"{[1] = 1, [2] = 2, [4] = 4}", false, 0},
                        {"{[1.5] = 1}", false, 0},
                        {"{x = 1}", false, 0},
                        {"{}", false, 0},
                        {"{[-3] = 1, [-2] = 2}", true, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szValue);
    BitStream stream = serialize(c.szValue);
    BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
    uint32_t uVersion = 0, uCount = 0;
    bool bArray = false;
    int32_t iFirst = 0;
    ASSERT_TRUE(LuaObjectSerializer::readHeader(reader, uVersion));
    ASSERT_TRUE(LuaObjectSerializer::readTableHeader(reader, uCount, bArray, iFirst));
    EXPECT_EQ(bArray, c.bArray);
    // Only arrays store a first key, so iFirst has no meaning for pairs.
    if (bArray) {
      EXPECT_EQ(iFirst, c.iFirst);
    }
  }
}

// A plain writer of the layout, walking each table twice (keys first, then values), against which
// the serialiser's single walk must give the same bits.
void referenceWrite(lua_State* L, BitStream& stream, int iIndex) {
  // Made absolute because the pushes below would shift what a negative index refers to.
  const int iAbs = iIndex < 0 ? lua_gettop(L) + iIndex + 1 : iIndex;
  switch (lua_type(L, iAbs)) {
  case LUA_TBOOLEAN:
    stream.Write<uint8_t>(2);
    stream.WriteBool(lua_toboolean(L, iAbs) != 0);
    return;
  case LUA_TNUMBER: {
    const double x = lua_tonumber(L, iAbs);
    // The range tests come first, since converting a double outside the int32 range is undefined
    // in C++.
    const bool bInt = x >= -2147483648.0 && x <= 2147483647.0 && x == double(int32_t(x));
    if (bInt && x >= -128 && x <= 127) {
      stream.Write<uint8_t>(8);
      stream.Write<int8_t>(int8_t(x));
    } else if (bInt && x >= -32768 && x <= 32767) {
      stream.Write<uint8_t>(7);
      stream.Write<int16_t>(int16_t(x));
    } else if (bInt) {
      stream.Write<uint8_t>(6);
      stream.Write<int32_t>(int32_t(x));
    } else {
      stream.Write<uint8_t>(3);
      stream.Write<float>(float(x));
    }
    return;
  }
  case LUA_TSTRING: {
    size_t uLen = 0;
    const char* sz = lua_tolstring(L, iAbs, &uLen);
    stream.Write<uint8_t>(4);
    stream.Write<uint32_t>(uint32_t(uLen));
    // Text starts on a byte boundary, so the number of padding bits depends on everything written
    // before it.
    stream.AlignWriteToByteBoundary();
    stream.WriteBytes(sz, uint32_t(uLen));
    return;
  }
  case LUA_TTABLE: {
    uint32_t uCount = 0;
    bool bArray = true;
    double fMin = 0, fMax = 0;
    lua_pushnil(L);
    while (lua_next(L, iAbs) != 0) {
      // Drops the value and keeps the key, which lua_next needs to find the following pair.
      lua_pop(L, 1);
      // Any key that is not a number stands in as 0.5, which fails the whole-number test and rules
      // out the array form.
      const double k = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0.5;
      if (k != std::floor(k) || k < -2147483648.0 || k > 2147483647.0) bArray = false;
      fMin = uCount == 0 ? k : std::min(fMin, k);
      fMax = uCount == 0 ? k : std::max(fMax, k);
      ++uCount;
    }
    // Computed in doubles, so widely spread int32 keys cannot overflow. Keys are unique, so a span
    // equal to the count means there are no gaps.
    bArray = bArray && uCount > 0 && fMax - fMin + 1 == double(uCount);
    stream.Write<uint8_t>(5);
    stream.Write<uint32_t>(uCount);
    stream.WriteBool(bArray);
    if (bArray) {
      stream.Write<int32_t>(int32_t(fMin));
      for (uint32_t i = 0; i < uCount; ++i) {
        // The sum is made in 64 bits, which keeps a run ending at key 2147483647 from overflowing
        // on the way.
        lua_rawgeti(L, iAbs, int(int32_t(fMin) + int64_t(i)));
        referenceWrite(L, stream, -1);
        lua_pop(L, 1);
      }
    } else {
      // Walks the unchanged table again, this time for the pairs. Each nested call leaves the
      // stack as it found it, so the key stays at -2 and the value at -1.
      lua_pushnil(L);
      while (lua_next(L, iAbs) != 0) {
        referenceWrite(L, stream, -2);
        referenceWrite(L, stream, -1);
        lua_pop(L, 1);
      }
    }
    return;
  }
  default:
    // Nil is written as the bare tag 1, and so is any type without a case above, such as a
    // function.
    stream.Write<uint8_t>(1);
  }
}

// Tables are walked once: those whose integer keys come in rising order are written as arrays
// during the walk, the others as pairs with the count filled in afterwards, and an array whose
// keys come in another order (or a rising run cut by another key) is written again. Every kind
// gives the bits of the plain two-walk layout, nested inside each other too.
TEST_F(LuaObjectSerializerTest, OneWalkGivesTheBitsOfTheTwoWalkLayout) {
  // The lists filled from high to low are dense but may be walked out of order, and "name" among
  // list values cuts a rising run. Key 2147483648 follows 2147483647 but lies outside int32, so
  // that table must become pairs.
  const char* const cases[] = {
      "{}",
      "{10, 20, 30}",
      "{true, 'a', 2.5, {1, 2}, {x = 'y'}}",
      "(function() local t = {} for i = 104, 100, -1 do t[i] = i * 3 end return t end)()",
      "(function() local t = {} for i = 9, 1, -1 do t[i] = 'v' .. i end return t end)()",
      "{[-3] = 1, [-2] = 2, [-1] = 3, [0] = 4}",
      "{10, 20, name = 'x', 30}",
      "{1, 2, {3, 4, {5, k = 6}}, tail = {7}}",
      "{[1] = 'a', [2] = 'b', ['3'] = 'c'}",
      "{[1] = 1, [2] = 2, [4] = 4}",
      "{[2147483647] = 'top', [2147483646] = 'below'}",
      "{[2147483647] = 'top', [2147483648] = 'beyond'}",
      "{[0.5] = 1, [1] = 2}",
      "{x = {y = {z = {}}}, [7] = 'seven'}",
      "(function() local t = {} for i = 1, 300 do t[i] = i * 1000 end t.n = 300 return t end)()",
      "{1, 300, 70000, 0.5, -70000, -2, 'x', 40000.5, true, {-1}, 7}",
      "(function() local t = {} for i = 1, 200 do t[i] = i % 3 == 0 and ('s' .. i) or i * 0.25 end "
      "return t end)()",
  };
  for (const char* szValue : cases) {
    SCOPED_TRACE(szValue);
    ASSERT_EQ(luaL_dostring(L, (std::string("return ") + szValue).c_str()), 0);
    // Unaligned first, so that the text padding depends on the bits written before it.
    BitStream actual;
    actual.WriteBool(true);
    LuaObjectSerializer::Serialize(L, actual, -1);
    BitStream expected;
    expected.WriteBool(true);
    LuaObjectSerializer::writeHeader(expected);
    referenceWrite(L, expected, -1);
    lua_pop(L, 1);
    // Bits are compared before bytes, because rounding up to whole bytes could hide a difference
    // of a few bits.
    ASSERT_EQ(actual.GetNumberOfBitsUsed(), expected.GetNumberOfBitsUsed());
    EXPECT_EQ(bytesOf(actual), bytesOf(expected));
  }
}

// A value that cannot be written is reported once, even inside a table written a second time.
TEST_F(LuaObjectSerializerTest, ErrorsInsideATableWrittenTwiceAreLoggedOnce) {
  // In the first table the run 1, 2 is cut by "name", so the entry holding the table itself can be
  // met on both passes. The second is a dense list filled backwards, with the loop one level
  // deeper.
  const char* const cases[] = {
      "(function() local t = {} t[1] = t t[2] = 2 t.name = 'cut' return t end)()",
      "(function() local t = {} for i = 104, 100, -1 do t[i] = i end t[102] = { t } return t end)()",
  };
  for (const char* szValue : cases) {
    SCOPED_TRACE(szValue);
    m_log.clear();
    BitStream stream = serialize(szValue);
    EXPECT_EQ(m_log.count("LuaObjectSerializer: a table that contains itself is written as nil"), 1u)
        << m_log.all();
  }
}

TEST_F(LuaObjectSerializerTest, ValuesRoundTrip) {
  // The text with a zero byte shows that strings go by length and not by terminator. A function
  // comes back as nil. 70000.25 needs no more digits than a float holds, so it returns exactly.
  const std::pair<const char*, const char*> cases[] = {
      {"'a\\0b'", "v == 'a\\0b' and #v == 3"},
      {"{true, '', 'x'}", "v[1] == true and v[2] == '' and v[3] == 'x'"},
      {"{[0] = 'zero', [1] = 'one'}", "v[0] == 'zero' and v[1] == 'one'"},
      {"{a = {b = {c = -5}}, [2.5] = false}", "v.a.b.c == -5 and v[2.5] == false"},
      {"{[1] = 1, [2] = 2, [4] = 4}", "v[1] == 1 and v[2] == 2 and v[3] == nil and v[4] == 4"},
      {"print", "v == nil"},
      {"70000.25", "v == 70000.25"},
  };
  for (const auto& [szValue, szCheck] : cases) {
    EXPECT_TRUE(roundTrip(szValue, szCheck)) << szValue;
  }
}

TEST_F(LuaObjectSerializerTest, UserdataCarryTheirPayloadExceptHostKindsForClients) {
  lua_State* state = L;
  // Leaves one userdata on the stack, its 4-byte id being the payload that the kind's writer
  // sends.
  auto pushKind = [state](const char* szKind, int32_t iId) {
    *static_cast<int32_t*>(lua_newuserdata(state, 4)) = iId;
    luaL_getmetatable(state, szKind);
    lua_setmetatable(state, -2);
  };
  // The same value is written for the host and for a client. The client's stream must still read
  // back without failure, but as nil, and the log must name the withheld kind once.
  for (bool bForClient : {false, true}) {
    SCOPED_TRACE(bForClient);
    m_log.clear();
    pushKind("HostTicket", 77);
    BitStream stream;
    LuaObjectSerializer::Serialize(L, stream, -1, bForClient);
    lua_pop(L, 1);
    BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
    ASSERT_TRUE(LuaObjectSerializer::Deserialize(L, reader));
    if (bForClient) {
      EXPECT_TRUE(lua_isnil(L, -1));
      EXPECT_EQ(
          m_log.count("Lua userdata type 'HostTicket' is not known to the LuaVM that will deserialize it."),
          1u);
    } else {
      // The type is checked with an assert so that the payload is not read through a null pointer.
      ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
      EXPECT_EQ(*static_cast<int32_t*>(lua_touserdata(L, -1)), 77);
    }
    lua_pop(L, 1);
  }
  pushKind("Opaque", 1);
  BitStream stream;
  LuaObjectSerializer::Serialize(L, stream, -1);
  lua_pop(L, 1);
  EXPECT_TRUE(m_log.contains(
      "Lua userdata type 'Opaque' does not have a serialize function and can't be serialized."));
}

// The kinds are found for every userdata of a value, wherever it sits and however many it holds.
TEST_F(LuaObjectSerializerTest, EveryUserdataOfAValueCarriesItsPayload) {
  struct Case {
    const char* szWhat;
    int iCount;    // tickets 1..iCount
    bool bInTable; // as the values of a list
  };
  const Case cases[] = {{"one alone", 1, false}, {"one in a table", 1, true}, {"three in a table", 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    m_log.clear();
    if (c.bInTable) lua_newtable(L);
    for (int i = 1; i <= c.iCount; ++i) {
      *static_cast<int32_t*>(lua_newuserdata(L, 4)) = 40 + i;
      luaL_getmetatable(L, "Ticket");
      lua_setmetatable(L, -2);
      // Pops the ticket into the list, bringing the table back to the top for the next round.
      // Without a table the single ticket itself stays there.
      if (c.bInTable) lua_rawseti(L, -2, i);
    }
    BitStream stream;
    LuaObjectSerializer::Serialize(L, stream, -1);
    lua_pop(L, 1);
    EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
    BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
    ASSERT_TRUE(LuaObjectSerializer::Deserialize(L, reader));
    for (int i = 1; i <= c.iCount; ++i) {
      if (c.bInTable) lua_rawgeti(L, -1, i);
      ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA) << "ticket " << i;
      EXPECT_EQ(*static_cast<int32_t*>(lua_touserdata(L, -1)), 40 + i);
      if (c.bInTable) lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
}

TEST_F(LuaObjectSerializerTest, JsonValuesReadBackAsTables) {
  Json::Value value;
  value["b"] = 2;
  value["a"].append(true);
  // Appends a JSON null, which has to come back as nil. JSON arrays count from 0 but arrive in Lua
  // from 1.
  value["a"].append(Json::Value());
  BitStream stream;
  // writeJson adds no header of its own, so a stream meant for Deserialize needs this call first.
  LuaObjectSerializer::writeHeader(stream);
  LuaObjectSerializer::writeJson(stream, value);
  BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
  ASSERT_TRUE(LuaObjectSerializer::Deserialize(L, reader));
  lua_setfield(L, LUA_GLOBALSINDEX, "v");
  ASSERT_EQ(luaL_dostring(L, "return v.b == 2 and v.a[1] == true and v.a[2] == nil"), 0);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

// Json text is written as one line with its newline, the length counting the newline.
TEST_F(LuaObjectSerializerTest, JsonTextEndsInANewline) {
  Json::Value value;
  value["b"] = 2;
  BitStream stream;
  LuaObjectSerializer::writeJson(stream, value);
  const std::string sBytes(reinterpret_cast<const char*>(stream.GetData()), stream.GetNumberOfBytesUsed());
  const std::string sText = "{\"b\":2}\n";
  // Keeps the subtraction below from wrapping around, and allows for the 4 length bytes.
  ASSERT_GE(sBytes.size(), sText.size() + 4);
  // Compares only the tail, so the check does not depend on what lies between the length and the
  // text.
  EXPECT_EQ(sBytes.substr(sBytes.size() - sText.size()), sText);
  BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
  uint8_t uTag = 0;
  uint32_t uLength = 0;
  reader.Read(uTag);
  reader.Read(uLength);
  EXPECT_EQ(uTag, 9);
  // The object takes 7 characters and the newline one more, so the stored length is 8.
  EXPECT_EQ(uLength, sText.size());
}

TEST_F(LuaObjectSerializerTest, SelfContainingTablesAreCutInsteadOfRecursing) {
  // Following t.self would never end. The writer has to notice that the table is already being
  // written and put nil in its place, while the other fields survive.
  ASSERT_EQ(luaL_dostring(L, "local t = {name = 'loop'} t.self = t return t"), 0);
  BitStream stream;
  LuaObjectSerializer::Serialize(L, stream, -1);
  lua_pop(L, 1);
  BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
  ASSERT_TRUE(LuaObjectSerializer::Deserialize(L, reader));
  lua_setfield(L, LUA_GLOBALSINDEX, "v");
  ASSERT_EQ(luaL_dostring(L, "return v.name == 'loop' and v.self == nil"), 0);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

TEST_F(LuaObjectSerializerTest, HeaderFaultsPushNothing) {
  BitStream good = serialize("1");
  std::vector<uint8_t> badMagic = bytesOf(good);
  // Byte 2 is the last letter of "LUA". Byte 6 is the lowest byte of the version, which is stored
  // with its highest byte first, so setting it to 2 gives version 2.
  badMagic[2] = 'B';
  std::vector<uint8_t> badVersion = bytesOf(good);
  badVersion[6] = 2;
  int iPushed = -1;
  EXPECT_FALSE(deserializeBytes(badMagic, iPushed));
  EXPECT_EQ(iPushed, 0);
  EXPECT_TRUE(
      m_log.contains("LuaObjectSerializer::Deserialize was given data that is not serlized Lua data."));
  EXPECT_FALSE(deserializeBytes(badVersion, iPushed));
  EXPECT_EQ(iPushed, 0);
  EXPECT_TRUE(m_log.contains(
      "LuaObjectSerializer::Deserialize was given data with version: 2 but the current version is: 1"));
  // Data with no bytes at all fails in the same way, before any header can be read.
  EXPECT_FALSE(deserializeBytes({}, iPushed));
}

TEST_F(LuaObjectSerializerTest, TruncatedDataNeverReadsPastTheEnd) {
  BitStream stream = serialize(
      "{name = 'a fairly long string value', list = {1, 2, 300, 70000, 0.5}, flag = true, [7] = {x = 'y'}}");
  const std::vector<uint8_t> full = bytesOf(stream);
  int iPushed = 0;
  // The complete data must be readable first, otherwise refusing the prefixes would prove nothing.
  ASSERT_TRUE(deserializeBytes(full, iPushed));
  for (size_t uLen = 0; uLen < full.size(); ++uLen) {
    // Every prefix is either refused or read as fewer values; none may crash or over-read.
    std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(uLen));
    // Fails if a prefix lacking two or more bytes is accepted and yields a value. The prefix that
    // lacks only the last byte may go either way.
    EXPECT_FALSE(deserializeBytes(prefix, iPushed) && iPushed == 1 && uLen + 1 < full.size()) << uLen;
  }
}

TEST_F(LuaObjectSerializerTest, HostileValuesAreRefusedWithoutCrashOrHugeAllocations) {
  const std::vector<uint8_t> header = {0x4c, 0x55, 0x41, 0, 0, 0, 1};
  auto withHeader = [&](std::vector<uint8_t> body) {
    std::vector<uint8_t> out = header;
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  struct Case {
    const char* szName;
    std::vector<uint8_t> vecBytes;
  };
  // 5000 tables of one element, each inside the one before, with a nil at the bottom. The data is
  // small and well formed at every step, so only a limit on depth can refuse it.
  BitStream deepStream;
  for (int i = 0; i < 5000; ++i)
    LuaObjectSerializer::writeTableHeader(deepStream, 1, true);
  deepStream.Write<uint8_t>(1);
  const std::vector<uint8_t> deep = bytesOf(deepStream);
  // Lengths and counts claim far more than the data holds: 0x000f4240 is a million pairs with two
  // bytes behind it. Tag 0x64 marks userdata, with a kind id after it: 0x1234 is not registered,
  // 0x2a97 is Opaque, and 0x2a95 is Ticket with one byte where its reader wants 4. Tag 0x65 is a
  // weak reference, refused because bTrusted stays false.
  const Case cases[] = {
      {"array count of four billion",
       withHeader({0x05, 0xff, 0xff, 0xff, 0xff, 0x80, 0, 0, 0, 1, 0x08, 0x01})},
      {"pair count of a million with two bytes behind",
       withHeader({0x05, 0x00, 0x0f, 0x42, 0x40, 0x00, 0x10, 0x10})},
      {"string longer than the data", withHeader({0x04, 0x7f, 0xff, 0xff, 0xff, 'a', 'b'})},
      {"json longer than the data", withHeader({0x09, 0x00, 0x10, 0x00, 0x00, '{', '}'})},
      {"unknown tag", withHeader({0x42, 0x01, 0x02})},
      {"unregistered userdata kind", withHeader({0x64, 0x00, 0x00, 0x12, 0x34, 0x01})},
      {"userdata kind without a reader", withHeader({0x64, 0x00, 0x00, 0x2a, 0x97, 0x01})},
      {"userdata payload cut short", withHeader({0x64, 0x00, 0x00, 0x2a, 0x95, 0x01})},
      {"weak script reference from outside", withHeader({0x65, 0x00, 0x00, 0x00, 0x01, 0x00})},
      {"nesting far past any real value", withHeader(deep)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    int iPushed = 0;
    EXPECT_FALSE(deserializeBytes(c.vecBytes, iPushed));
  }
  // The log is not cleared between cases, so messages from the whole loop can be looked up here.
  EXPECT_TRUE(m_log.contains("is not known to the LuaVM that tires to deserialized it."));
  EXPECT_TRUE(m_log.contains(
      "Lua userdata type 'Opaque' does not have a deserialize function and can't be deserialized."));
}

TEST_F(LuaObjectSerializerTest, KeysThatCannotIndexATableAreSkipped) {
  // Pairs: a NaN key (tag 3 with NaN bits), a nil key, then one good pair.
  BitStream stream;
  LuaObjectSerializer::writeHeader(stream);
  stream.Write<uint8_t>(5);
  // The count covers all three pairs, including the two that will be dropped.
  stream.Write<uint32_t>(3);
  stream.WriteBool(false);
  stream.Write<uint8_t>(3);
  // Lua raises an error when a table is indexed with NaN or nil for assignment, so the reader must
  // skip such a pair. It still has to consume the value, or the next key would be read from the
  // wrong place.
  stream.Write<uint32_t>(0x7fc00000u); // NaN
  stream.Write<uint8_t>(8);
  stream.Write<int8_t>(1);
  stream.Write<uint8_t>(1); // nil key
  stream.Write<uint8_t>(8);
  stream.Write<int8_t>(2);
  LuaObjectSerializer::writeString(stream, "k", 1);
  stream.Write<uint8_t>(8);
  stream.Write<int8_t>(3);
  BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
  ASSERT_TRUE(LuaObjectSerializer::Deserialize(L, reader));
  lua_setfield(L, LUA_GLOBALSINDEX, "v");
  // Counts the entries as well as checking "k", so neither dropped pair can have landed under
  // another key.
  ASSERT_EQ(luaL_dostring(L, "local n = 0 for _ in pairs(v) do n = n + 1 end return n == 1 and v.k == 3"), 0);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

TEST_F(LuaObjectSerializerTest, WeakReferencesReadOnlyFromTrustedDataAndOnlyWhileFresh) {
  // The global "held" keeps the table alive, since a weak reference does not.
  ASSERT_EQ(luaL_dostring(L, "held = {tag = 'held'} return held"), 0);
  const WeakScriptRef ref = m_vm.makeWeakRef();
  lua_pop(L, 1);
  BitStream stream;
  LuaObjectSerializer::writeHeader(stream);
  // Tag 101 is followed by the slot number and the generation, the same fields a WeakScriptRef
  // holds.
  stream.Write<uint8_t>(101);
  stream.Write<int32_t>(ref.iRef);
  stream.Write<uint8_t>(ref.uGeneration);
  const std::vector<uint8_t> bytes = bytesOf(stream);
  int iPushed = 0;
  // The same bytes are read twice and only the bTrusted flag differs: without it the reference is
  // refused, with it one value is pushed.
  EXPECT_FALSE(deserializeBytes(bytes, iPushed, false));
  EXPECT_TRUE(deserializeBytes(bytes, iPushed, true));
  EXPECT_EQ(iPushed, 1);

  // Once the slot is handed out again, the old handle is stale.
  WeakScriptRef released = ref;
  m_vm.releaseWeakRef(released);
  ASSERT_EQ(luaL_dostring(L, "other = {} return other"), 0);
  const WeakScriptRef reused = m_vm.makeWeakRef();
  lua_pop(L, 1);
  // The new reference gets the same slot, so the slot number alone cannot tell old from new. The
  // generation must, and the earlier bytes are now refused even with bTrusted set.
  EXPECT_EQ(reused.iRef, ref.iRef);
  EXPECT_TRUE(m_vm.isWeakRefStale(ref));
  EXPECT_FALSE(deserializeBytes(bytes, iPushed, true));
}

} // namespace

} // namespace lua_object_serializer_test
