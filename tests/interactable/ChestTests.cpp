// Chests: the container made on the host at registration from the blueprint or the definition,
// bounded and refused on bad items without storing anything, the window over the player's
// inventory, the lid, the items collected elsewhere and the container going with the chest.
#include "PartFixture.h"
#include "gameplay/Container2.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/GuiBase.h"
#include "gui/GuiInterface.h"
#include "gui/InGameGuiManagerInterface.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"

#include <json/reader.h>

#include <map>
#include <string>
#include <vector>

namespace chest_tests {

using namespace parttest;

namespace {

const char* const kItem = "a0a0a0a0-1111-4222-8333-444455556666";

class Chests : public PartTest {
protected:
  // The definition is loaded before the blueprint is read, so the blueprint's values can override
  // it, and registration comes last because that is when both are turned into a container. With
  // "slots" 20 in the definition and 5 in the blueprint, the container gets 5.
  std::shared_ptr<ChestController> chest(const char* szDefinition, const char* szBlueprint) {
    // As a build or an import makes it: set up and read, then registered, which makes the container.
    auto pChest = make<ChestController>(m_uNext++, false);
    Json::Value definition, blueprint;
    EXPECT_TRUE(Json::Reader().parse(szDefinition, definition));
    EXPECT_TRUE(pChest->loadDefinition(definition));
    // An empty blueprint string skips readJson altogether, which leaves a chest that has only its
    // definition to go by.
    if (*szBlueprint) {
      EXPECT_TRUE(Json::Reader().parse(szBlueprint, blueprint));
      pChest->readJson(blueprint, 1, 0, {});
    }
    m_creations.addController(pChest->getId(), pChest);
    return pChest;
  }
  // Looks up by the chest's current id, so it is useful only after registration. Tests that depend
  // on the container having been made assert that the result is not null first.
  Container* containerOf(const ChestController& chest) {
    return m_containers.getContainer(chest.getContainerId());
  }

  ContainerManager2 m_containers;
  UniqueIdProvider m_ids;
  PlayerManager m_players;
  // Grows with every chest made, so several chests in one test stay apart in the creation manager.
  uint32_t m_uNext = 1;
};

TEST_F(Chests, TheContainerComesFromTheBlueprintOrTheDefinition) {
  struct Case {
    const char* szName;
    const char* szDefinition;
    const char* szBlueprint;
    uint16_t uSlots;
    uint16_t uStackSize;
    uint16_t uFirstQuantity;
  };
  // Two entries for three slots: the first asks for 50 of an item where a stack holds 20, the
  // second is a nil uuid with quantity 0, which has to be accepted as an empty slot and not
  // refused as a bad item.
  const std::string sItems =
      std::string(R"({"slots": 3, "stackSize": 20, "container": [{"uuid": ")") + kItem +
      R"(", "quantity": 50}, {"uuid": "00000000-0000-0000-0000-000000000000", "quantity": 0}]})";
  // The last three columns are the slots, the stack size and the quantity in slot 0. Out-of-range
  // numbers are clamped, not refused: 1e12 slots, more than 32 bits can hold, become 1024, and a
  // stack size of -4 becomes 1.
  const Case cases[] = {
      {"defaults", "{}", "", 10, 65535, 0},
      {"the definition's slots", R"({"slots": 20})", "", 20, 65535, 0},
      {"the blueprint's slots win", R"({"slots": 20})", R"({"slots": 5})", 5, 65535, 0},
      {"items, held to the stack size", "{}", sItems.c_str(), 3, 20, 20},
      {"a huge container is bounded", "{}", R"({"slots": 1e12, "stackSize": -4})", 1024, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pChest = chest(c.szDefinition, c.szBlueprint);
    Container* pContainer = containerOf(*pChest);
    ASSERT_NE(pContainer, nullptr);
    EXPECT_EQ(pContainer->getSize(), c.uSlots);
    EXPECT_EQ(pContainer->getStackSize(), c.uStackSize);
    EXPECT_EQ(pContainer->getSlot(0).uQuantity, c.uFirstQuantity);
    EXPECT_EQ(pChest->canCarry(), c.uFirstQuantity > 0);
    // The JSON kept for registration is dropped once the container exists.
    EXPECT_TRUE(pChest->m_jsonPendingContainer.isNull());
    const int32_t iId = pChest->getContainerId();
    // A later tick must find nothing left to make. A second container would show up here as a
    // changed id.
    pChest->updateTick(2);
    EXPECT_EQ(pChest->getContainerId(), iId) << "made once";
  }
}

