// The host makes tools: one of a defined kind for a player, refused on a client or for a kind that
// is not a tool; the tools every new player gets by game mode, auto tools included; the tools a
// new player's inventory holds in its slots; the tools a player loaded from a save lacks; and the
// tool set lists of installed contents, each with its content's number as mod index.
#include "core/GameMode.h"
#include "core/io/DirectoryManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "ugc/UgcManager.h"

#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tool_creation_test {

namespace {

const char* const kHandbook = "3384010e-bc1c-42bb-83ef-dbc78a1f9636";
const char* const kCarry = "262aa73a-ca62-4d27-8c96-c3566352bd8a";
const char* const kLift = "5cc12f03-275e-4c8e-b013-79fc0f913e1b";
const char* const kSurvivalLift = "8f190ce2-3a59-423e-8483-a7aa67bd5bc0";
const char* const kSurvivalExtra = "a6113860-f4d4-42df-b8f9-129efdbaf777";
const char* const kChallengeLift = "43562d7c-d1a8-4cea-98e0-ad791320729b";
const char* const kHammer = "ed185725-ea12-43fc-9cd7-4295d0dbf88b";
const char* const kPaint = "8c7efc37-cd7c-4262-976e-39585f8527bf";
const char* const kAutoOn = "a0000000-0000-4000-8000-00000000000a";
const char* const kAutoOff = "b0000000-0000-4000-8000-00000000000b";
const char* const kPlain = "c0000000-0000-4000-8000-00000000000c";

Uuid uuidOf(const char* sz) { return Uuid::fromString(sz); }

class ToolCreationTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* sz :
         {kHandbook, kCarry, kLift, kSurvivalLift, kSurvivalExtra, kChallengeLift, kHammer, kPaint, kPlain}) {
      ToolDefinition definition;
      definition.uuid = uuidOf(sz);
      definition.element["uuid"] = sz;
      m_tools.addToolDefinition(definition);
    }
    // Any "autoTool" member makes a tool every new player gets, whatever its value.
    for (auto [sz, bAuto] : {std::pair{kAutoOn, true}, std::pair{kAutoOff, false}}) {
      ToolDefinition definition;
      definition.uuid = uuidOf(sz);
      definition.element["uuid"] = sz;
      definition.element["autoTool"] = bAuto;
      m_tools.addToolDefinition(definition);
    }
  }
  void TearDown() override { g_rigworkCustomGameSettings.reset(); }

  // The kinds of tool the player owns.
  std::set<std::string> owned(int32_t iPlayerId) {
    std::set<std::string> set;
    for (const auto& [uuid, definition] : m_tools.getToolDefinitions())
      if (m_tools.findPlayerTool(uuid, iPlayerId)) set.insert(uuid.toString());
    return set;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  std::unique_ptr<NetObjManager> m_pHost = std::make_unique<NetObjManager>();
  UniqueIdProvider m_ids;
  ToolManager m_tools;
};

TEST_F(ToolCreationTest, OnlyTheHostMakesToolsAndOnlyOfDefinedKinds) {
  struct Row {
    const char* szWhat;
    bool bHost;
    const char* szUuid;
    const char* szError; // null: a tool is made
  } const rows[] = {
      {"a defined kind on the host", true, kHammer, nullptr},
      {"a kind nothing defines", true, "d0000000-0000-4000-8000-00000000000d",
       "ItemId is not a tool! {d0000000-0000-4000-8000-00000000000d} Player: 3"},
      {"on a client", false, kHammer, "Attempted to run ToolManagerBase::createTool on client O.o"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    m_log.clear();
    if (!row.bHost) m_pHost.reset();
    const std::shared_ptr<Tool> pTool = m_tools.createTool(uuidOf(row.szUuid), 3);
    if (row.szError) {
      EXPECT_EQ(pTool, nullptr);
      EXPECT_EQ(m_log.count(row.szError), 1u) << m_log.all();
      continue;
    }
    ASSERT_NE(pTool, nullptr);
    EXPECT_EQ(pTool->getToolUuid(), uuidOf(row.szUuid));
    EXPECT_EQ(pTool->getPlayerId(), 3);
    EXPECT_EQ(m_tools.getToolById(int32_t(pTool->getId())), pTool) << "registered under its id";
    // Tools draw their ids from their own counter.
    EXPECT_EQ(m_ids.getNextId(9), int32_t(pTool->getId()) + 1);
    EXPECT_TRUE(m_log.errors().empty()) << m_log.all();
  }
}

TEST_F(ToolCreationTest, NewPlayersGetTheToolsOfTheirGameModeAndEveryAutoTool) {
  struct Row {
    const char* szWhat;
    uint32_t uMode;
    uint32_t uCustomKind;
    std::set<std::string> expected;
  } const rows[] = {
      {"creative", EGameMode::FlatTerrain, 0, {kHandbook, kLift, kCarry}},
      {"survival", EGameMode::Survival, 0, {kHandbook, kSurvivalLift, kCarry, kSurvivalExtra}},
      {"a survival custom game", EGameMode::Custom, 3, {kHandbook, kSurvivalLift, kCarry, kSurvivalExtra}},
      {"challenge", EGameMode::Challenge, 0, {kHandbook, kChallengeLift, kCarry}},
      {"a challenge custom game", EGameMode::Custom, 2, {kHandbook, kChallengeLift, kCarry}},
      {"a custom game of its own", EGameMode::Custom, 0, {kCarry}},
      {"a creative custom game", EGameMode::Custom, 1, {kHandbook, kLift, kCarry}},
  };
  int32_t iPlayer = 10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    g_rigworkCustomGameSettings.m_eBaseGameContent = row.uCustomKind;
    m_tools.createDefaultTools(++iPlayer, row.uMode);
    std::set<std::string> expected = row.expected;
    expected.insert({kAutoOn, kAutoOff});
    EXPECT_EQ(owned(iPlayer), expected);
  }
  EXPECT_TRUE(m_tools.isAutoTool(uuidOf(kAutoOn)));
  EXPECT_FALSE(m_tools.isAutoTool(uuidOf(kAutoOff))) << "made for every player all the same";
}

