// The base of the client tools, and the client's character records telling the tool manager when a
// character appears holding a tool or goes while holding one.
#include "Boltvale/ClientTool.h"
#include "Boltvale/CharacterManagerClient.h"
#include "character/Character.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const Uuid kKind = Uuid::fromString("e0000000-0000-4000-8000-0000000000e1");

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
  pTool.reset();
  EXPECT_EQ(implementation.getTool(), nullptr);
}

// A client tool that notes the actions it is handed.
class NotingTool : public ClientTool {
public:
  explicit NotingTool(std::vector<std::string>& vActions) : m_vActions(vActions) {}
  bool onAction(const std::string& sName, bool bFromServer) override {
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

} // namespace
