// The userdata kinds of the engine's VMs: every kind the engine pushes or writes into script data
// is registered under its fixed type id, prints its readable form and survives the value
// serialiser, in a VM built with the engine's own registrations.
#include "support/ScriptTestSupport.h"

#include "core/io/BitStream.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaUserdataType.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "script/ScriptUtils.h"
#include "scriptapi/ScriptApiKinds.h"
#include "scriptapi/ScriptApiNetwork.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

namespace lua_value_types_test {

namespace {

// Pushes each kind of engine userdata into a VM and checks its type id, its printed text and what
// comes back after a trip through the value serialiser. The fixture supplies a fresh VM built from
// this registration list, plus a log that shows why a value was dropped. Two outcomes are kept
// apart: a kind that cannot be sent turns into nil and reading still succeeds, while a payload cut
// inside a handle makes reading fail. Hand-built streams pin the exact bits, so a change of format
// is noticed.
const LuaRegistrationFn* const kEngineLists[] = {ScriptApi::getEngineRegistrations(), nullptr};

class LuaValueTypesTest : public ::testing::Test {
protected:
  // Copies the raw block with its length, so zero bytes inside it are kept and two userdata can be
  // compared byte for byte.
  std::string bytesAt(int iIndex) {
    return std::string(static_cast<const char*>(lua_touserdata(L, iIndex)), lua_objlen(L, iIndex));
  }
  std::string printed(int iIndex) {
    std::ostringstream out;
    ScriptUtils::printValue(L, out, iIndex);
    return out.str();
  }