struct HostedPlayers : ToolCreationTest {
  ContainerManager2 containers;
  PlayerManager players;
};

TEST_F(HostedPlayers, ANewPlayersInventoryHoldsItsOwnTools) {
  struct Row {
    uint32_t uMode;
    std::vector<std::pair<uint16_t, const char*>> tools;
  } const rows[] = {
      {EGameMode::FlatTerrain, {{0, kHandbook}, {1, kHammer}, {8, kLift}, {9, kPaint}}},
      {EGameMode::MenuCreation, {{0, kHammer}, {6, kLift}}},
  };
  uint64_t uUser = 100;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.uMode);
    players.setGameMode(row.uMode);
    const std::shared_ptr<Player> pPlayer = players.createPlayer(++uUser);
    ASSERT_NE(pPlayer, nullptr);
    const Container* pInventory = containers.getContainer(pPlayer->m_iInventoryContainerId);
    ASSERT_NE(pInventory, nullptr);
    for (const auto& [uSlot, szUuid] : row.tools) {
      const ContainerSlot& slot = pInventory->getSlot(uSlot);
      EXPECT_EQ(slot.uuid, uuidOf(szUuid)) << uSlot;
      EXPECT_EQ(slot.uQuantity, 1u) << uSlot;
      const std::shared_ptr<Tool> pTool = m_tools.getToolById(int32_t(slot.uInstance));
      ASSERT_NE(pTool, nullptr) << "the slot names the tool made for it: " << uSlot;
      EXPECT_EQ(pTool->getToolUuid(), uuidOf(szUuid));
      EXPECT_EQ(pTool->getPlayerId(), pPlayer->m_iId);
    }
    EXPECT_TRUE(owned(pPlayer->m_iId).count(kAutoOn)) << "and the player's default tools";
  }
}

