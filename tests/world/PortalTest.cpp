/*
 * Checks how a portal stores an area trigger in a bit stream and rebuilds it at an opening. The
 * tests write a record with writeTrigger, read it back with readTrigger and compare the trigger
 * left in the caller's pointer. That pointer steers the read: null leads to a new trigger, while
 * an existing one is moved. Truncated and empty streams show which defaults replace missing
 * fields.
 */
#include "world/Portal.h"

#include "body/AreaTrigger.h"
#include "body/AreaTriggerManager.h"
#include "core/io/BitStream.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace portal_test {

namespace {

class PortalTriggerTest : public ::testing::Test {
protected:
  // The mask is Character alone, so a mask that also holds DynamicBody after reading cannot have
  // come from the record.
  AreaTrigger* makeTrigger(int32_t iHost) {
    return m_manager.createBox(3, Vec3(2.0f, 1.0f, 3.0f), Vec3(10.0f, -4.0f, 2.5f),
                               Quat(0.5f, 0.5f, 0.5f, 0.5f), AreaTriggerManager::Character, iHost, false);
  }
  AreaTriggerManager m_manager;
  const Vec3 m_openingSize{4.0f, 0.5f, 6.0f};
};

// The size is 1 host flag bit, 16 world bits, 3 * 32 position bits and 4 * 32 rotation bits: 241.
// A host id adds 32, giving 273.
TEST_F(PortalTriggerTest, RecordIs241BitsWithoutHostAnd273WithOne) {
  for (int32_t iHost : {-1, 17}) {
    BitStream stream;
    Portal::writeTrigger(stream, *makeTrigger(iHost));
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), iHost < 0 ? 241u : 273u);
  }
}

TEST_F(PortalTriggerTest, EmptyOpeningGetsATriggerForBodiesAndCharacters) {
  BitStream stream;
  Portal::writeTrigger(stream, *makeTrigger(-1));
  // Counted after the source trigger exists, so the expected increase of one belongs to
  // readTrigger alone.
  const size_t uBefore = m_manager.getTriggerCount();
  AreaTrigger* pSlot = nullptr;
  Portal::readTrigger(stream, m_openingSize, pSlot);
  ASSERT_NE(pSlot, nullptr);
  EXPECT_EQ(m_manager.getTriggerCount(), uBefore + 1);
  EXPECT_EQ(pSlot->getMask(), AreaTriggerManager::DynamicBody | AreaTriggerManager::Character);
  EXPECT_EQ(pSlot->m_iHostId, -1);
  EXPECT_EQ(pSlot->getWorldId(), 3);
  EXPECT_EQ(pSlot->m_position, Vec3(10.0f, -4.0f, 2.5f));
  EXPECT_EQ(pSlot->m_rotation, Quat(0.5f, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);

  BitStream hosted;
  Portal::writeTrigger(hosted, *makeTrigger(17));
  AreaTrigger* pHosted = nullptr;
  Portal::readTrigger(hosted, m_openingSize, pHosted);
  ASSERT_NE(pHosted, nullptr);
  EXPECT_EQ(pHosted->m_iHostId, 17);
  EXPECT_GT(pHosted->getId(), pSlot->getId());
}

TEST_F(PortalTriggerTest, OpeningWithATriggerMovesItAndCreatesNothing) {
  AreaTrigger* pExisting = makeTrigger(-1);
  // World, host, position and rotation all differ from pExisting, so each field shows whether it
  // was taken over or left alone.
  AreaTrigger* pSource =
      m_manager.createBox(9, Vec3(1.0f), Vec3(1.0f, 2.0f, 3.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f),
                          AreaTriggerManager::DynamicBody, 5, false);
  BitStream stream;
  Portal::writeTrigger(stream, *pSource);
  const size_t uBefore = m_manager.getTriggerCount();
  AreaTrigger* pSlot = pExisting;
  Portal::readTrigger(stream, m_openingSize, pSlot);
  EXPECT_EQ(pSlot, pExisting);
  EXPECT_EQ(m_manager.getTriggerCount(), uBefore);
  EXPECT_EQ(pExisting->m_position, Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(pExisting->m_bTransformChanged);
  EXPECT_EQ(pExisting->m_iHostId, -1) << "host and world of the record are not used";
  EXPECT_EQ(pExisting->getWorldId(), 3);
}

TEST_F(PortalTriggerTest, CutRecordTakesDefaultsAndReadsNothingBeyond) {
  LogCapture recorder{LogCapture::Asserts::Apart};
  BitStream stream;
  // A zero flag bit means that no host id follows; the next 16 bits are the world.
  stream.Write0();
  stream.Write<uint16_t>(7);
  stream.Write(5.0f); // x only
  AreaTrigger* pSlot = nullptr;
  Portal::readTrigger(stream, m_openingSize, pSlot);
  ASSERT_NE(pSlot, nullptr);
  EXPECT_EQ(pSlot->getWorldId(), 7);
  EXPECT_EQ(pSlot->m_position, Vec3(5.0f, 0.0f, 0.0f));
  EXPECT_EQ(pSlot->m_rotation, Quat(1.0f, 0.0f, 0.0f, 0.0f));
  // Two position and four rotation components are missing, and each failed read asserts once: 2 +
  // 4 = 6.
  EXPECT_EQ(recorder.exactAssertCount("success"), 6u);
  EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);

  BitStream empty;
  AreaTrigger* pEmpty = nullptr;
  Portal::readTrigger(empty, m_openingSize, pEmpty);
  ASSERT_NE(pEmpty, nullptr);
  // With no bits at all, the world falls back to 0xFFFF and the host to -1.
  EXPECT_EQ(pEmpty->getWorldId(), 0xFFFF);
  EXPECT_EQ(pEmpty->m_iHostId, -1);
}

} // namespace

} // namespace portal_test
