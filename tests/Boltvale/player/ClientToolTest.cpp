// The base of the client tools, and the client's character records telling the tool manager when a
// character appears holding a tool or goes while holding one.
#include "Boltvale/player/ClientTool.h"
#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/shell/ClientWorld.h"
#include "character/Character.h"
#include "core/GameMode.h"
#include "core/UuidConstants.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManager.h"

#include "support/LogCapture.h"
#include "support/NetworkFakes.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace client_tool_test {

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

// A client tool that notes the physics steps it is given.
class SteppedTool : public ClientTool {
public:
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
  std::vector<std::shared_ptr<SteppedTool>> vecMade;
  tools.registerToolFactory(kKind, [&] {
    vecMade.push_back(std::make_shared<SteppedTool>());
    return vecMade.back();
  });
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
    pImplementation->onAction(row.bEquipped ? "equip" : "unequip", true);
    Character& holder = row.bLocalHolds ? *pLocal : *pOther;
    pLocal->m_uidHeldItem = pOther->m_uidHeldItem = Uuid();
    holder.m_uidHeldItem = kKind;
    holder.m_iHeldItemValue = int32_t(row.uToolId);
    player.update(0.016f);
    // The player hands the tool over whatever its id: the step alone refuses a negative one.
    if (row.bLocalHolds && row.bEquipped) {
      EXPECT_EQ(player.getEquippedTool(), pImplementation);
    }
    if (!row.bEquipped || !row.bLocalHolds) {
      EXPECT_EQ(player.getEquippedTool(), nullptr);
    }
    if (row.bDropped) {
      pImplementation.reset();
      tools.removeTool(int32_t(row.uToolId));
      pTool.reset();
    }
    client.onPhysicsStep(0.025f);
    client.onPhysicsStep(0.0125f);
    const std::vector<float> vecExpected =
        row.uSteps > 0 ? std::vector<float>{0.025f, 0.0125f} : std::vector<float>{};
    EXPECT_EQ(pStepped->m_vecSteps, vecExpected);
    if (pTool) tools.removeTool(int32_t(row.uToolId));
  }
}

} // namespace

