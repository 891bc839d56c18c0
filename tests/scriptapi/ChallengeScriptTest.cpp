// bv.challenge as a challenge game's host script uses it: a completed level is kept in the pack's
// progress with its best time and its save value, read back whole; wrong arguments, a client and
// unreadable save text are refused.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/GameMode.h"
#include "core/io/DirectoryManager.h"
#include "core/net/SharedCore.h"
#include "gameplay/PictureExporter.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/UniqueIdProvider.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiValues.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ugc/ProgressionManager.h"
#include "ugc/UgcManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <json/json.h>
#include <lua.hpp>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

namespace challenge_script_test {

namespace {

const Uuid kPack = Uuid::fromString("5d2b0c6e-4a1f-4e3b-9c7d-2f8e6a1b3c01");
constexpr const char* kLevel = "9a3f1e2d-7b6c-4d5e-8f90-1a2b3c4d5e02";

class ChallengeScriptTest : public ScriptManagerTest {
protected:
  void startAs(bool bHost) {
    static const LuaRegistrationFn arrValues[] = {ScriptApi::registerUuidNamespace, nullptr};
    m_pExtraRegistrations = arrValues;
    start(bHost);
    m_iRef = create(LuaScriptClassId::Game, 3);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    m_progression.setCurrentPack(kPack);
  }
  // The code inside a host (or client) callback of the game script instance; its error, if any.
  std::string run(const std::string& sCode, bool bServerCallback = true) {
    auto* pInstance = const_cast<LuaScriptInstance*>(m_pManager->findInstance(m_iRef));
    EXPECT_NE(pInstance, nullptr);
    m_pManager->beginGenericCallback(pInstance, "test", 1, bServerCallback ? 1 : 0);
    std::string sError;
    const std::string sChunk = std::string("local level = bv.uuid.new('") + kLevel + "')\n" + sCode;
    if (luaL_dostring(L, sChunk.c_str()) != 0) sError = lua_tostring(L, -1);
    lua_settop(L, 0);
    m_pManager->endCallback();
    return sError;
  }

