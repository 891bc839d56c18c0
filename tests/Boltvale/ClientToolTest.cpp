// The base of the client tools, and the client's character records telling the tool manager when a
// character appears holding a tool or goes while holding one.
#include "Boltvale/ClientTool.h"
#include "Boltvale/CharacterManagerClient.h"
#include "Boltvale/ClientWorld.h"
#include "Boltvale/MyPlayer.h"
#include "character/Character.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const Uuid kKind = Uuid::fromString("e0000000-0000-4000-8000-0000000000e1");

// The rows share one tool and run in order, so a refused name must leave the flag as the row
// before set it: "Equip" is not taken and the tool stays equipped. Names match exactly, including
// case and trailing spaces, and a second "unequip" is still taken though it changes nothing.
TEST(ClientToolTest, OnlyEquipAndUnequipChangeTheBasesEquippedFlag) {
  ClientTool tool;
  struct Row {
    const char* szName;
    bool bTaken;
    bool bEquippedAfter;
  } const rows[] = {
      {"equip", true, true},    {"Equip", false, true},   {"equip ", false, true},   {"swing", false, true},
      {"unequip", true, false}, {"unequip", true, false}, {"UNEQUIP", false, false}, {"equip", true, true},
  };
  EXPECT_FALSE(tool.isEquipped()) << "a new implementation is not equipped";
  for (const Row& row : rows) {
    EXPECT_EQ(tool.onAction(row.szName, true), row.bTaken) << row.szName;
    EXPECT_EQ(tool.isEquipped(), row.bEquippedAfter) << row.szName;
  }
}

TEST(ClientToolTest, TheBaseNeverKeepsItsToolAlive) {
  ClientTool implementation;
  auto pTool = std::make_shared<Tool>(5, kKind);
  implementation.initialize(pTool);
  EXPECT_EQ(implementation.getTool(), pTool);
  // This was the last owning pointer, so a null result below shows that the implementation holds
  // no share of its own.
  pTool.reset();
  EXPECT_EQ(implementation.getTool(), nullptr);
}

// A client tool that notes the actions it is handed.
class NotingTool : public ClientTool {
public:
  explicit NotingTool(std::vector<std::string>& vActions) : m_vActions(vActions) {}
  bool onAction(const std::string& sName, bool bFromServer) override {
    // The suffix is the bFromServer flag, so "equip 0" is an equip that did not come from the
    // server. The base is still called afterwards, because it keeps the flag isEquipped reads.
    m_vActions.push_back(sName + (bFromServer ? " 1" : " 0"));
    return ClientTool::onAction(sName, bFromServer);
  }
  std::vector<std::string>& m_vActions;
};

TEST(ClientToolTest, ACharacterShownHoldingAToolEquipsItAndOneGoingUnequipsIt) {
  CharacterManagerClient characters;
  ToolManager tools;
  ToolDefinition definition;
  definition.uuid = kKind;
  tools.addToolDefinition(definition);
  std::vector<std::string> vActions;
  tools.registerToolFactory(kKind, [&] { return std::make_shared<NotingTool>(vActions); });
  auto pTool = std::make_shared<Tool>(5, kKind);
  NetObj::setSelf(pTool);
  ASSERT_TRUE(tools.addTool(pTool));

  // The held item's uuid names the kind of tool and its value carries the instance id, here 5,
  // which ties the character to pTool. Character 41 holds nothing and must add no action, neither
  // when it appears nor when it goes.
  auto pHolder = std::make_shared<Character>(40);
  pHolder->m_uidHeldItem = kKind;
  pHolder->m_iHeldItemValue = 5;
  auto pEmptyHanded = std::make_shared<Character>(41);
  characters.addCharacter(pHolder);
  characters.addCharacter(pEmptyHanded);

  characters.updateCharacterGraphics();
  EXPECT_EQ(vActions, (std::vector<std::string>{"equip 0"})) << "once, for the new record of the holder";
  ASSERT_TRUE(pTool->getToolImplementation());
  EXPECT_TRUE(pTool->getToolImplementation()->isEquipped());
  EXPECT_FALSE(pHolder->m_bFirstEquip);
  characters.updateCharacterGraphics();
  EXPECT_EQ(vActions.size(), 1u) << "a kept record equips nothing again";

  characters.removeCharacter(41);
  characters.removeCharacter(40);
  characters.updateCharacterGraphics();
  EXPECT_EQ(vActions, (std::vector<std::string>{"equip 0", "unequip 0"}));
  EXPECT_FALSE(pTool->getToolImplementation()->isEquipped());
}