namespace {

class RefusingTool : public ClientTool {
public:
  bool canEquip() override { return m_bTakes; }
  bool m_bTakes = true;
};

// A tool forced on the local player is held in place of the hotbar's item until cleared, when it is
// the player's own and lets itself be taken; a held tool whose script slows its owner makes the
// player's input ask for the aiming speed.
TEST(ClientToolTest, AForcedToolIsHeldInPlaceOfTheHotbarsAndItsSlowDownReachesTheInput) {
  LogCapture log(LogCapture::Asserts::Apart);
  CharacterManagerClient characters;
  ToolManager tools;
  PlayerManager players;
  ToolDefinition definition;
  definition.uuid = kKind;
  tools.addToolDefinition(definition);
  tools.registerToolFactory(kKind, [] { return std::make_shared<RefusingTool>(); });
  players.addPlayer(3)->m_iCharacterId = 40;
  players.addPlayer(4)->m_iCharacterId = 41;
  auto pLocal = std::make_shared<Character>(40);
  characters.addCharacter(pLocal);
  MyPlayer player(3);
  auto make = [&](uint32_t uId, int32_t iOwner) {
    auto pTool = std::make_shared<Tool>(uId, kKind);
    NetObj::setSelf(pTool);
    {
      ScopedRole asHost(ScopedRole::Host, 1);
      pTool->setPlayerId(iOwner);
    }
    EXPECT_TRUE(tools.addTool(pTool));
    tools.getToolImplementation(pTool);
    return pTool;
  };
  const std::shared_ptr<Tool> pOwn = make(5, 3), pOthers = make(6, 4), pRefusing = make(7, 3);
  std::dynamic_pointer_cast<RefusingTool>(pRefusing->getToolImplementation())->m_bTakes = false;

  const MyPlayer::HeldItem hotbar = player.getHeldItem();
  player.forceTool(pOwn);
  EXPECT_EQ(player.getHeldItem().uuid, kKind);
  EXPECT_EQ(player.getHeldItem().uInstance, 5u);
  player.forceTool(pOthers);
  EXPECT_EQ(player.getForcedTool(), pOwn) << "another player's tool is refused";
  EXPECT_EQ(log.asserts(), std::vector<std::string>{"pTool->getPlayerId() == m_pPlayer->getId()"});
  player.forceTool(pRefusing);
  EXPECT_EQ(player.getForcedTool(), pOwn) << "a tool that may not be taken now";
  player.forceTool(nullptr);
  EXPECT_EQ(player.getForcedTool(), nullptr);
  EXPECT_EQ(player.getHeldItem().uuid, hotbar.uuid);

  // Held and slowing: the input carries the slow-down, and the look turns slower.
  pLocal->m_uidHeldItem = kKind;
  pLocal->m_iHeldItemValue = 5;
  player.updateTickInput();
  EXPECT_EQ(player.getInputRecord().uFlags & MyPlayer::kInputSlowDown, 0);
  pOwn->setMovementSlowDown(true);
  player.updateTickInput();
  EXPECT_NE(player.getInputRecord().uFlags & MyPlayer::kInputSlowDown, 0);
  EXPECT_DOUBLE_EQ(player.getLookSpeedFactor(), 0.65);
  pLocal->m_uidHeldItem = Uuid();
  player.updateTickInput();
  EXPECT_EQ(player.getInputRecord().uFlags & MyPlayer::kInputSlowDown, 0);
  tools.releaseTools();
}

// The Logbook key takes the player's own logbook tool into the hands, in a survival game and in a
// custom game on survival content only; a player without one logs it and holds what it held.
// A tool kind put onto the hotbar from the catalogue (as the inventory window drops it) is held as
// the player's own tool of that kind, by that tool's id; another player's tool of the kind is not
// taken, and without one of its own the player holds the kind's bare item.
TEST(ClientToolTest, AToolKindOnTheHotbarIsHeldAsThePlayersOwnToolOfIt) {
  LogCapture log(LogCapture::Asserts::Apart);
  CharacterManagerClient characters;
  ToolManager tools;
  PlayerManager players;
  ToolDefinition definition;
  definition.uuid = kKind;
  tools.addToolDefinition(definition);
  tools.registerToolFactory(kKind, [] { return std::make_shared<RefusingTool>(); });
  players.addPlayer(3)->m_iCharacterId = 40;
  players.addPlayer(4)->m_iCharacterId = 41;
  characters.addCharacter(std::make_shared<Character>(40));
  MyPlayer player(3);
  const auto make = [&](uint32_t uId, int32_t iOwner) {
    auto pTool = std::make_shared<Tool>(uId, kKind);
    NetObj::setSelf(pTool);
    {
      ScopedRole asHost(ScopedRole::Host, 1);
      pTool->setPlayerId(iOwner);
    }
    EXPECT_TRUE(tools.addTool(pTool));
    return pTool;
  };
  make(6, 4); // another player's
  player.getInventory().setHotbarItem(3, kKind);
  player.selectHotbarSlot(3);
  EXPECT_EQ(player.getHeldItem().uuid, kKind);
  EXPECT_EQ(player.getHeldItem().uInstance, 0xFFFFFFFFu) << "no tool of its own yet: the bare item";
  make(9, 3);
  EXPECT_EQ(player.getHeldItem().uuid, kKind);
  EXPECT_EQ(player.getHeldItem().uInstance, 9u) << "its own tool, not the other player's";
}

TEST(ClientToolTest, TheLogbookKeyTakesTheOwnLogbookToolOnlyInSurvivalGames) {
  struct Row {
    const char* szName;
    uint32_t uGameMode, uCustomKind;
    int32_t iToolOwner;
    bool bForced, bLogged;
  } const rows[] = {
      {"survival", EGameMode::Survival, 0, 3, true, false},
      {"a custom game on survival content", EGameMode::Custom, 3, 3, true, false},
      {"a custom game on creative content", EGameMode::Custom, 1, 3, false, false},
      {"creative", EGameMode::FlatTerrain, 3, 3, false, false},
      {"survival, the logbook another player's", EGameMode::Survival, 0, 4, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    LogCapture log(LogCapture::Asserts::Apart);
    CharacterManagerClient characters;
    ToolManager tools;
    PlayerManager players;
    WorldManager worlds;
    worlds.setGameMode(row.uGameMode);
    g_rigworkCustomGameSettings.m_eBaseGameContent = row.uCustomKind;
    ToolDefinition definition;
    definition.uuid = UidLogbookTool;
    tools.addToolDefinition(definition);
    tools.registerToolFactory(UidLogbookTool, [] { return std::make_shared<RefusingTool>(); });
    players.addPlayer(3)->m_iCharacterId = 40;
    players.addPlayer(4)->m_iCharacterId = 41;
    characters.addCharacter(std::make_shared<Character>(40));
    MyPlayer player(3);
    auto pTool = std::make_shared<Tool>(9, UidLogbookTool);
    NetObj::setSelf(pTool);
    {
      ScopedRole asHost(ScopedRole::Host, 1);
      pTool->setPlayerId(row.iToolOwner);
    }
    ASSERT_TRUE(tools.addTool(pTool));
    tools.getToolImplementation(pTool);

    EXPECT_TRUE(player.onActionPressed(KeyBindings::kActionLogbook)) << "the key is the player's";
    EXPECT_EQ(player.getForcedTool() == pTool, row.bForced);
    EXPECT_EQ(player.getHeldItem().uuid == UidLogbookTool, row.bForced);
    EXPECT_EQ(log.contains("Failed to find logbook tool"), row.bLogged);
    EXPECT_TRUE(log.asserts().empty());
  }
  g_rigworkCustomGameSettings.reset();
}

} // namespace

} // namespace client_tool_test