  TempDir m_dir;
  ProgressionManager m_progression{m_dir.str()};
  int32_t m_iRef = -1;
};

TEST_F(ChallengeScriptTest, ACompletedLevelKeepsItsBestTimeAndItsSaveValue) {
  startAs(true);
  EXPECT_EQ(run("assert(bv.challenge.getCompletionTime(level) == 0)\n"
                "assert(bv.challenge.getSaveData(level) == nil)"),
            "");
  EXPECT_EQ(run("bv.challenge.levelCompleted(level, 14.0, { stars = 3, path = { 1, 2 } })"), "");
  EXPECT_EQ(run("bv.challenge.levelCompleted(level, 12.5, { stars = 2, path = { 4 } })"), "");
  EXPECT_EQ(run("bv.challenge.levelCompleted(level, 20.0)"), "") << "no save value: empty text";
  EXPECT_EQ(run("assert(bv.challenge.getCompletionTime(level) == 12.5)\n"
                "assert(bv.challenge.getSaveData(level) == nil)"),
            "");
  EXPECT_EQ(run("bv.challenge.levelCompleted(level, 30.0, { stars = 1, path = { 7, 8 } })"), "");
  EXPECT_EQ(run("local save = bv.challenge.getSaveData(level)\n"
                "assert(save.stars == 1 and save.path[2] == 8)\n"
                "assert(bv.challenge.getCompletionTime(level) == 12.5)"),
            "");
  EXPECT_TRUE(m_progression.isLevelCompleted(kPack, Uuid::fromString(kLevel)));
  EXPECT_TRUE(std::filesystem::exists(m_dir / (kPack.toString() + ".json")));
}

TEST_F(ChallengeScriptTest, BadCallsAndUnreadableSavesAreRefused) {
  startAs(true);
  const std::pair<const char*, const char*> arrCases[] = {
      {"bv.challenge.levelCompleted(level)", "argument"},
      {"bv.challenge.levelCompleted('x', 1)", "Uuid"},
      {"bv.challenge.levelCompleted(level, 0/0)", ""},
      {"bv.challenge.getCompletionTime()", "argument"},
  };
  for (const auto& [szCode, szError] : arrCases) {
    const std::string sError = run(szCode);
    EXPECT_FALSE(sError.empty()) << szCode;
    EXPECT_NE(sError.find(szError), std::string::npos) << szCode << ": " << sError;
  }
  EXPECT_FALSE(m_progression.isLevelCompleted(kPack, Uuid::fromString(kLevel)));

  // Save text that is not Base64 (a file edited by hand) reads as nil and is logged.
  Json::Value progress(Json::objectValue);
  progress[kLevel]["time"] = 3.0;
  progress[kLevel]["save"] = "not base64!";
  m_progression.saveProgress(kPack, progress);
  LogCapture log;
  EXPECT_EQ(run("assert(bv.challenge.getSaveData(level) == nil)"), "");
  EXPECT_TRUE(log.contains("could not be read"));
}

// The challenge's own files are named from its folder: "$CONTENT_DATA" becomes the key of the pack
// in play; other paths, and every path while no challenge content is in play, come back unchanged.
TEST_F(ChallengeScriptTest, ContentPathsNameTheFilesOfTheChallengeInPlay) {
  startAs(true);
  const std::filesystem::path folder = m_dir / "Challenges" / "Pack";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "description.json")
      << R"({"name": "Pack", "type": "Challenge Pack", "version": 1, "localId": ")" << kPack.toString()
      << "\"}";
  const std::string sKey = "$CONTENT_" + kPack.toString();
  const std::pair<std::string, std::string> arrCases[] = {
      {"$CONTENT_DATA/Level/pad.blueprint", sKey + "/Level/pad.blueprint"},
      {"$MOD_DATA/icon.png", sKey + "/icon.png"},
      {"$GAME_DATA/Scripts/x.lua", "$GAME_DATA/Scripts/x.lua"},
      {"$CONTENT_DATA", "$CONTENT_DATA"},
  };
  for (bool bInstalled : {false, true}) {
    std::unique_ptr<UgcManager> pContents;
    if (bInstalled) {
      pContents = std::make_unique<UgcManager>((m_dir / "ugccache.json").string(), "");
      pContents->registerContentFolder((m_dir / "Challenges").string());
      ASSERT_NE(pContents->getContentByLocalId(kPack), nullptr);
    }
    for (const auto& [sPath, sResolved] : arrCases) {
      const std::string sExpected = bInstalled || sPath.rfind("$GAME", 0) == 0 ? sResolved : sPath;
      EXPECT_EQ(run("assert(bv.challenge.resolveContentPath('" + sPath + "') == '" + sExpected + "', " +
                    "bv.challenge.resolveContentPath('" + sPath + "'))"),
                "")
          << sPath << (bInstalled ? " with the pack" : " without content");
    }
  }
  EXPECT_NE(run("bv.challenge.resolveContentPath()").find("argument"), std::string::npos);
  EXPECT_NE(run("bv.challenge.stop(1)").find("argument"), std::string::npos);
}

TEST_F(ChallengeScriptTest, AClientMayNotRecordOrRead) {
  startAs(false);
  for (const char* szCode : {"bv.challenge.levelCompleted(level, 1)", "bv.challenge.getCompletionTime(level)",
                             "bv.challenge.getSaveData(level)", "bv.challenge.stop()",
                             "bv.challenge.resolveContentPath('$CONTENT_DATA/a')"})
    EXPECT_NE(run(szCode, false).find("Sandbox violation"), std::string::npos) << szCode;
  EXPECT_FALSE(m_progression.isLevelCompleted(kPack, Uuid::fromString(kLevel)));
}

} // namespace