// Bad items in a blueprint refuse the chest with one logged error; no container is made and the
// host's thread goes on.
TEST_F(Chests, BadItemsRefuseTheChest) {
  LogCapture log;
  // All six are valid JSON, so the parse in chest() succeeds and the refusal comes from the
  // values: a malformed uuid, a missing one, a quantity that is text, two items for one slot,
  // slots that are text, and a container that is not an array.
  const char* const cases[] = {
      R"({"container": [{"uuid": "not a uuid", "quantity": 1}]})",
      R"({"container": [{"quantity": 1}]})",
      R"({"container": [{"uuid": "a0a0a0a0-1111-4222-8333-444455556666", "quantity": "many"}]})",
      R"({"slots": 1, "container": [{"uuid": "a0a0a0a0-1111-4222-8333-444455556666"}, {"uuid": "a0a0a0a0-1111-4222-8333-444455556666"}]})",
      R"({"slots": "ten"})",
      R"({"container": 5})",
  };
  for (const char* szBlueprint : cases) {
    SCOPED_TRACE(szBlueprint);
    log.clear();
    std::shared_ptr<ChestController> pChest;
    EXPECT_NO_THROW(pChest = chest("{}", szBlueprint));
    // An id of zero or below means that the chest has no container.
    EXPECT_LE(pChest->getContainerId(), 0);
    EXPECT_EQ(log.errors().size(), 1u);
    // The refusal must also settle the matter: a tick that tried the same items again would log a
    // second error.
    pChest->updateTick(2);
    EXPECT_EQ(log.errors().size(), 1u) << "refused once";
  }
}

TEST_F(Chests, TheWindowOpensOverThePlayersInventoryAndTheLidFollows) {
  auto pChest = chest("{}", "");
  // The player is found by matching this global against m_uUserId, so interaction fails until a
  // player with user id 5 exists. It is shared by the whole test program, hence the reset at the
  // end.
  g_localUserId = 5;
  EXPECT_FALSE(pChest->onInteract(nullptr)) << "no player";
  auto pPlayer = m_players.addPlayer(1);
  pPlayer->m_uUserId = 5;
  pPlayer->m_iInventoryContainerId = -1;
  EXPECT_FALSE(pChest->onInteract(nullptr)) << "a game without inventories";
  // No container 77 is created: the window is only handed the id for its lower grid, while the
  // chest's own id goes to the upper one.
  pPlayer->m_iInventoryContainerId = 77;
  ASSERT_TRUE(pChest->onInteract(nullptr));
  EXPECT_EQ(m_gui.vecOpened.back().first, "InteractableContainerGui");
  EXPECT_EQ(m_gui.mapWidgets["UpperGrid.data"].asInt(), pChest->getContainerId());
  EXPECT_EQ(m_gui.mapWidgets["LowerGrid.data"].asInt(), 77);
  // The lid moves by ten times the frame time and stops at 0 and 1. Opening goes 0.05 * 10 = 0.5,
  // then 0.5 + 1.0 held to 1; closing goes 1 - 0.5 = 0.5, then 0.5 - 1.0 held to 0.
  const struct {
    float fDt;
    bool bClose;
    float fLid;
  } frames[] = {{0.05f, false, 0.5f}, {0.1f, false, 1.0f}, {0.05f, true, 0.5f}, {0.1f, false, 0.0f}};
  for (const auto& frame : frames) {
    // Released before the visuals run, so the lid already starts down in this same frame.
    if (frame.bClose) pChest->releaseInteraction();
    pChest->updateVisuals(frame.fDt);
    pChest->frameUpdate(1);
    EXPECT_FLOAT_EQ(pChest->getPoseWeight(0), frame.fLid);
  }
  g_localUserId = 0;
}

