// A scripted part's containers: their items collected into another container, and the containers
// going with the part.
#include "PartFixture.h"

#include "gameplay/Container2.h"
#include "gameplay/ContainerManager2.h"

namespace scripted_part_container_tests {

using namespace parttest;

namespace {

const Uuid kWood = Uuid::fromString("1fc74a28-addb-451a-878d-c3c605d63811");
const Uuid kStone = Uuid::fromString("0603b36e-0bdb-4828-b90c-ff19abcdfe34");

// The containers are made straight in the manager and tied to the part by hand, which leaves only
// collecting and destruction to the part.
TEST_F(PartTest, AScriptedPartsContainersGiveTheirItemsAndGoWithIt) {
  ContainerManager2 containers;
  auto pPart = make<ScriptController>(1);
  EXPECT_EQ(pPart->moveContainerItemsTo(80), 0u) << "no containers";
  containers.createContainer(71, 2, 20)->setSlot(1, {kWood, 5});
  Container* pSecond = containers.createContainer(72, 3, 20);
  pSecond->setSlot(0, {kWood, 2});
  pSecond->setSlot(2, {kStone, 4});
  // Maps index to container id, so container 71 is the one at index 0.
  pPart->m_mapContainers = {{3, 72}, {0, 71}};
  containers.createContainer(80, 4, 100);

  // 5 and 2 wood plus 4 stone make 11, the number of items rather than of stacks.
  EXPECT_EQ(pPart->moveContainerItemsTo(80), 11u);
  EXPECT_EQ(containers.getContainer(80)->count(kWood), 7);
  EXPECT_EQ(containers.getContainer(80)->count(kStone), 4);
  EXPECT_EQ(containers.getContainer(71)->count(kWood), 5) << "the sources stay as they are";
  EXPECT_EQ(containers.getContainer(72)->count(kStone), 4);
  // Inside an open transaction, what it has taken so far is already gone.
  {
    ContainerTransactionScope transaction(containers);
    // The four stones are spent but not committed. Collecting already counts without them, so only
    // the 5 + 2 wood arrive.
    containers.spend(72, kStone, 4, true);
    EXPECT_EQ(pPart->moveContainerItemsTo(80), 7u);
    EXPECT_TRUE(transaction.commit());
  }
  // The 7 from before and the 7 from the committed transaction. The wood comes twice because
  // collecting leaves the sources filled.
  EXPECT_EQ(containers.getContainer(80)->count(kWood), 14);

  pPart->setWantsDestroy();
  EXPECT_TRUE(containers.getContainerObject(71)->wantsDestruction());
  EXPECT_TRUE(containers.getContainerObject(72)->wantsDestruction());
  // The target is not in the part's map, so it outlives the part.
  EXPECT_FALSE(containers.getContainerObject(80)->wantsDestruction());
}

} // namespace

} // namespace scripted_part_container_tests