// A picture job is queued for the script's own world, in the folder of the challenge in play, each
// picture with the detail its size allows; too large a size is refused, and so is every call in a
// game mode that takes no pictures.
TEST_F(ChallengeScriptTest, PicturesAreQueuedForTheScriptsWorldWithTheDetailTheirSizeAllows) {
  static const LuaRegistrationFn arrValues[] = {ScriptApi::registerUuidNamespace, nullptr};
  m_pExtraRegistrations = arrValues;
  // A world script of world 7.
  m_mapTypeOverrides[LuaScriptClassId::World] = {
      LuaScriptClassId::World, FakeObjects::setup, FakeObjects::getRef,
      [](int32_t, uint16_t) { return uint16_t(7); }, LuaClassCallbacks::getTable(LuaScriptClassId::World)};
  start(true);
  m_iRef = create(LuaScriptClassId::World, 5);
  ASSERT_GT(m_iRef, 0) << m_log.all();
  m_progression.setCurrentPack(kPack);

  EXPECT_NE(run("bv.challenge.takePicture()").find("Not available this game mode"), std::string::npos);
  EXPECT_NE(run("bv.challenge.takePicturesForMenu()", false).find("Not available this game mode"),
            std::string::npos)
      << "asked before the side";

  auto pQueue = std::make_shared<PictureExportQueue>();
  PictureExporter exporter(pQueue);
  const std::string sFolder = DirectoryManager::expandContentPath("$CONTENT_DATA/", kPack);
  constexpr float kQuarter = 1.5707964f, kEighth = 0.7853982f;
  struct Case {
    const char* szCall;
    int32_t iWidth, iHeight, iScale;
    float fHeading;
  } cases[] = {
      {"bv.challenge.takePicture()", 1920, 1080, 4, 3 * kQuarter + kEighth},
      {"bv.challenge.takePicture(4097, 100)", 4097, 100, 1, 3 * kQuarter + kEighth},
      {"bv.challenge.takePicture(3000, 1000, 1)", 3000, 1000, 2, kEighth},
      {"bv.challenge.takePicture(2048, 2048, 2)", 2048, 2048, 4, kQuarter + kEighth},
      {"bv.challenge.takePicture(100, 2049, 4)", 100, 2049, 2, 3 * kQuarter + kEighth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szCall);
    ASSERT_EQ(run(c.szCall), "");
    const std::vector<PictureJob> vecJobs = pQueue->take();
    ASSERT_EQ(vecJobs.size(), 1u);
    EXPECT_EQ(vecJobs[0].uWorldId, 7);
    EXPECT_FLOAT_EQ(vecJobs[0].fHeading, c.fHeading);
    ASSERT_EQ(vecJobs[0].vecRequests.size(), 1u);
    const PictureRequest& request = vecJobs[0].vecRequests[0];
    EXPECT_EQ(request.iWidth, c.iWidth);
    EXPECT_EQ(request.iHeight, c.iHeight);
    EXPECT_EQ(request.iScale, c.iScale);
    EXPECT_EQ(request.sPath, sFolder + "challenge.png");
  }
  for (const char* szCall : {"bv.challenge.takePicture(9000, 10)", "bv.challenge.takePicture(10, 8193)",
                             "bv.challenge.takePicture(-1, 10)"}) {
    SCOPED_TRACE(szCall);
    EXPECT_NE(run(szCall).find("Picture size too large"), std::string::npos);
  }
  EXPECT_NE(run("bv.challenge.takePicture()", false), "") << "a client takes no pictures";
  EXPECT_TRUE(pQueue->take().empty());

  ASSERT_EQ(run("bv.challenge.takePicturesForMenu(3)"), "");
  const std::vector<PictureJob> vecJobs = pQueue->take();
  ASSERT_EQ(vecJobs.size(), 1u);
  EXPECT_FLOAT_EQ(vecJobs[0].fHeading, 2 * kQuarter + kEighth);
  ASSERT_EQ(vecJobs[0].vecRequests.size(), 3u);
  const std::pair<const char*, std::array<int32_t, 3>> expected[] = {
      {"icon_small.png", {115, 90, 8}}, {"icon_large.png", {330, 185, 8}}, {"preview.jpg", {1920, 1080, 2}}};
  for (size_t i = 0; i < 3; ++i) {
    const PictureRequest& request = vecJobs[0].vecRequests[i];
    EXPECT_EQ(request.sPath, sFolder + expected[i].first);
    EXPECT_EQ((std::array<int32_t, 3>{request.iWidth, request.iHeight, request.iScale}), expected[i].second);
  }
}

