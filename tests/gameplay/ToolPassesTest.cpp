// The tool manager's passes over its tools: implementations made while the owner has a character
// and ended when it has none, destroyed tools taken out, every tool let go at the end of a game,
// tools of kinds no set defines dropped, and the lookups of a player's mode tool and of the listed
// kinds.
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/GameMode.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/IToolImpl.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tool_passes_test {

namespace {

// Kinds of no default inventory, so only the tools a test makes carry them: the first has a
// client tool here, the second none.
const char* const kDriven = "e0000000-0000-4000-8000-00000000000e";
const char* const kBare = "c0000000-0000-4000-8000-00000000000c";
const char* const kLift = "5cc12f03-275e-4c8e-b013-79fc0f913e1b";
const char* const kSurvivalLift = "8f190ce2-3a59-423e-8483-a7aa67bd5bc0";
const char* const kChallengeLift = "43562d7c-d1a8-4cea-98e0-ad791320729b";

Uuid uuidOf(const char* sz) { return Uuid::fromString(sz); }

// What the implementations were asked, in order.
struct ImplementationLog {
  std::vector<std::pair<int32_t, bool>> vEnded; // mark, unload only (the owner gone)
  std::vector<std::string> vActions;            // "mark text flag"
  std::vector<std::string> vPasses;             // "mark pass"
};

// Stands in for the game's client tools: a numbered mark that logs what it is asked and keeps the
// equipped flag as the client tools do ("equip" sets it, "unequip" clears it).
class MarkTool : public IToolImpl {
public:
  // The log is held by reference, so it has to outlive every call made on the mark.
  MarkTool(int32_t iMark, ImplementationLog& log) : m_iMark(iMark), m_log(log) {}
  // The tool holds its implementation, so a strong pointer back would keep both alive for good.
  void initialize(const std::shared_ptr<Tool>& pTool) override { m_pTool = pTool; }
  void onDestroy(bool bUnloadOnly) override { m_log.vEnded.emplace_back(m_iMark, bUnloadOnly); }
  void tick(float) override { m_log.vPasses.push_back(std::to_string(m_iMark) + " tick"); }
  void update(float) override { m_log.vPasses.push_back(std::to_string(m_iMark) + " update"); }
  void render() override { m_log.vPasses.push_back(std::to_string(m_iMark) + " render"); }
  // Each entry joins mark, action and flag, so mark 1 hearing "equip" with false logs "1 equip 0".
  // Names other than the two below are logged too but leave the equipped state alone.
  bool onAction(const std::string& sName, bool bFromServer) override {
    m_log.vActions.push_back(std::to_string(m_iMark) + " " + sName + (bFromServer ? " 1" : " 0"));
    if (sName == "equip") m_bEquipped = true;
    if (sName == "unequip") m_bEquipped = false;
    return true;
  }
  bool isEquipped() const override { return m_bEquipped; }
  int32_t m_iMark;
  ImplementationLog& m_log;
  std::weak_ptr<Tool> m_pTool;
  bool m_bEquipped = false;
};

// A tool manager that carries the log its implementations write to. The two references are short
// names for parts of that log and must stay declared after it, because members are initialised in
// declaration order.
class RecordingTools : public ToolManager {
public:
  ImplementationLog m_implementations;
  std::vector<std::pair<int32_t, bool>>& m_vEnded = m_implementations.vEnded;
  std::vector<std::string>& m_vActions = m_implementations.vActions;
};

// The cast is unchecked and the pointer is dereferenced, so the tool must already have an
// implementation and it must be a MarkTool. Tests therefore call this only after a tick or an
// action has made one.
int32_t markOf(const Tool& tool) {
  return static_cast<const MarkTool&>(*tool.getToolImplementation()).m_iMark;
}

// Sets up one process as the host, with characters, containers, players and tools. Of the defined
// kinds only kDriven has a factory, so a tool of another kind never gets an implementation from
// the manager. Tests drive the passes by hand, since nothing here ticks on its own.
class ToolPassesTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* sz : {kDriven, kBare, kLift, kSurvivalLift, kChallengeLift}) {
      ToolDefinition definition;
      definition.uuid = uuidOf(sz);
      definition.element["uuid"] = sz;
      m_tools.addToolDefinition(definition);
    }
    // Marks count up from 1 in the order implementations are made, so m_iMade is both the number
    // made so far and the mark of the newest one. Tests use m_iMade + 1 to foretell the next mark.
    m_tools.registerToolFactory(
        uuidOf(kDriven), [this] { return std::make_shared<MarkTool>(++m_iMade, m_tools.m_implementations); });
  }
  // The mode tool test writes the custom game kind into this global, which would otherwise carry
  // over into the next test.
  void TearDown() override { g_rigworkCustomGameSettings.reset(); }

  // A player with a character of its own, or without one.
  std::shared_ptr<Player> player(bool bWithCharacter) {
    std::shared_ptr<Player> pPlayer = m_players.createPlayer(++m_uUser);
    if (bWithCharacter) {
      auto pCharacter = std::make_shared<Character>(++m_iCharacter);
      m_characters.addCharacter(pCharacter);
      // The link runs through the player's record: the manager finds an owner's character by this
      // id, so adding the character alone would not be enough.
      pPlayer->m_iCharacterId = m_iCharacter;
    }
    return pPlayer;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  // Its existence is what makes this the host; ToolCreationTest shows createTool returning null
  // once it is gone.
  NetObjManager m_host;
  UniqueIdProvider m_ids;
  CharacterManager m_characters;
  ContainerManager2 m_containers;
  PlayerManager m_players;
  RecordingTools m_tools;
  int32_t m_iMade = 0;
  uint64_t m_uUser = 0;
  int32_t m_iCharacter = 0;
};