// Menu creation games, one after another in the process: a user who left one gets the hotbar they
// first left with in the next, its tools made anew for the new player; a later departure does not
// replace it; a user never seen, or one who only left a game of another mode, gets the default.
TEST_F(ToolCreationTest, AMenuCreationUserGetsBackTheHotbarOfTheirFirstDeparture) {
  ContainerManager2 containers;
  const Uuid kBlock = uuidOf("c0000000-0000-4000-8000-0000000000b1");
  const Uuid kOther = uuidOf("c0000000-0000-4000-8000-0000000000b2");
  constexpr uint64_t kReturning = 9101, kNew = 9102, kFromCreative = 9103;
  auto game = [&](uint32_t uMode, const std::function<void(PlayerManager&)>& play) {
    PlayerManager players;
    players.setGameMode(uMode);
    play(players);
  };
  auto hotbar = [&](const std::shared_ptr<Player>& pPlayer) {
    return pPlayer ? containers.getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
  };
  uint32_t uFirstHammer = 0;
  game(EGameMode::FlatTerrain, [&](PlayerManager& players) {
    ASSERT_TRUE(players.createPlayer(kFromCreative));
    players.onUserLeft(kFromCreative);
  });
  game(EGameMode::MenuCreation, [&](PlayerManager& players) {
    Container* pHotbar = hotbar(players.createPlayer(kReturning));
    ASSERT_NE(pHotbar, nullptr);
    uFirstHammer = pHotbar->getSlot(0).uInstance;
    pHotbar->setSlot(2, {kBlock, 7});
    pHotbar->setSlot(29, {kOther, 65000});
    players.onUserLeft(kReturning);
  });
  game(EGameMode::MenuCreation, [&](PlayerManager& players) {
    const std::shared_ptr<Player> pPlayer = players.createPlayer(kReturning);
    Container* pHotbar = hotbar(pPlayer);
    ASSERT_NE(pHotbar, nullptr);
    EXPECT_EQ(pHotbar->getSize(), 30u);
    EXPECT_EQ(pHotbar->getStackSize(), 65535u);
    EXPECT_EQ(pHotbar->getSlot(2).uuid, kBlock);
    EXPECT_EQ(pHotbar->getSlot(2).uQuantity, 7u);
    EXPECT_EQ(pHotbar->getSlot(29).uQuantity, 65000u);
    EXPECT_EQ(pHotbar->getSlot(3).uuid, uuidOf("69e362c3-32aa-4cd1-adc0-dcfc47b92c0d")) << "kept as left";
    for (uint16_t uSlot : {uint16_t(0), uint16_t(6)}) {
      const ContainerSlot& slot = pHotbar->getSlot(uSlot);
      EXPECT_EQ(slot.uuid, uuidOf(uSlot == 0 ? kHammer : kLift));
      const std::shared_ptr<Tool> pTool = m_tools.getToolById(int32_t(slot.uInstance));
      ASSERT_NE(pTool, nullptr) << "a new tool for the slot " << uSlot;
      EXPECT_EQ(pTool->getPlayerId(), pPlayer->m_iId);
    }
    EXPECT_NE(pHotbar->getSlot(0).uInstance, uFirstHammer);
    // Leaving again with another hotbar keeps the first one remembered.
    pHotbar->setSlot(2, {kOther, 1});
    players.onUserLeft(kReturning);
  });
  game(EGameMode::MenuCreation, [&](PlayerManager& players) {
    Container* pReturning = hotbar(players.createPlayer(kReturning));
    ASSERT_NE(pReturning, nullptr);
    EXPECT_EQ(pReturning->getSlot(2).uuid, kBlock) << "the first departure's hotbar stays";
    for (uint64_t uUser : {kNew, kFromCreative}) {
      SCOPED_TRACE(uUser);
      Container* pHotbar = hotbar(players.createPlayer(uUser));
      ASSERT_NE(pHotbar, nullptr);
      EXPECT_EQ(pHotbar->getSlot(0).uuid, uuidOf(kHammer));
      EXPECT_EQ(pHotbar->getSlot(2).uuid, uuidOf("df953d9c-234f-4ac2-af5e-f0490b223e71")) << "the default";
      EXPECT_EQ(pHotbar->getSlot(6).uuid, uuidOf(kLift));
      EXPECT_TRUE(pHotbar->getSlot(7).isEmpty());
    }
  });
}

// A content's tool set list loads after the built-in roots, with the content's number among the
// game's installed contents as its mod index; a content the game does not install adds nothing.
TEST(ContentToolSets, AContentsListLoadsWithItsNumberAsModIndex) {
  LogCapture log{LogCapture::Asserts::Apart};
  TempDir dir;
  DirectoryManager directories;
  const char* const szIdA = "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a01";
  const char* const szIdB = "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a02";
  const std::filesystem::path a = dir.path() / "First" / "a", b = dir.path() / "Second" / "b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b / "Tools" / "Database" / "ToolSets");
  writeAll(a / "description.json", std::string(R"({"name": "A", "type": 3, "localId": ")") + szIdA + "\"}");
  writeAll(b / "description.json", std::string(R"({"name": "B", "type": 3, "localId": ")") + szIdB + "\"}");
  // Paths in a content's own data are written relative to its folder.
  writeAll(b / "Tools" / "Database" / "toolsets.tooldb",
           std::string(R"({"toolSetList": ["$CONTENT_)") + szIdB + R"(/Tools/Database/ToolSets/b.json"]})");
  writeAll(b / "Tools" / "Database" / "ToolSets" / "b.json",
           std::string(R"({"toolList": [{"uuid": ")") + kAutoOn + "\"}]}");
  UgcManager ugc((dir.path() / "ugccache.json").string(), "");
  ugc.registerContentFolder((dir.path() / "First").string());
  ugc.registerContentFolder((dir.path() / "Second").string());
  ASSERT_EQ(ugc.getActiveContents().size(), 2u);
  {
    // Registered but not the game's: nothing of it loads.
    ToolManager tools;
    EXPECT_TRUE(tools.loadToolSets(false, false, false));
    EXPECT_EQ(tools.findToolDefinition(uuidOf(kAutoOn)), nullptr);
  }
  ASSERT_EQ(ugc.installContents({UgcIdPair{0, uuidOf(szIdA)}, UgcIdPair{0, uuidOf(szIdB)}}), 0);

  ToolManager tools;
  EXPECT_TRUE(tools.loadToolSets(false, false, false));
  const ToolDefinition* pDefinition = tools.findToolDefinition(uuidOf(kAutoOn));
  ASSERT_NE(pDefinition, nullptr) << log.all();
  EXPECT_EQ(pDefinition->iModIndex, 2);
  EXPECT_EQ(pDefinition->contentUuid, uuidOf(szIdB));
  ugc.uninstallAll();
}

} // namespace

} // namespace tool_creation_test