// Whether the challenge runs is asked in a world's script, on the host; whether the first pack is
// in play is asked on a client. Each raises on the other side and with any argument.
TEST_F(ChallengeScriptTest, TheStartedAndFirstPackQuestionsAnswerOnTheirOwnSide) {
  static const LuaRegistrationFn arrValues[] = {ScriptApi::registerUuidNamespace, nullptr};
  m_pExtraRegistrations = arrValues;
  m_mapTypeOverrides[LuaScriptClassId::World] = {
      LuaScriptClassId::World, FakeObjects::setup, FakeObjects::getRef,
      [](int32_t, uint16_t) { return uint16_t(7); }, LuaClassCallbacks::getTable(LuaScriptClassId::World)};
  start(true);
  const int32_t iGame = create(LuaScriptClassId::Game, 3);
  m_iRef = create(LuaScriptClassId::World, 5);
  ASSERT_GT(iGame, 0) << m_log.all();
  ASSERT_GT(m_iRef, 0) << m_log.all();
  m_progression.setCurrentPack(kPack);

  struct Row {
    const char* szCode;
    bool bServer;
    const char* szError; // empty: the code runs without error
  };
  const Row arrRows[] = {
      {"assert(bv.challenge.hasStarted() == false)", true, ""},
      {"bv.challenge.hasStarted(1)", true, "Expected 0 arguments (got 1)"},
      {"bv.challenge.hasStarted()", false, "Sandbox violation"},
      {"assert(bv.challenge.isMasterWrencherTrial() == false)", false, ""},
      {"bv.challenge.isMasterWrencherTrial(true)", false, "Expected 0 arguments (got 1)"},
      {"bv.challenge.isMasterWrencherTrial()", true, "Sandbox violation"},
  };
  for (const Row& row : arrRows) {
    const std::string sError = run(row.szCode, row.bServer);
    if (*row.szError == '\0')
      EXPECT_EQ(sError, "") << row.szCode;
    else
      EXPECT_NE(sError.find(row.szError), std::string::npos) << row.szCode << ": " << sError;
  }
  // With the first pack in play the client's answer turns.
  m_progression.setCurrentPack(ProgressionManager::kFirstPackId);
  EXPECT_EQ(run("assert(bv.challenge.isMasterWrencherTrial() == true)", false), "");
  // The game script has no world to ask about.
  m_iRef = iGame;
  EXPECT_NE(run("bv.challenge.hasStarted()").find("Calling world dependent functions in a no world script!"),
            std::string::npos);
}

// The host's game script starts the challenge in a world and stops it; a world script asks
// whether it runs in its own world. Only the game script on the host may start or stop it, and
// only in a world that is there.
TEST_F(ChallengeScriptTest, TheGameScriptStartsTheChallengeInAWorldThatIsThere) {
  static const LuaRegistrationFn arrValues[] = {ScriptApi::registerUuidNamespace, nullptr};
  m_pExtraRegistrations = arrValues;
  m_mapTypeOverrides[LuaScriptClassId::World] = {
      LuaScriptClassId::World, FakeObjects::setup, FakeObjects::getRef,
      [](int32_t, uint16_t) { return uint16_t(7); }, LuaClassCallbacks::getTable(LuaScriptClassId::World)};
  WorldManager worlds;
  worlds.addWorld(worlds.makeWorld(7, WorldInfo{}));
  worlds.addWorld(worlds.makeWorld(8, WorldInfo{}));
  start(true);
  const int32_t iGame = create(LuaScriptClassId::Game, 3);
  const int32_t iWorld = create(LuaScriptClassId::World, 5);
  ASSERT_GT(iGame, 0) << m_log.all();
  ASSERT_GT(iWorld, 0) << m_log.all();
  for (const auto& [szName, iId] : {std::pair{"seven", 7}, {"eight", 8}, {"gone", 99}}) {
    ScriptApi::pushIdUserdata(L, "World", iId);
    lua_setglobal(L, szName);
  }
  struct Row {
    int32_t iScript;
    const char* szCode;
    bool bServer;
    const char* szError; // empty: the code runs without error
  };
  const Row arrRows[] = {
      {iGame, "bv.challenge.start(seven)", true, ""},
      {iWorld, "assert(bv.challenge.hasStarted() == true)", true, ""},
      {iGame, "bv.challenge.start(eight)", true, ""},
      {iWorld, "assert(bv.challenge.hasStarted() == false)", true, ""},
      {iGame, "bv.challenge.start(seven) bv.challenge.stop()", true, ""},
      {iWorld, "assert(bv.challenge.hasStarted() == false)", true, ""},
      {iGame, "bv.challenge.start(seven)", true, ""},
      // Refused: nothing changes the world it runs in.
      {iGame, "bv.challenge.start(gone)", true, "World does not exist"},
      {iGame, "bv.challenge.start()", true, "Expected 1 arguments (got 0)"},
      {iGame, "bv.challenge.start(seven, eight)", true, "Expected 1 arguments (got 2)"},
      {iGame, "bv.challenge.start(5)", true, "World expected"},
      {iGame, "bv.challenge.start(eight)", false, "Sandbox violation"},
      {iWorld, "bv.challenge.start(eight)", true, "Sandbox violation: mismatching scriptTypeID."},
      {iWorld, "bv.challenge.stop()", true, "Sandbox violation: mismatching scriptTypeID."},
      {iGame, "bv.challenge.stop(1)", true, "Expected 0 arguments (got 1)"},
      {iGame, "bv.challenge.stop()", false, "Sandbox violation"},
      {iWorld, "assert(bv.challenge.hasStarted() == true)", true, ""},
  };
  for (const Row& row : arrRows) {
    m_iRef = row.iScript;
    const std::string sError = run(row.szCode, row.bServer);
    if (*row.szError == '\0')
      EXPECT_EQ(sError, "") << row.szCode;
    else
      EXPECT_NE(sError.find(row.szError), std::string::npos) << row.szCode << ": " << sError;
  }
}

