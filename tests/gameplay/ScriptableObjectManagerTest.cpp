// Scriptable object ids: received ids anywhere in the 32-bit range are entered without the counter
// overflowing, and objects created afterwards never reuse an id that is still in use.
#include "gameplay/ScriptableObjectManager.h"
#include "gameplay/ScriptableObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

namespace {

std::shared_ptr<ScriptableObject> received(uint32_t uId) {
  return std::make_shared<ScriptableObject>(uId, Uuid(), uint16_t(1));
}

struct ReceivedIdCase {
  std::vector<uint32_t> vecReceived;
  std::vector<uint32_t> vecExpectedCreated; // the ids of the next objects created, in order
};

// Names the case in test listings by its received ids.
void PrintTo(const ReceivedIdCase& c, std::ostream* pOut) {
  *pOut << "received";
  for (uint32_t uId : c.vecReceived)
    *pOut << ' ' << uId;
}

class ScriptableObjectIdTest : public ::testing::TestWithParam<ReceivedIdCase> {};

TEST_P(ScriptableObjectIdTest, CreatedIdsFollowTheReceivedOnesAndSkipTakenIds) {
  const ReceivedIdCase& c = GetParam();
  ScriptableObjectManager manager;
  for (uint32_t uId : c.vecReceived)
    ASSERT_TRUE(manager.addReceivedObject(received(uId))) << uId;
  std::set<uint32_t> setIds(c.vecReceived.begin(), c.vecReceived.end());
  for (uint32_t uExpected : c.vecExpectedCreated) {
    auto pObject = manager.createScriptableObject(Uuid(), 1, nullptr);
    ASSERT_NE(pObject, nullptr);
    EXPECT_EQ(pObject->getId(), uExpected);
    EXPECT_TRUE(setIds.insert(pObject->getId()).second) << "id " << pObject->getId() << " given twice";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptableObjectIdTest,
                         ::testing::Values(
                             // Nothing received: the counter starts at 1.
                             ReceivedIdCase{{}, {1, 2, 3}},
                             // A received id moves the counter past it; lower ids do not move it back.
                             ReceivedIdCase{{7, 3}, {8, 9}},
                             // The top id (the fuzzer's find): no overflow, the counter wraps to 1.
                             ReceivedIdCase{{0x7FFFFFFFu}, {1, 2}},
                             // Wrapping passes over the ids still in use.
                             ReceivedIdCase{{1, 2, 4, 0x7FFFFFFFu}, {3, 5, 6}},
                             // Counting up through the top id wraps to 1.
                             ReceivedIdCase{{0x7FFFFFFDu}, {0x7FFFFFFEu, 0x7FFFFFFFu, 1}},
                             // Ids beyond int32 are negative as int32 and leave the counter alone.
                             ReceivedIdCase{{0x80000000u, 0xFFFFFFFFu}, {1, 2}}));

TEST(ScriptableObjectManagerTest, TakenReceivedIdIsRefused) {
  ScriptableObjectManager manager;
  ASSERT_TRUE(manager.addReceivedObject(received(0x7FFFFFFFu)));
  EXPECT_FALSE(manager.addReceivedObject(received(0x7FFFFFFFu)));
  EXPECT_TRUE(manager.isWaitingForDefinitions(INT32_MAX));
}

} // namespace