TEST_F(Chests, BlueprintRoundTrip) {
  const std::string sBlueprint = std::string(R"({"slots": 2, "stackSize": 9, "container": [{"uuid": ")") +
                                 kItem + R"(", "quantity": 4}]})";
  auto pChest = chest("{}", sBlueprint.c_str());
  Json::Value written;
  pChest->writeJson(written);
  EXPECT_EQ(written["slots"].asUInt(), 2u);
  EXPECT_EQ(written["stackSize"].asUInt(), 9u);
  // The copy gets no definition, so its two slots and their contents can come only from the
  // written JSON.
  auto pCopy = make<ChestController>(m_uNext++, false);
  pCopy->readJson(written, 1, 0, {});
  m_creations.addController(pCopy->getId(), pCopy);
  Container* pContainer = containerOf(*pCopy);
  ASSERT_NE(pContainer, nullptr);
  EXPECT_EQ(pContainer->getSlot(0).uuid, Uuid::fromString(kItem));
  EXPECT_EQ(pContainer->getSlot(0).uQuantity, 4);
  EXPECT_TRUE(pContainer->getSlot(1).isEmpty());
}

// The items are collected into another container (what fits there); the chest keeps its own.
TEST_F(Chests, ItemsMoveIntoAnotherContainerAndTheContainerGoesWithTheChest) {
  // 30 and 5 of the same item with an empty slot between them, 35 in all, so collecting has to go
  // on past a gap.
  const std::string sItems =
      std::string(R"({"slots": 3, "container": [{"uuid": ")") + kItem +
      R"(", "quantity": 30}, {"uuid": "00000000-0000-0000-0000-000000000000"}, {"uuid": ")" + kItem +
      R"(", "quantity": 5}]})";
  // Two slots of 100 take all 35. One slot of 20 takes 20, and the remaining 15 are left out
  // without failing the call.
  struct Case {
    const char* szName;
    uint16_t uTargetSlots;
    uint16_t uTargetStack;
    uint32_t uMoved;
  } cases[] = {{"everything fits", 2, 100, 35}, {"a small target takes what fits", 1, 20, 20}};
  int32_t iTarget = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pChest = chest("{}", sItems.c_str());
    m_containers.createContainer(iTarget, c.uTargetSlots, c.uTargetStack);
    EXPECT_EQ(pChest->moveContainerItemsTo(iTarget), c.uMoved);
    EXPECT_EQ(m_containers.getContainer(iTarget)->count(Uuid::fromString(kItem)), c.uMoved);
    EXPECT_EQ(containerOf(*pChest)->count(Uuid::fromString(kItem)), 35) << "the chest keeps its items";
    ++iTarget;
  }
  // Inside a transaction the slots are read as it has them so far.
  auto pChest = chest("{}", sItems.c_str());
  m_containers.createContainer(iTarget, 4, 100);
  {
    ContainerTransactionScope transaction(m_containers);
    // The spend is not committed yet, so the stored slots still hold 35 while the transaction sees
    // 35 - 10 = 25. Collecting from the stored slots would create ten items out of nothing.
    m_containers.spend(pChest->getContainerId(), Uuid::fromString(kItem), 10, true);
    EXPECT_EQ(pChest->moveContainerItemsTo(iTarget), 25u);
    EXPECT_TRUE(transaction.commit());
  }
  EXPECT_EQ(m_containers.getContainer(iTarget)->count(Uuid::fromString(kItem)), 25);

  // Taken before the chest is marked, so the container can still be looked up whatever the chest
  // does with its id.
  const int32_t iContainer = pChest->getContainerId();
  pChest->setWantsDestroy();
  EXPECT_TRUE(m_containers.getContainerObject(iContainer)->wantsDestruction());
  // Not registered, so it has no container and the call returns 0 even though the target exists.
  ChestController empty(900);
  EXPECT_EQ(empty.moveContainerItemsTo(iTarget), 0u) << "no container";
}

} // namespace