// The challenge builder takes away the blueprint of a creation its level no longer holds: only a
// ".blueprint" file directly in the folder of the level being built goes, never one the level file
// still names, and only in the builder, on the host.
TEST_F(ChallengeScriptTest, TheBuilderRemovesOnlyBlueprintsItsLevelNoLongerNames) {
  startAs(true);
  WorldManager worlds;
  const std::filesystem::path folder = m_dir / "Challenges" / "Level";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "description.json")
      << R"({"name": "Level", "type": "Challenge Level", "version": 1, "localId": ")" << kPack.toString()
      << "\"}";
  std::ofstream(folder / "challengeLevel.json")
      << R"({"data": {"levelCreations": ["$CONTENT_DATA/levelCreation1.blueprint"],)"
      << R"( "startCreations": ["$CONTENT_)" << kPack.toString() << R"(/startCreation1.blueprint"]}})";
  for (const char* szFile : {"levelCreation1.blueprint", "levelCreation2.blueprint",
                             "startCreation1.blueprint", "startCreation2.blueprint", "notes.json"})
    std::ofstream(folder / szFile) << "{}";
  std::ofstream(m_dir / "Challenges" / "outside.blueprint") << "{}";
  UgcManager contents((m_dir / "ugccache.json").string(), "");
  contents.registerContentFolder((m_dir / "Challenges").string());
  ASSERT_NE(contents.getContentByLocalId(kPack), nullptr);

  const std::string sKey = "$CONTENT_" + kPack.toString();
  EXPECT_NE(run("bv.challenge.removeCreationFile('$CONTENT_DATA/levelCreation2.blueprint')")
                .find("Not available this game mode"),
            std::string::npos);
  worlds.setGameMode(6);
  struct Row {
    std::string sCall;
    const char* szResult; // what the call answers, or the start of its error
    const char* szFile;   // the file the call names, and whether it is there afterwards
    bool bThere;
  };
  const Row arrRows[] = {
      {"assert(bv.challenge.removeCreationFile('$CONTENT_DATA/levelCreation2.blueprint') == true)", "",
       "levelCreation2.blueprint", false},
      {"assert(bv.challenge.removeCreationFile('" + sKey + "/startCreation2.blueprint') == true)", "",
       "startCreation2.blueprint", false},
      {"assert(bv.challenge.removeCreationFile('$CONTENT_DATA/levelCreation2.blueprint') == false)", "",
       "levelCreation2.blueprint", false},
      // Named by the level file: kept, whichever way the path is written.
      {"assert(bv.challenge.removeCreationFile('$CONTENT_DATA/levelCreation1.blueprint') == false)", "",
       "levelCreation1.blueprint", true},
      {"assert(bv.challenge.removeCreationFile('$CONTENT_DATA/startCreation1.blueprint') == false)", "",
       "startCreation1.blueprint", true},
      {"bv.challenge.removeCreationFile('$CONTENT_DATA/notes.json')", "is no creation blueprint",
       "notes.json", true},
      {"bv.challenge.removeCreationFile('$CONTENT_DATA/../outside.blueprint')", "is no creation blueprint",
       "../outside.blueprint", true},
      {"bv.challenge.removeCreationFile('$GAME_DATA/x.blueprint')", "is no creation blueprint", "notes.json",
       true},
      {"bv.challenge.removeCreationFile()", "argument", "notes.json", true},
  };
  for (const Row& row : arrRows) {
    SCOPED_TRACE(row.sCall);
    const std::string sError = run(row.sCall);
    if (*row.szResult == '\0')
      EXPECT_EQ(sError, "");
    else
      EXPECT_NE(sError.find(row.szResult), std::string::npos) << sError;
    EXPECT_EQ(std::filesystem::exists(folder / row.szFile), row.bThere);
  }
  EXPECT_NE(run("bv.challenge.removeCreationFile('$CONTENT_DATA/notes.blueprint')", false), "")
      << "a client removes nothing";
}