TEST_F(ToolPassesTest, AnImplementationLivesWhileTheOwnerHasACharacter) {
  struct Row {
    const char* szWhat;
    const char* szKind;
    // Row 0 turns into player id -1 below, which is how a tool without an owner is created.
    int iOwner; // 0 no owner, 1 with a character, 2 without one
    bool bHadImplementation;
    bool bImplementationAfter;
    bool bEndedAsOwnerGone;
  } const rows[] = {
      {"an owner with a character gets one", kDriven, 1, false, true, false},
      {"and keeps the one it has", kDriven, 1, true, true, false},
      {"an owner without a character loses it", kDriven, 2, true, false, true},
      {"a tool without an owner loses it", kDriven, 0, true, false, true},
      {"a kind without a client tool gets none", kBare, 1, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    // Tools of earlier rows stay in the manager and are ticked along with the new one, so the
    // endings are cleared to leave only this row's.
    m_tools.m_vEnded.clear();
    const int32_t iOwner = row.iOwner == 0 ? -1 : player(row.iOwner == 1)->m_iId;
    std::shared_ptr<Tool> pTool = m_tools.createTool(uuidOf(row.szKind), iOwner);
    ASSERT_NE(pTool, nullptr);
    std::shared_ptr<IToolImpl> pBefore;
    if (row.bHadImplementation) {
      // Factory marks start at 1, so -7 can only be the implementation planted here.
      pBefore = std::make_shared<MarkTool>(-7, m_tools.m_implementations);
      pTool->setToolImplementation(pBefore);
    }
    // The second tick has to change nothing: no second implementation is made, and one that was
    // ended is not ended again.
    m_tools.tick();
    m_tools.tick();
    EXPECT_EQ(pTool->getToolImplementation() != nullptr, row.bImplementationAfter);
    if (pBefore && row.bImplementationAfter) {
      EXPECT_EQ(pTool->getToolImplementation(), pBefore);
    }
    if (row.bEndedAsOwnerGone)
      EXPECT_EQ(m_tools.m_vEnded, (std::vector<std::pair<int32_t, bool>>{{-7, true}}));
    else
      EXPECT_TRUE(m_tools.m_vEnded.empty());
    EXPECT_EQ(m_tools.getToolById(int32_t(pTool->getId())), pTool) << "the tool itself stays";
  }
  // Only the first row makes one: the second already has its own, the next two have no character
  // to make it for, and the bare kind has no factory.
  EXPECT_EQ(m_iMade, 1) << "made once, on the first tick that found the character";
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

TEST_F(ToolPassesTest, ADestroyedToolEndsItsImplementationAndLeavesTheManager) {
  std::shared_ptr<Tool> pTool = m_tools.createTool(uuidOf(kDriven), player(true)->m_iId);
  std::shared_ptr<Tool> pKept = m_tools.createTool(uuidOf(kDriven), player(true)->m_iId);
  m_tools.tick();
  ASSERT_NE(pTool->getToolImplementation(), nullptr);
  // Mark and id are taken now because the tick below removes the implementation and takes the tool
  // out of the manager.
  const int32_t iMark = markOf(*pTool);
  const int32_t iId = int32_t(pTool->getId());

  m_log.clear();
  pTool->setWantsDestroy();
  m_tools.tick();
  // The flag is false because the tool itself is going; an owner without a character gives true,
  // as the previous test shows.
  EXPECT_EQ(m_tools.m_vEnded, (std::vector<std::pair<int32_t, bool>>{{iMark, false}}));
  EXPECT_EQ(pTool->getToolImplementation(), nullptr);
  EXPECT_EQ(m_log.count("Destroyed Tool " + std::to_string(iId) + " of type {" + kDriven + "}"), 1u)
      << m_log.all();
  EXPECT_EQ(m_tools.getToolById(iId), nullptr);
  EXPECT_EQ(m_tools.getToolById(int32_t(pKept->getId())), pKept);

  // A tool the manager does not hold under its id is reported, and the one it holds stays.
  auto pStray = std::make_shared<Tool>(pKept->getId(), uuidOf(kDriven));
  // The stray shares the id of pKept but is a different object, so a removal by id alone would
  // take out the wrong tool.
  m_tools.destroyTool(pStray);
  EXPECT_TRUE(m_log.asserted("count"));
  EXPECT_EQ(m_tools.getToolById(int32_t(pKept->getId())), pKept);
}

TEST_F(ToolPassesTest, ClearingEndsEveryImplementationAsIfItsOwnerLeft) {
  std::vector<std::shared_ptr<Tool>> vTools;
  for (int i = 0; i < 3; ++i)
    vTools.push_back(m_tools.createTool(uuidOf(i == 2 ? kBare : kDriven), player(true)->m_iId));
  m_tools.tick();
  m_tools.releaseTools();
  // Sorting keeps the check independent of the order in which the manager walks its tools.
  std::sort(m_tools.m_vEnded.begin(), m_tools.m_vEnded.end());
  // The first two tools are driven and got marks 1 and 2. Both end with true, the same flag as for
  // an owner without a character, although every owner here still has one.
  EXPECT_EQ(m_tools.m_vEnded, (std::vector<std::pair<int32_t, bool>>{{1, true}, {2, true}}))
      << "the two driven tools' implementations; the bare one has none";
  for (const std::shared_ptr<Tool>& pTool : vTools) {
    EXPECT_EQ(pTool->getToolImplementation(), nullptr);
    EXPECT_EQ(m_tools.getToolById(int32_t(pTool->getId())), nullptr);
  }
}

TEST_F(ToolPassesTest, ToolsOfKindsNoSetDefinesAreDropped) {
  const std::shared_ptr<Tool> pDefined = m_tools.createTool(uuidOf(kDriven), 1);
  // As a save's or another host's tool arrives: registered whatever its kind.
  auto pOrphan = std::make_shared<Tool>(900u, uuidOf("d0000000-0000-4000-8000-00000000000d"));
  // addTool accepts a kind without a definition, unlike createTool, so such tools have to be
  // dropped in a step of their own.
  ASSERT_TRUE(m_tools.addTool(pOrphan));
  // The return value is the number of tools dropped, so a second call, with only the defined tool
  // left, gives 0.
  EXPECT_EQ(m_tools.dropUndefinedTools(), 1u);
  EXPECT_EQ(m_tools.getToolById(900), nullptr);
  EXPECT_EQ(m_tools.getToolById(int32_t(pDefined->getId())), pDefined);
  EXPECT_EQ(m_tools.dropUndefinedTools(), 0u);
}

TEST_F(ToolPassesTest, TheModeToolFollowsTheGameModeAndFallsBackToTheCreativeOne) {
  struct Row {
    const char* szWhat;
    uint32_t uMode;
    // Counts only when the mode is Custom: in these rows 3 selects the survival tool, 2 the
    // challenge tool and 1 the creative one.
    uint32_t uCustomKind;
    std::vector<const char*> owned;
    const char* szExpected; // null: none
  } const rows[] = {
      {"creative", EGameMode::FlatTerrain, 0, {kLift, kSurvivalLift, kChallengeLift}, kLift},
      {"survival", EGameMode::Survival, 0, {kLift, kSurvivalLift}, kSurvivalLift},
      {"survival without its own", EGameMode::Survival, 0, {kLift}, kLift},
      {"a survival custom game", EGameMode::Custom, 3, {kLift, kSurvivalLift}, kSurvivalLift},
      {"challenge", EGameMode::Challenge, 0, {kLift, kChallengeLift}, kChallengeLift},
      {"a challenge custom game", EGameMode::Custom, 2, {kLift, kChallengeLift}, kChallengeLift},
      {"a creative custom game", EGameMode::Custom, 1, {kSurvivalLift, kLift}, kLift},
      {"none owned", EGameMode::Survival, 0, {kDriven}, nullptr},
  };
  int32_t iPlayer = 50;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    // The choice has two inputs, the custom kind in the global settings and the mode in the
    // manager, so both are set before the lookup.
    g_rigworkCustomGameSettings.m_eBaseGameContent = row.uCustomKind;
    m_tools.setGameMode(row.uMode);
    // Tools of earlier rows remain in the manager, so each row takes a fresh player id that owns
    // none of them.
    ++iPlayer;
    for (const char* sz : row.owned)
      m_tools.createTool(uuidOf(sz), iPlayer);
    // In the third row player 53 owns just the creative lift while 1053 owns a survival lift; the
    // lookup must fall back to the creative one and not borrow the other player's.
    m_tools.createTool(uuidOf(kSurvivalLift), iPlayer + 1000); // another player's
    const std::shared_ptr<Tool> pTool = m_tools.getModeTool(iPlayer);
    if (!row.szExpected) {
      EXPECT_EQ(pTool, nullptr);
      continue;
    }
    ASSERT_NE(pTool, nullptr);
    EXPECT_EQ(pTool->getToolUuid(), uuidOf(row.szExpected));
    EXPECT_EQ(pTool->getPlayerId(), iPlayer);
  }
}

// The smallest possible data object, a single byte. Read and write must handle the same bits in
// the same order, or whatever follows in a record would be read from the wrong place.
class ByteData : public IToolNetworkData {
public:
  void write(BitStream& stream) const override { stream.Write(m_u); }
  void read(BitStream& stream) override { stream.Read(m_u); }
  uint8_t m_u = 0x5A;
};

TEST_F(ToolPassesTest, DataChangedHereIsQueuedOnceAndUploadedOnce) {
  const std::shared_ptr<Tool> pTool = m_tools.createTool(uuidOf(kBare), 1);
  // Attaching data does not mark it as changed, so the first tick queues nothing.
  pTool->setNetworkData(std::make_unique<ByteData>());
  m_tools.tick();
  EXPECT_FALSE(m_tools.hasQueuedToolData()) << "nothing changed yet";

  // Only the dirty mark makes the tick pick the data up; assigning to m_u directly, as the next
  // test does, does not set it.
  pTool->getNetworkData()->setDirty();
  m_tools.tick();
  m_tools.tick();
  BitStream stream;
  ASSERT_TRUE(m_tools.writeNextToolData(stream));
  // 32 bits of tool id and 8 bits of data make 40.
  EXPECT_EQ(stream.GetNumberOfBitsUsed(), 40u) << "the tool id and its one byte";
  EXPECT_FALSE(m_tools.hasQueuedToolData()) << "two ticks before the upload queue it once";
  EXPECT_FALSE(pTool->getNetworkData()->isDirty());
  m_tools.tick();
  EXPECT_FALSE(m_tools.hasQueuedToolData()) << "uploaded data is not sent again";
}

// A kind's data object comes with every tool of the kind, made on the host or read from a record,
// so the data the host writes behind the owner is read back on the other side.
TEST_F(ToolPassesTest, EveryToolOfAKindWithDataCarriesItsDataObject) {
  // The factory is registered before any tool is made, and it serves both paths: createTool on the
  // host and the reading of a record below.
  m_tools.registerToolDataFactory(uuidOf(kDriven), [] { return std::make_unique<ByteData>(); });
  struct Row {
    const char* szKind;
    bool bData;
  } const rows[] = {{kDriven, true}, {kBare, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szKind);
    const std::shared_ptr<Tool> pTool = m_tools.createTool(uuidOf(row.szKind), 4);
    ASSERT_NE(pTool, nullptr);
    ASSERT_EQ(pTool->getNetworkData() != nullptr, row.bData);
    // Differs from the 0x5A a new object starts with, so a reader that makes the object but skips
    // its data would be noticed.
    if (row.bData) static_cast<ByteData*>(pTool->getNetworkData())->m_u = 0xC3;

    BitStream record;
    // Database data comes first and state second, and the reader below has to keep that order
    // because the stream holds nothing that separates the two parts.
    pTool->writeDatabaseData(record, false);
    pTool->writeState(record, false);
    // Starts with the nil kind and no data object, so the kind checked below can only come from
    // the record, and the data object from the factory of that kind.
    Tool read(pTool->getId(), UidNil);
    ASSERT_TRUE(read.readDatabaseData(record, false));
    read.readState(record, false);
    EXPECT_EQ(read.getToolUuid(), uuidOf(row.szKind));
    EXPECT_EQ(read.getPlayerId(), 4);
    ASSERT_EQ(read.getNetworkData() != nullptr, row.bData);
    if (row.bData) {
      EXPECT_EQ(static_cast<ByteData*>(read.getNetworkData())->m_u, 0xC3);
    }
    // Leftover bits would mean that writer and reader disagree about the layout even though the
    // values checked above came out right.
    EXPECT_EQ(record.GetNumberOfUnreadBits(), 0u) << "the whole record read";
  }
}

TEST_F(ToolPassesTest, ActionsReachTheImplementationOfALiveToolMadeOnDemand) {
  // None of these tools has an owner and the test never ticks, because a tick would end the
  // implementation that the first action makes.
  const std::shared_ptr<Tool> pDriven = m_tools.createTool(uuidOf(kDriven), -1);
  const std::shared_ptr<Tool> pBare = m_tools.createTool(uuidOf(kBare), -1);
  const std::shared_ptr<Tool> pGone = m_tools.createTool(uuidOf(kDriven), -1);
  pGone->setWantsDestroy();
  struct Row {
    const std::shared_ptr<Tool>& pTool;
    const char* szText;
    bool bFlag;
  } const rows[] = {{pDriven, "equip", false},
                    {pDriven, "unequip", true},
                    {pBare, "equip", false},
                    {pGone, "equip", false}};
  for (const Row& row : rows)
    m_tools.sendToolAction(int32_t(row.pTool->getId()), row.szText, row.bFlag);
  // An id no tool has must be ignored without making anything.
  m_tools.sendToolAction(int32_t(pDriven->getId()) + 100, "equip", false);
  // Both entries carry mark 1, so the second action used the implementation made by the first. The
  // flag arrives as it was sent: 0 for the equip, 1 for the unequip.
  EXPECT_EQ(m_tools.m_vActions, (std::vector<std::string>{"1 equip 0", "1 unequip 1"}))
      << "one implementation made on the first action; the bare kind, a destroyed tool and an unknown id "
         "get none";
  EXPECT_EQ(m_iMade, 1);
  EXPECT_EQ(pGone->getToolImplementation(), nullptr);
}

// An implementation made for an action lives on, equipped by what it heard, when its owner has a
// character by the next tick (also one the player's record names only after the action); else
// that tick ends it like any other whose owner has none, once, and leaves nothing behind.
TEST_F(ToolPassesTest, AnImplementationMadeForAnActionLivesOnlyWhileItsOwnerHasACharacter) {
  // The first two rows keep marks 1 and 2, while the third ends mark 3 with the owner-gone flag.
  struct Row {
    const char* szWhat;
    bool bCharacterBefore, bCharacterAfter;
    bool bKept;
  } const rows[] = {
      {"an owner with a character", true, true, true},
      {"an owner whose character comes before the tick", false, true, true},
      {"an owner without a character", false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    m_tools.m_vEnded.clear();
    m_tools.m_vActions.clear();
    const std::shared_ptr<Player> pOwner = player(row.bCharacterBefore);
    const std::shared_ptr<Tool> pTool = m_tools.createTool(uuidOf(kDriven), pOwner->m_iId);
    // The action is about to make the next implementation, so its mark is known in advance. Ticks
    // must not make another, or the count at the end of the row would exceed it.
    const int32_t iMark = m_iMade + 1;
    m_tools.sendToolAction(int32_t(pTool->getId()), "equip", false);
    EXPECT_EQ(m_tools.m_vActions, std::vector<std::string>{std::to_string(iMark) + " equip 0"});
    // Gives the owner its character between the action and the tick, in the same two steps as
    // player(): add it to the manager, then name it in the player's record.
    if (row.bCharacterAfter && !row.bCharacterBefore) {
      auto pCharacter = std::make_shared<Character>(++m_iCharacter);
      m_characters.addCharacter(pCharacter);
      pOwner->m_iCharacterId = m_iCharacter;
    }
    // The first tick decides whether the implementation stays; the second shows that an ended one
    // is neither ended again nor replaced.
    m_tools.tick();
    m_tools.tick();
    ASSERT_EQ(pTool->getToolImplementation() != nullptr, row.bKept);
    if (row.bKept) {
      EXPECT_EQ(markOf(*pTool), iMark) << "the one that heard the action";
      EXPECT_TRUE(pTool->getToolImplementation()->isEquipped());
      EXPECT_TRUE(m_tools.m_vEnded.empty());
    } else {
      EXPECT_EQ(m_tools.m_vEnded, (std::vector<std::pair<int32_t, bool>>{{iMark, true}}));
    }
    EXPECT_EQ(m_iMade, iMark) << "no other made meanwhile";
  }
}

TEST_F(ToolPassesTest, AnItemNamesAToolOnlyWhenItsUuidIsAToolKind) {
  const std::shared_ptr<Tool> pTool = m_tools.createTool(uuidOf(kBare), 1);
  const int32_t iId = int32_t(pTool->getId());
  // The uuid only decides whether the item is a tool at all; the instance value then finds the
  // tool. That is why the lift kind finds a bare tool by its id, while a block with the same value
  // finds nothing.
  struct Row {
    const char* szWhat;
    const char* szUuid;
    int32_t iInstance;
    bool bFound;
  } const rows[] = {
      {"the tool's own item", kBare, iId, true},
      {"another tool kind names the tool by its id", kLift, iId, true},
      {"a block with the same instance value", "a6c6ce30-dd47-4587-b475-085d55c6a3b4", iId, false},
      {"an id no tool has", kBare, iId + 100, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(m_tools.getTool(uuidOf(row.szUuid), row.iInstance) != nullptr, row.bFound) << row.szWhat;
  // No tick follows: the mark alone hides the tool from this lookup, although the manager has not
  // taken it out yet.
  pTool->setWantsDestroy();
  EXPECT_EQ(m_tools.getTool(uuidOf(kBare), iId), nullptr) << "on its way out";
}

TEST(ListedTools, OnlyTheFourListedKindsAreListed) {
  const std::pair<const char*, bool> rows[] = {
      {"448f7c93-699d-47b4-8e3e-296971067ef4", true},  {"c5ea0c2f-185b-48d6-b4df-45c386a575cc", true},
      {"9fde0601-c2ba-4c70-8d5c-2a7a9fdd122b", true},  {"f6250bf4-9726-406f-a29a-945c06e460e5", true},
      {"262aa73a-ca62-4d27-8c96-c3566352bd8a", false}, {"00000000-0000-0000-0000-000000000000", false},
  };
  // Being a tool is not enough to be listed: the fifth uuid is the kCarry kind of
  // ToolCreationTest, and it is expected to be absent, as is the nil uuid.
  for (const auto& [sz, bListed] : rows)
    EXPECT_EQ(ToolManagerBase::isListedTool(uuidOf(sz)), bListed) << sz;
}

// The three per-frame passes reach every implementation, each its own operation.
TEST_F(ToolPassesTest, EachFramePassRunsItsOperationOnEveryImplementation) {
  m_tools.createTool(uuidOf(kDriven), player(true)->m_iId);
  m_tools.createTool(uuidOf(kDriven), player(true)->m_iId);
  m_tools.createTool(uuidOf(kBare), player(true)->m_iId);
  // The manager's tick makes the implementations for owners with characters. It is not the
  // implementation's own tick, which the manager's update runs.
  m_tools.tick();
  std::vector<std::string>& vPasses = m_tools.m_implementations.vPasses;
  struct Row {
    const char* szPass;
    // The names do not line up across the two classes: update runs the implementation's tick,
    // updateImplementations its update, and finishImplementations its render. Swapping two of them
    // would still compile, which is why each pass is checked by what it logged.
    std::function<void()> run;
    std::vector<std::string> vExpected;
  } const rows[] = {
      {"update", [&] { m_tools.update(0.016f); }, {"1 tick", "2 tick"}},
      {"updateImplementations", [&] { m_tools.updateImplementations(0.016f); }, {"1 update", "2 update"}},
      {"finishImplementations", [&] { m_tools.finishImplementations(); }, {"1 render", "2 render"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szPass);
    // Cleared before each pass so that an operation run by the wrong pass shows up as an extra
    // entry.
    vPasses.clear();
    row.run();
    std::sort(vPasses.begin(), vPasses.end());
    EXPECT_EQ(vPasses, row.vExpected);
  }
}

// Tool events: a client asks the host to play a named event on a tool; the host publishes it
// again for every machine when the sender owns the tool, and every machine's update hands it to
// the tool's implementation as an action from the server.
TEST_F(ToolPassesTest, AToolEventFromItsOwnerReachesEveryMachinesImplementation) {
  constexpr uint64_t kHostUser = 99;
  const std::shared_ptr<Player> pOwner = player(true);
  const std::shared_ptr<Player> pOther = player(true);
  const std::shared_ptr<Tool> pTool = m_tools.createTool(uuidOf(kDriven), pOwner->m_iId);
  // The implementation has to exist before the events arrive, since its mark is part of every
  // expected entry.
  m_tools.tick();
  ASSERT_NE(pTool->getToolImplementation(), nullptr);
  const int32_t iTool = int32_t(pTool->getId());
  const int32_t iMark = markOf(*pTool);
  // The host plays an event only if the tool exists, the sender is its owner and the name has at
  // most 256 bytes; the last two rows sit on either side of that limit.
  struct Row {
    const char* szWhat;
    uint64_t uSender;
    int32_t iTool;
    std::string sEvent;
    bool bPlayed;
  } const rows[] = {
      {"the owner's event", pOwner->m_uUserId, iTool, "swing", true},
      {"another player's event for the tool", pOther->m_uUserId, iTool, "swing", false},
      {"an event for no tool", pOwner->m_uUserId, iTool + 50, "swing", false},
      {"an event of the longest name", pOwner->m_uUserId, iTool, std::string(256, 'x'), true},
      {"an event one byte too long for a name", pOwner->m_uUserId, iTool, std::string(257, 'x'), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    // Two blob managers stand for the two machines and are new for each row, so no event is left
    // over from the row before. The single tool manager plays both machines in turn; just its
    // event source and the role change.
    BlobDataManager host(13, 14, 27, 28);
    BlobDataManager client(13, 14, 27, 28);
    host.addUser(row.uSender);
    RecordingSend send;
    {
      // The block ends the client role before the host takes its turn.
      ScopedRole asClient(ScopedRole::Client, row.uSender);
      client.sendToServer(BlobDataKey(ToolManagerBase::kToolEventChannel, row.iTool), 0xFFFE,
                          row.sEvent.data(), uint32_t(row.sEvent.size()));
      client.writeClientMessages(send, kHostUser);
    }
    for (const SentMessage& message : send.take()) {
      BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
      // The leading byte is taken off first, as receiveFromClient is handed the rest of the
      // message.
      uint8_t uId = 0;
      stream.Read(uId);
      host.receiveFromClient(row.uSender, stream);
    }
    m_tools.m_vActions.clear();
    m_log.clear();
    // Update takes its events from this source: here it plays the host, which checks the event,
    // runs it on its own implementation and publishes it again.
    m_tools.setToolEventSource(&host);
    m_tools.update(0.016f);
    // The trailing 1 is the from-server flag, so the implementation can tell an event from an
    // action sent on this machine.
    const std::vector<std::string> vPlayed{std::to_string(iMark) + " " + row.sEvent + " 1"};
    EXPECT_EQ(m_tools.m_vActions, row.bPlayed ? vPlayed : std::vector<std::string>{});
    EXPECT_EQ(m_log.count("Tool event refused"), row.bPlayed ? 0u : 1u) << m_log.all();

    // What the host published reaches the sender's machine, whose update plays it too.
    host.sendToUser(row.uSender, send, 9);
    // The tick is closed only after its data has been sent to the user.
    host.endTick();
    // This role lasts to the end of the row, so the update below runs as the client and plays what
    // it received.
    ScopedRole asClient(ScopedRole::Client, row.uSender);
    for (const SentMessage& message : send.take()) {
      BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
      uint8_t uId = 0;
      // Messages from the host carry a tick number behind the leading byte, and both are taken off
      // before the client reads the rest.
      uint32_t uTick = 0;
      stream.Read(uId);
      stream.Read(uTick);
      client.receiveFromServer(stream);
    }
    m_tools.m_vActions.clear();
    m_tools.setToolEventSource(&client);
    m_tools.update(0.016f);
    EXPECT_EQ(m_tools.m_vActions, row.bPlayed ? vPlayed : std::vector<std::string>{});
    // Both blob managers are destroyed at the end of the row, so the tool manager must not keep
    // pointing at one.
    m_tools.setToolEventSource(nullptr);
  }
}

// A character's held item moves between its tools: the old one is unequipped, the new one equipped,
// the character's first equip silently; an item the character may not use waits.
TEST_F(ToolPassesTest, AHeldItemChangeUnequipsTheOldToolAndEquipsTheNew) {
  const std::shared_ptr<Player> pPlayer = player(true);
  std::shared_ptr<Character> pCharacter = m_characters.getCharacter(pPlayer->m_iCharacterId);
  ASSERT_NE(pCharacter, nullptr);
  const std::shared_ptr<Tool> pA = m_tools.createTool(uuidOf(kDriven), pPlayer->m_iId);
  const std::shared_ptr<Tool> pB = m_tools.createTool(uuidOf(kDriven), pPlayer->m_iId);
  m_tools.tick();
  const std::string a = std::to_string(markOf(*pA)), b = std::to_string(markOf(*pB));
  struct Item {
    const Tool* pTool; // null: a block, no tool
  };
  // Sets both ends of a change by hand, as uuid plus instance value. A null tool stands for a
  // block, whose value of -1 names no tool.
  auto hold = [&](Character& c, const Tool* pPrevious, const Tool* pCurrent) {
    const Uuid block = Uuid::fromString("a0000000-0000-4000-8000-0000000000aa");
    c.m_uidPreviousHeldItem = pPrevious ? pPrevious->getToolUuid() : block;
    c.m_iPreviousHeldItemValue = pPrevious ? int32_t(pPrevious->getId()) : -1;
    c.m_uidHeldItem = pCurrent ? pCurrent->getToolUuid() : block;
    c.m_iHeldItemValue = pCurrent ? int32_t(pCurrent->getId()) : -1;
  };
  // The rows build on one another, because each mark remembers whether it is equipped. The last
  // row equips tool A again only since the second row unequipped it, while the third finds B still
  // equipped and logs nothing.
  struct Row {
    const char* szWhat;
    const Tool* pPrevious;
    const Tool* pCurrent;
    // An equip carries 0 the first time for a character and 1 later. An unequip carries 0 when
    // another tool follows and 1 when a block does.
    std::vector<std::string> vActions;
    bool bFirstAfter;
  } const rows[] = {
      {"the first tool taken is equipped silently", nullptr, pA.get(), {a + " equip 0"}, false},
      {"taking another unequips the old at once, then equips the new",
       pA.get(),
       pB.get(),
       {a + " unequip 0", b + " equip 1"},
       false},
      {"the same tool, equipped, changes nothing", pB.get(), pB.get(), {}, false},
      {"a block in hand unequips the tool", pB.get(), nullptr, {b + " unequip 1"}, false},
      {"the same tool, not equipped, is equipped", pA.get(), pA.get(), {a + " equip 1"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    m_tools.m_vActions.clear();
    hold(*pCharacter, row.pPrevious, row.pCurrent);
    // True means the change has been dealt with, even when it led to no action; false means it has
    // to be tried again.
    EXPECT_TRUE(m_tools.onHeldItemChanged(*pCharacter, 0));
    EXPECT_EQ(m_tools.m_vActions, row.vActions);
    EXPECT_EQ(pCharacter->m_bFirstEquip, row.bFirstAfter);
  }

  // A character this machine does not know may not use the item: the change waits.
  Character stranger(900);
  hold(stranger, nullptr, pA.get());
  m_tools.m_vActions.clear();
  EXPECT_FALSE(m_tools.onHeldItemChanged(stranger, 0));
  m_tools.onCharacterEquip(stranger, 0);
  EXPECT_TRUE(m_tools.m_vActions.empty());
  // The flag must survive the refused attempts, otherwise the equip that finally succeeds would no
  // longer count as the first.
  EXPECT_TRUE(stranger.m_bFirstEquip);
}

// A character's graphics are built holding a tool, and the character goes while holding it.
TEST_F(ToolPassesTest, ACharacterThatComesOrGoesWithAToolEquipsOrUnequipsItSilently) {
  const std::shared_ptr<Player> pPlayer = player(true);
  std::shared_ptr<Character> pCharacter = m_characters.getCharacter(pPlayer->m_iCharacterId);
  const std::shared_ptr<Tool> pTool = m_tools.createTool(uuidOf(kDriven), pPlayer->m_iId);
  const std::shared_ptr<Tool> pBare = m_tools.createTool(uuidOf(kBare), pPlayer->m_iId);
  // No tick runs in this test, so neither tool has an implementation yet and the first one made
  // gets this mark.
  const std::string t = std::to_string(m_iMade + 1);
  struct Row {
    const char* szWhat;
    const Tool* pHeld;
    bool bEquip; // else the character goes
    std::vector<std::string> vActions;
  } const rows[] = {
      {"going before the tool has an implementation", pTool.get(), false, {}},
      {"built holding the tool: made and equipped", pTool.get(), true, {t + " equip 0"}},
      {"going holding it", pTool.get(), false, {t + " unequip 0"}},
      {"a tool of a kind without a client tool", pBare.get(), true, {}},
      {"holding no tool", nullptr, true, {}},
  };
  // The order matters: the first row shows that going makes no implementation on demand, the
  // second makes it, and the third finds that same one and unequips it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    m_tools.m_vActions.clear();
    // Holding nothing is the nil uuid with the value -1.
    pCharacter->m_uidHeldItem = row.pHeld ? row.pHeld->getToolUuid() : Uuid();
    pCharacter->m_iHeldItemValue = row.pHeld ? int32_t(row.pHeld->getId()) : -1;
    if (row.bEquip)
      m_tools.onCharacterEquip(*pCharacter, 0);
    else
      m_tools.onCharacterUnequip(*pCharacter);
    EXPECT_EQ(m_tools.m_vActions, row.vActions);
  }
  EXPECT_FALSE(pCharacter->m_bFirstEquip) << "cleared by the equip";
}

} // namespace

} // namespace tool_passes_test