namespace {

// The in-game GUI manager's world-space text windows as the label drives them.
class LabelWindow : public GuiBase {
public:
  bool open() override {
    bOpen = true;
    return true;
  }
  bool close() override {
    bOpen = false;
    return true;
  }
  void setText(const std::string& sName, const std::string& sText) override { mapTexts[sName] = sText; }
  void setFont(const std::string& sName, const std::string& sFont) override { mapFonts[sName] = sFont; }
  void setHostChildShape(uint32_t uShapeId, const std::string& sBone) override {
    uHostShape = uShapeId;
    sHostBone = sBone;
  }
  void setMaxRenderDistance(float fDistance) override { fRenderDistance = fDistance; }
  void setFadeRange(float fRange) override { fFadeRange = fRange; }
  void setRequireLineOfSight(bool bRequire) override { bLineOfSight = bRequire; }
  // The starting values differ from what the label is expected to set, here and in the bone name
  // below, so a setter that was not called fails the test.
  bool bOpen = false, bLineOfSight = true;
  std::map<std::string, std::string> mapTexts, mapFonts;
  uint32_t uHostShape = 0;
  std::string sHostBone = "unset";
  float fRenderDistance = 0.0f, fFadeRange = 0.0f;
};

class LabelManager : public InGameGuiManagerInterface {
public:
  // The window and its handle are both kept after a close, so the test can count how many were
  // made and look at closed ones.
  InterfacePtr createNameTagGui(OnClose onClose) override {
    vecWindows.push_back(std::make_shared<LabelWindow>());
    vecInterfaces.push_back(std::make_shared<GuiInterface>(vecWindows.back(), std::move(onClose), true));
    return vecInterfaces.back();
  }
  // The manager runs each handle's queued commands after the frame.
  void update() {
    for (const InterfacePtr& pInterface : vecInterfaces)
      pInterface->update();
  }
  std::vector<std::shared_ptr<LabelWindow>> vecWindows;
  std::vector<InterfacePtr> vecInterfaces;
};

// A stack shows its quantity from two up on a world-space text on its part; back at one the label
// closes, and a stack raised again gets a new one. A stack that names no item is of its part's own
// item.
TEST_F(PartTest, ItemStackLabelAndItem) {
  LabelManager labels;
  auto pStack = make<ItemStackController>(1);
  host(*pStack)->setUpgradedUuid(Uuid::fromString("b1b1b1b1-1111-4222-8333-444455556666"));
  EXPECT_EQ(pStack->getStackedItem(), Uuid::fromString("b1b1b1b1-1111-4222-8333-444455556666"));
  // The item named by the stack itself takes precedence over the uuid of the part hosting it.
  pStack->m_uidItem = Uuid::fromString(kItem);
  EXPECT_EQ(pStack->getStackedItem(), Uuid::fromString(kItem));
  // Going from 2 to 40 reuses the open window and changes its text. Dropping to 1 closes it but
  // leaves the count at one, and 3 then makes a second window.
  const struct {
    uint16_t uQuantity;
    size_t uWindows; // made so far
    bool bOpen;
    const char* szText;
  } frames[] = {
      {1, 0, false, ""}, {2, 1, true, "2"}, {40, 1, true, "40"}, {1, 1, false, ""}, {3, 2, true, "3"}};
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.uQuantity);
    pStack->m_uQuantity = frame.uQuantity;
    pStack->updateVisuals(0.016f);
    labels.update();
    ASSERT_EQ(labels.vecWindows.size(), frame.uWindows);
    // With no window made yet, back() on the empty list would be undefined.
    if (frame.uWindows == 0) continue;
    const LabelWindow& window = *labels.vecWindows.back();
    EXPECT_EQ(window.bOpen, frame.bOpen);
    // A closed window still holds its last text, so its contents are not compared.
    if (!frame.bOpen) continue;
    EXPECT_EQ(window.mapTexts.at("Text"), frame.szText);
    EXPECT_EQ(window.mapFonts.at("Text"), "X_Hud_ItemStack");
    EXPECT_EQ(window.uHostShape, pStack->getHostShape()->getId());
    EXPECT_EQ(window.sHostBone, "");
    EXPECT_FALSE(window.bLineOfSight);
    EXPECT_FLOAT_EQ(window.fRenderDistance, 7.5f);
    EXPECT_FLOAT_EQ(window.fFadeRange, 2.5f);
  }
  EXPECT_FALSE(labels.vecWindows.front()->bOpen) << "the first label closed at one";
}

} // namespace

} // namespace chest_tests