// The challenge builder's world 1 gives the player the builder's character, and a test run the one
// the level plays with; every other world and game mode the default one. The character a player
// had before goes.
TEST_F(ChallengeScriptTest, TheBuildersWorldGivesTheBuildersCharacterOutsideATestRun) {
  ScopedRole host(ScopedRole::Host, 1);
  UniqueIdProvider ids;
  g_rigworkUniqueIdProvider = &ids;
  CharacterManager characters;
  PlayerManager players;
  WorldManager worlds;
  worlds.addWorld(worlds.makeWorld(1, WorldInfo{}));
  worlds.addWorld(worlds.makeWorld(2, WorldInfo{}));
  // The position is a Vec3 value, one of the common namespaces every game VM has.
  ScriptApi::installCommonNamespaces();
  startAs(true);
  const std::shared_ptr<Player> pPlayer = players.addPlayer(3);
  ASSERT_NE(pPlayer, nullptr);
  ScriptApi::pushIdUserdata(L, "Player", 3);
  lua_setglobal(L, "player");
  struct Row {
    uint32_t uGameMode;
    int32_t iWorld;
    bool bTesting;
    bool bBuilder;
  };
  const Row arrRows[] = {{EGameMode::ChallengeBuilder, 1, false, true},
                         {EGameMode::ChallengeBuilder, 1, true, false},
                         {EGameMode::ChallengeBuilder, 2, false, false},
                         {EGameMode::Challenge, 1, false, false}};
  int32_t iBefore = -1;
  for (const Row& row : arrRows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.uGameMode << ", world " << row.iWorld << ", testing "
                                    << row.bTesting);
    worlds.setGameMode(row.uGameMode);
    g_bChallengeTest = row.bTesting;
    ScriptApi::pushIdUserdata(L, "World", row.iWorld);
    lua_setglobal(L, "world");
    EXPECT_EQ(run("bv.character.createCharacter(player, world, bv.vec3.new(0, 0, 0.7))"), "");
    g_bChallengeTest = false;
    // Made while the physics tasks may walk the table, it waits until the next tick registers it.
    EXPECT_EQ(characters.getCharacter(pPlayer->m_iCharacterId, true), nullptr);
    EXPECT_NE(characters.getPendingCharacter(pPlayer->m_iCharacterId), nullptr);
    characters.addPendingCharacters([](uint16_t) { return true; });
    const std::shared_ptr<Character> pCharacter = characters.getCharacter(pPlayer->m_iCharacterId, false);
    ASSERT_NE(pCharacter, nullptr);
    EXPECT_EQ(pCharacter->isBuilder(), row.bBuilder);
    if (iBefore != -1) {
      EXPECT_EQ(characters.getCharacter(iBefore, false), nullptr) << "the old one went";
    }
    iBefore = pCharacter->getId();
  }
  // The host's server callbacks alone create characters, asked with a position value.
  const struct {
    const char* szCall;
    bool bServer;
    const char* szError;
  } arrRefusals[] = {
      {"bv.character.createCharacter()", false,
       "Sandbox violation: calling server function from client callback."},
      {"bv.character.createCharacter(player)", true, "Expected at least 3 arguments (got 1)"},
      {"bv.character.createCharacter(player, world, 0, 0, 0.7)", true, "Vec3 expected, got number"},
  };
  for (const auto& refusal : arrRefusals) {
    EXPECT_NE(run(refusal.szCall, refusal.bServer).find(refusal.szError), std::string::npos)
        << refusal.szCall;
    EXPECT_EQ(pPlayer->m_iCharacterId, iBefore) << refusal.szCall;
  }
  g_rigworkUniqueIdProvider = nullptr;
  LuaVM::setGlobalRegistrationList(nullptr);
}

} // namespace challenge_script_test