// A client tool that notes the physics steps it is given.
class SteppedTool : public ClientTool {
public:
  // Keeps the lengths rather than a count, so the test can check the order of the steps as well.
  void onPhysicsStep(float fStepSeconds) override { m_vecSteps.push_back(fStepSeconds); }
  std::vector<float> m_vecSteps;
};

// The shown world's physics step reaches the tool the local character holds, while it is equipped
// and its instance is live with an id that is not negative; the player hands it over each update.
TEST(ClientToolTest, ThePhysicsStepReachesOnlyTheLocalPlayersEquippedLiveTool) {
  CharacterManagerClient characters;
  ToolManager tools;
  PlayerManager players;
  ToolDefinition definition;
  definition.uuid = kKind;
  tools.addToolDefinition(definition);
  // Keeps every implementation alive after the manager lets go of it. In the row whose instance is
  // gone, the missing steps therefore come from the lost Tool, not from a destroyed
  // implementation.
  std::vector<std::shared_ptr<SteppedTool>> vecMade;
  tools.registerToolFactory(kKind, [&] {
    vecMade.push_back(std::make_shared<SteppedTool>());
    return vecMade.back();
  });
  // Player 3 owns character 40, and MyPlayer below is made with the same id; that makes pLocal the
  // local character and pOther somebody else's.
  players.addPlayer(3)->m_iCharacterId = 40;
  auto pLocal = std::make_shared<Character>(40);
  auto pOther = std::make_shared<Character>(41);
  characters.addCharacter(pLocal);
  characters.addCharacter(pOther);
  MyPlayer player(3);
  ClientWorld client;
  struct Row {
    const char* szName;
    uint32_t uToolId;
    bool bLocalHolds, bEquipped, bDropped;
    size_t uSteps;
  };
  // Each row differs from the first in one condition, and each has its own tool id. The id
  // 0x80000005 turns into -2147483643 when read as int32_t, which is the negative case.
  for (const Row& row :
       {Row{"held and equipped", 5, true, true, false, 1}, Row{"not equipped", 6, true, false, false, 0},
        Row{"held by another character", 7, false, true, false, 0},
        Row{"a negative instance id", 0x80000005u, true, true, false, 0},
        Row{"its instance gone", 8, true, true, true, 0}}) {
    SCOPED_TRACE(row.szName);
    auto pTool = std::make_shared<Tool>(row.uToolId, kKind);
    NetObj::setSelf(pTool);
    ASSERT_TRUE(tools.addTool(pTool));
    std::shared_ptr<IToolImpl> pImplementation = tools.getToolImplementation(pTool);
    ASSERT_NE(pImplementation, nullptr);
    auto pStepped = std::dynamic_pointer_cast<SteppedTool>(pImplementation);
    ASSERT_NE(pStepped, nullptr);
    // Sets the flag on the implementation directly, since no character records are updated in this
    // test.
    pImplementation->onAction(row.bEquipped ? "equip" : "unequip", true);
    Character& holder = row.bLocalHolds ? *pLocal : *pOther;
    // The characters outlive the rows, so both hands are emptied first. Otherwise the local
    // character would still name tool 6 in the row where the other one holds tool 7.
    pLocal->m_uidHeldItem = pOther->m_uidHeldItem = Uuid();
    holder.m_uidHeldItem = kKind;
    holder.m_iHeldItemValue = int32_t(row.uToolId);
    // Has to follow the changes to hands and flag, as this update picks the tool that the later
    // physics steps go to.
    player.update(0.016f);
    // The player hands the tool over whatever its id: the step alone refuses a negative one.
    if (row.bLocalHolds && row.bEquipped) {
      EXPECT_EQ(player.getEquippedTool(), pImplementation);
    }
    if (!row.bEquipped || !row.bLocalHolds) {
      EXPECT_EQ(player.getEquippedTool(), nullptr);
    }
    // The instance is dropped only after the player took the tool over, so it is the step that has
    // to notice the loss.
    if (row.bDropped) {
      pImplementation.reset();
      tools.removeTool(int32_t(row.uToolId));
      pTool.reset();
    }
    client.onPhysicsStep(0.025f);
    client.onPhysicsStep(0.0125f);
    // uSteps is read as yes or no: 1 expects both step lengths in order, 0 expects none.
    const std::vector<float> vecExpected =
        row.uSteps > 0 ? std::vector<float>{0.025f, 0.0125f} : std::vector<float>{};
    EXPECT_EQ(pStepped->m_vecSteps, vecExpected);
    // pTool is null in the dropped row, whose tool was removed above.
    if (pTool) tools.removeTool(int32_t(row.uToolId));
  }
}

} // namespace
