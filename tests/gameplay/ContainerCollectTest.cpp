// How many of an item one slot takes when items are collected: the container's stack size, or
// the item's own stack size from the shape database when that is smaller.
#include "gameplay/ContainerManager2.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const Uuid kBolt = Uuid::fromString("6d0c4b5e-2f7a-4c1e-9b3d-1a2b3c4d5e6f");  // stacks by 4
const Uuid kLoose = Uuid::fromString("9c420c36-4831-5df0-9c54-7c1f02822028"); // not in the database

class ContainerCollectTest : public ::testing::Test {
protected:
  void SetUp() override {
    ShapeDefinition bolt;
    bolt.m_uuid = kBolt;
    bolt.m_iStackSize = 4;
    m_shapes.registerDefinition(bolt);
    m_pContainer = m_containers.createContainer(1, 4, 50);
  }
  std::vector<uint16_t> quantities() {
    std::vector<uint16_t> vecOut;
    const Container& container = *m_containers.getContainer(1);
    for (uint16_t u = 0; u < container.getSize(); ++u)
      vecOut.push_back(container.getSlot(u).uQuantity);
    return vecOut;
  }

  ShapeManager m_shapes;
  ContainerManager2 m_containers;
  Container* m_pContainer = nullptr;
};

TEST_F(ContainerCollectTest, EachSlotTakesNoMoreThanTheItemStacksBy) {
  EXPECT_EQ(ContainerManager2::slotLimit(*m_pContainer, kBolt), 4);
  EXPECT_EQ(ContainerManager2::slotLimit(*m_pContainer, kLoose), 50);
  ASSERT_TRUE(m_containers.beginTransaction());
  EXPECT_EQ(m_containers.collect(1, kBolt, 10, true), 10);
  ASSERT_TRUE(m_containers.endTransaction());
  EXPECT_EQ(quantities(), (std::vector<uint16_t>{4, 4, 2, 0}));

  // Topping up fills the part-filled slot to 4 before the empty one.
  ASSERT_TRUE(m_containers.beginTransaction());
  EXPECT_EQ(m_containers.collect(1, kBolt, 3, true), 3);
  ASSERT_TRUE(m_containers.endTransaction());
  EXPECT_EQ(quantities(), (std::vector<uint16_t>{4, 4, 4, 1}));

  // Strict and more than the room left (3): nothing is placed and the transaction fails.
  ASSERT_TRUE(m_containers.beginTransaction());
  EXPECT_EQ(m_containers.collect(1, kBolt, 4, true), 0);
  EXPECT_FALSE(m_containers.endTransaction());
  EXPECT_EQ(quantities(), (std::vector<uint16_t>{4, 4, 4, 1}));
}

TEST_F(ContainerCollectTest, ASlotOfItsOwnStopsAtTheItemsStackSize) {
  ASSERT_TRUE(m_containers.beginTransaction());
  EXPECT_EQ(m_containers.collectToSlot(1, 0, kBolt, 6, false), 4);
  EXPECT_EQ(m_containers.collectToSlot(1, 1, kLoose, 30, true), 30);
  ASSERT_TRUE(m_containers.endTransaction());
  EXPECT_EQ(quantities(), (std::vector<uint16_t>{4, 30, 0, 0}));

  ASSERT_TRUE(m_containers.beginTransaction());
  EXPECT_EQ(m_containers.collectToSlot(1, 2, kBolt, 5, true), 0);
  EXPECT_FALSE(m_containers.endTransaction());
  EXPECT_EQ(quantities(), (std::vector<uint16_t>{4, 30, 0, 0}));
}

} // namespace
