// The unlimited container: any quantity of anything may be taken from it or put into it inside a
// transaction, and it never changes.
#include "gameplay/ContainerManager2.h"
#include "support/AssertCapture.h"

#include <gtest/gtest.h>

namespace {

const Uuid kWood = Uuid::fromString("1fc74a28-addb-451a-878d-c3c605d63811");
const Uuid kFuel = Uuid::fromString("d4d68946-aa03-4b8f-b1af-96b81ad4e305");

TEST(UnlimitedContainer, GivesAndTakesWhatIsAskedAndNeverChanges) {
  ContainerManager2 containers;
  EXPECT_FALSE(containers.isUnlimitedContainer(0)) << "not built yet";
  containers.createUnlimitedContainer({kWood, kFuel});
  containers.createUnlimitedContainer({kWood}); // once
  ASSERT_TRUE(containers.isUnlimitedContainer(ContainerManager2::kUnlimitedContainerId));
  Container* pUnlimited = containers.getContainer(0);
  ASSERT_TRUE(pUnlimited);
  EXPECT_EQ(pUnlimited->getSize(), 2);
  EXPECT_EQ(pUnlimited->getStackSize(), 0xFFFF);
  EXPECT_EQ(pUnlimited->getSlot(1).uuid, kFuel);

  Container* pChest = containers.createContainer(7, 2, 20);
  ASSERT_TRUE(pChest);
  EXPECT_FALSE(containers.isUnlimitedContainer(7));
  ASSERT_TRUE(containers.beginTransaction());
  // Far more than a stack, and an item it does not list: still all of it.
  EXPECT_EQ(containers.spend(0, kWood, 100000, true), 100000);
  EXPECT_EQ(containers.spend(0, Uuid::fromString("aaaaaaaa-0000-4000-8000-000000000001"), 5, true), 5);
  EXPECT_EQ(containers.spendFromSlot(0, 40, kFuel, 3, true), 3);
  EXPECT_EQ(containers.collect(0, kWood, 70000, true), 70000);
  EXPECT_EQ(containers.collectToSlot(0, 0, kFuel, 9, true), 9);
  EXPECT_TRUE(containers.setItem(0, 0, kFuel, 12));
  EXPECT_EQ(containers.collect(7, kWood, 3, true), 3);
  EXPECT_FALSE(containers.hasFailed());
  ASSERT_TRUE(containers.endTransaction());
  EXPECT_EQ(pUnlimited->getSlot(0).uuid, kWood);
  EXPECT_EQ(pUnlimited->getSlot(0).uQuantity, 1);
  EXPECT_EQ(pUnlimited->getSlot(1).uQuantity, 1);
  EXPECT_EQ(pChest->count(kWood), 3) << "the other containers are ordinary";

  // Outside a transaction nothing is given.
  AssertCapture asserts;
  EXPECT_EQ(containers.spend(0, kWood, 4, true), 0);
  EXPECT_TRUE(asserts.saw("m_bOpen"));
}

} // namespace
