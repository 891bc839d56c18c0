// What area triggers hand to scripts: the arguments of their callbacks, queued for the script
// manager.
#include "body/AreaTrigger.h"
#include "core/io/BitStream.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaUserdataType.h"
#include "scriptapi/ScriptApiAreaTrigger.h"
#include "support/LogCapture.h"
#include "support/ScriptManagerFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace area_trigger_script_test {

namespace {

// Reads the bytes back in the order they were written. A read moves the stream on, so the ASSERT
// lines stop the test where a failed read would leave the later ones misaligned.
TEST(AreaTriggerScript, ArgumentsAreTheTriggerAndAnArrayOfTheObjects) {
  LogCapture log;
  AreaTrigger trigger(7, 1, Vec3(1.0f), Vec3(0.0f), 0x60F, false);
  trigger.m_iScriptRef = 17;
  trigger.m_uScriptRefGeneration = 3;
  // Ordered as the trigger holds them: by kind, then id; voxel terrain (13) is no script object.
  const std::vector<AreaTriggerContent> vecObjects = {{4, 5}, {6, 8}, {7, 9}, {9, 4}, {11, 2}, {13, 1}};
  BitStream stream;
  ScriptApi::writeAreaTriggerArguments(stream, trigger, vecObjects);

  uint32_t uVersion = 0;
  ASSERT_TRUE(LuaObjectSerializer::readHeader(stream, uVersion));
  uint8_t uTag = 0, uGeneration = 0;
  int32_t iRef = 0;
  ASSERT_TRUE(stream.Read(uTag) && stream.Read(iRef) && stream.Read(uGeneration));
  // The trigger is passed as a weak reference, made of the script ref 17 and generation 3 set
  // above, and not by its id 7.
  EXPECT_EQ(uTag, uint8_t(LuaSaveDataType::WeakScriptRef));
  EXPECT_EQ(iRef, 17);
  EXPECT_EQ(uGeneration, 3);
  uint32_t uCount = 0;
  bool bArray = false;
  int32_t iFirst = 0;
  ASSERT_TRUE(LuaObjectSerializer::readTableHeader(stream, uCount, bArray, iFirst));
  // The count is six although only five objects are usable: the terrain entry keeps its slot, so
  // the array length still matches the list that went in.
  EXPECT_EQ(uCount, 6u);
  EXPECT_TRUE(bArray);
  EXPECT_EQ(iFirst, 1);
  // The kind is translated and the id carried over: {4, 5} comes back as Body 5, {11, 2} as
  // AreaTrigger 2.
  const std::vector<std::pair<int32_t, int32_t>> vecExpected = {
      {LuaUserdataTypeId::Body, 5},        {LuaUserdataTypeId::Lift, 8},
      {LuaUserdataTypeId::Character, 9},   {LuaUserdataTypeId::Harvestable, 4},
      {LuaUserdataTypeId::AreaTrigger, 2},
  };
  for (const auto& [iType, iId] : vecExpected) {
    int32_t iReadType = 0, iReadId = 0;
    ASSERT_TRUE(stream.Read(uTag) && stream.Read(iReadType) && stream.Read(iReadId));
    EXPECT_EQ(uTag, uint8_t(LuaSaveDataType::Userdata));
    EXPECT_EQ(iReadType, iType);
    EXPECT_EQ(iReadId, iId);
  }
  // The sixth slot, from {13, 1}, is a lone Nil tag with no type or id behind it.
  ASSERT_TRUE(stream.Read(uTag));
  EXPECT_EQ(uTag, uint8_t(LuaSaveDataType::Nil));
  EXPECT_TRUE(log.contains("An AreaTrigger is colliding with an unsupported type!"));
  EXPECT_FALSE(stream.Read(uTag)); // nothing after the array
}

TEST_F(ScriptManagerTest, AnAreaTriggerCallbackWaitsForTheNextScriptUpdate) {
  AreaTrigger trigger(7, 1, Vec3(1.0f), Vec3(0.0f), 0x60F, false);
  // Without a script manager nothing is queued, and nothing breaks.
  ScriptApi::queueAreaTriggerCallback(trigger, AreaTriggerEvent::Enter, {5, "onEnter"}, {{4, 5}});
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Game, 1);
  ASSERT_GT(iRef, 0);
  // Measured after the script object is created, so whatever creation may write is not taken for
  // the callback.
  const uint64_t uBefore = m_pManager->getWriteBuffer().m_uUsed;
  // Growth of the write buffer is the whole proof here; the callback itself is not run.
  ScriptApi::queueAreaTriggerCallback(trigger, AreaTriggerEvent::Enter, {iRef, "onEnter"}, {{4, 5}});
  EXPECT_GT(m_pManager->getWriteBuffer().m_uUsed, uBefore);
}

} // namespace

} // namespace area_trigger_script_test