  // Members are built in this order: the log comes first and so also hears what the VM reports
  // while it starts, and L can be taken only once the VM exists.
  LogCapture m_log{LogCapture::Asserts::Apart};
  LuaVM m_vm{kEngineLists, 0};
  lua_State* L = m_vm.getState();
};

// One row of the table. szPrinted is null where the text depends on a run-time value, as for the
// Uuid, whose text is checked after the loop. bHostOnly marks a kind that data for a client must
// not carry.
struct Kind {
  const char* szName;
  int32_t iTypeId;
  std::function<void(lua_State*)> fnPush;
  const char* szPrinted;
  bool bHostOnly;
};

TEST_F(LuaValueTypesTest, EveryKindHasItsIdItsTextAndItsStreamForm) {
  Uuid uid = testUuid(0x11);
  const Kind kinds[] = {
      {"Uuid", 10001, [&](lua_State* S) { ScriptApi::pushUuid(S, uid); }, nullptr, false},
      {"Vec3", 10003,
       [](lua_State* S) {
         ScriptApi::pushVec3(S, Vec3{1.5f, -2.0f, 3.0f});
       },
       "{<Vec3>, x = 1.5, y = -2, z = 3}", false},
      {"Color", 10005,
       [](lua_State* S) {
         ScriptApi::pushColor(S, Color{1.0f, 0.5f, 0.25f, 1.0f});
       },
       "{<Color>, r = 1, g = 0.5, b = 0.25, a = 1}", false},
      {"Shape", 10021, [](lua_State* S) { ScriptApi::pushShape(S, 41); }, "{<Shape>, id = 41}", false},
      {"Harvestable", 10025, [](lua_State* S) { ScriptApi::pushHarvestable(S, 42); },
       "{<Harvestable>, id = 42}", false},
      {"Interactable", 10023, [](lua_State* S) { ScriptApi::pushInteractable(S, 43); },
       "{<Interactable>, id = 43}", false},
      {"Character", 10031, [](lua_State* S) { ScriptApi::pushCharacter(S, 44); }, "{<Character>, id = 44}",
       false},
      {"Player", 10030, [](lua_State* S) { ScriptApi::pushPlayer(S, 45); }, "{<Player>, id = 45}", false},
      {"Lift", 10038, [](lua_State* S) { ScriptApi::pushLift(S, 46); }, "{<Lift>, id = 46}", false},
      {"Joint", 10032, [](lua_State* S) { ScriptApi::pushIdUserdata(S, "Joint", 47); },
       "{<Joint, unknown>, id = 47}", false},
      {"Unit", 10028, [](lua_State* S) { ScriptApi::pushUnit(S, 48); }, "{<Unit>, id = 48}", true},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.szName);
    kind.fnPush(L);
    EXPECT_EQ(ScriptApi::getUserdataTypeId(L, -1), kind.iTypeId);
    EXPECT_STREQ(ScriptApi::typeNameOf(L, -1), kind.szName);
    if (kind.szPrinted) {
      EXPECT_EQ(printed(-1), kind.szPrinted);
    }
    // Taken before the round trips, as the value that is read back must match the pushed one in
    // every byte, not just in its type.
    const std::string sBytes = bytesAt(-1);
    // Host data keeps every kind; data for a client drops the host-only ones.
    for (bool bForClient : {false, true}) {
      m_log.clear();
      BitStream stream;
      LuaObjectSerializer::Serialize(L, stream, -1, bForClient);
      BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
      ASSERT_TRUE(LuaObjectSerializer::Deserialize(L, reader)) << m_log.all();
      // A host-only kind does not spoil the stream: reading succeeds and yields nil, and the
      // message names the dropped type. Of these rows only Unit is affected, and only in the pass
      // for a client.
      if (bForClient && kind.bHostOnly) {
        EXPECT_TRUE(lua_isnil(L, -1));
        EXPECT_TRUE(m_log.contains(std::string("Lua userdata type '") + kind.szName +
                                   "' is not known to the LuaVM that will deserialize it."));
      } else {
        ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
        EXPECT_STREQ(ScriptApi::typeNameOf(L, -1), kind.szName);
        EXPECT_EQ(bytesAt(-1), sBytes);
        EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
      }
      // Drops just the value read back. The pushed original must stay on top, because the second
      // pass serialises index -1 again.
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  ScriptApi::pushUuid(L, uid);
  EXPECT_EQ(printed(-1), "{<Uuid>, " + uid.toString() + "}");
  lua_pop(L, 1);
}

// The stream forms are part of saved data: pinned as the bits the serialiser writes.
TEST_F(LuaValueTypesTest, StreamFormsAreFixedWords) {
  ScriptApi::pushVec3(L, Vec3{1.0f, 2.0f, 3.0f});
  BitStream vec3;
  LuaObjectSerializer::Serialize(L, vec3, -1);
  lua_pop(L, 1);
  BitStream expected;
  LuaObjectSerializer::writeHeader(expected);
  LuaObjectSerializer::writeUserdataHeader(expected, 10003);
  for (float f : {1.0f, 2.0f, 3.0f}) {
    // memcpy takes the float's bit pattern, so 1.0f is written as the word 0x3F800000 and not
    // converted to the integer 1.
    uint32_t uWord = 0;
    std::memcpy(&uWord, &f, 4);
    expected.Write<uint32_t>(uWord);
  }
  // Equal lengths are required before the bytes are compared; otherwise memcmp could read past the
  // end of the shorter stream.
  ASSERT_EQ(vec3.GetNumberOfBitsUsed(), expected.GetNumberOfBitsUsed());
  EXPECT_EQ(std::memcmp(vec3.GetData(), expected.GetData(), expected.GetNumberOfBytesUsed()), 0);

  // A colour cut short keeps white for the components it did not get; a quaternion keeps w = 1.
  BitStream shortColour;
  LuaObjectSerializer::writeHeader(shortColour);
  LuaObjectSerializer::writeUserdataHeader(shortColour, 10005);
  const float fRed = 0.5f;
  uint32_t uRed = 0;
  std::memcpy(&uRed, &fRed, 4);
  // Only the first of four components is written. Red is read as 0.5, while green and alpha must
  // come back as 1, not 0.
  shortColour.Write<uint32_t>(uRed);
  BitStream reader(shortColour.GetData(), shortColour.GetNumberOfBytesUsed(), false);
  LuaObjectSerializer::Deserialize(L, reader);
  ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
  float arr[4] = {};
  std::memcpy(arr, lua_touserdata(L, -1), sizeof(arr));
  EXPECT_EQ(arr[0], 0.5f);
  EXPECT_EQ(arr[1], 1.0f);
  EXPECT_EQ(arr[3], 1.0f);
  lua_settop(L, 0);
}

// Neither kind has a serialize function, so each is written as nil with a message and the stream
// remains readable. A table holding such a value can therefore still be sent.
TEST_F(LuaValueTypesTest, KindsWithoutAStreamFormBecomeNil) {
  ScriptApi::pushIdUserdata(L, "VoxelTerrain", 1);
  ScriptApi::pushNetwork(L, 1, 2, 3, 4);
  // The two userdata sit at the absolute indices 1 and 2, which do not shift while results are
  // pushed and popped above them.
  for (int iIndex : {1, 2}) {
    BitStream stream;
    LuaObjectSerializer::Serialize(L, stream, iIndex);
    BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
    ASSERT_TRUE(LuaObjectSerializer::Deserialize(L, reader));
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
  }
  EXPECT_TRUE(m_log.contains("Lua userdata type 'VoxelTerrain' does not have a serialize function"));
  EXPECT_TRUE(m_log.contains("Lua userdata type 'Network' does not have a serialize function"));
  // This kind prints in a form of its own, with its number labelled materialId rather than id.
  EXPECT_EQ(printed(1), "<VoxelTerrain>\n- materialId = 1");
  lua_settop(L, 0);
}

// A payload cut inside a handle's id is refused, not read as a made-up object.
TEST_F(LuaValueTypesTest, CutShortHandleIsRefused) {
  BitStream stream;
  LuaObjectSerializer::writeHeader(stream);
  LuaObjectSerializer::writeUserdataHeader(stream, 10030);
  // One byte is less than the id needs. Were the rest filled with zeros, the result could be a
  // handle to player 7, so Deserialize has to return false.
  stream.Write<uint8_t>(7);
  BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
  EXPECT_FALSE(LuaObjectSerializer::Deserialize(L, reader));
  lua_settop(L, 0);
}

} // namespace

} // namespace lua_value_types_test
