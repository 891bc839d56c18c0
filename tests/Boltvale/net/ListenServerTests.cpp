/*
 * Runs a listen server over a loopback transport and checks its send budgets, access mode, save
 * files, area loads and shutdown. Most save tests start the server on a file in a temporary save
 * folder, queue work through its object manager or area load operations, and call forceSave, which
 * both writes changed objects and completes the queued loads. What was stored is then checked
 * through a second server on the same file, or by reading the file with SQLite. The save folder
 * and the tick count are globals, so the code that changes them also puts them back.
 */
#include <gtest/gtest.h>

#include "Boltvale/net/ListenServer.h"
#include "body/RigidBody.h"
#include "core/FrameGlobals.h"
#include "core/GameSettings.h"
#include "core/RigworkException.h"
#include "core/io/PathGlobals.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/ClientCommunication.h"
#include "network/GameInfo.h"
#include "network/LoopbackTransport.h"
#include "network/NetObj.h"
#include "network/NetObjManager.h"
#include "network/NetObjUser.h"
#include "network/SteamNetworkServer.h"
#include "savedb/DatabaseManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <sqlite3.h>

#include <filesystem>

namespace listen_server_tests {

namespace {

// A base and not a member of LoopbackListen, because bases are built in order and before members:
// network, then the transport that refers to it, then the ListenServer. Destruction runs the other
// way, so the server goes first.
struct LoopbackOfOne {
  LoopbackNetwork network;
  LoopbackTransport transport{network, 1};
};

// A listen server initialised over a loopback network of its own, which outlives it, and the
// information of a game of mode 1 for its start.
struct LoopbackListen : LoopbackOfOne, ListenServer {
  // A constructor cannot return a failure, so the result of initialize is kept in bInitialised and
  // each test asserts it before calling start.
  LoopbackListen() : bInitialised(initialize(transport)) { info.m_eGameMode = 1; }

  const bool bInitialised;
  GameInfo info;
};

TEST(ListenServerTest, BudgetsRefillPerTickAndNeverAccumulate) {
  LogCapture console{LogCapture::Asserts::Apart};
  LoopbackListen listen;
  ASSERT_TRUE(listen.bInitialised);
  ASSERT_TRUE(listen.start(":memory:", listen.info));
  EXPECT_EQ(listen.getNetworkServer()->m_passphrase.size(), 36u);
  EXPECT_EQ(listen.getNetworkServer()->m_eAccessMode, SteamNetworkServer::Access_Passphrase);
  ClientCommunication& comm = *listen.getNetworkServer()->getClientCommunication();
  comm.addClient(1);
  comm.addClient(2);
  comm.addClient(3);
  comm.findClient(2)->m_sendBudget = -3000;
  // The tick count is global and is restored by hand at the end. Only EXPECT checks stand in
  // between, as a failing ASSERT would return early and leave the changed value to later tests.
  const uint32_t uSavedTickCount = g_uTickCount;
  g_uTickCount = 2;
  listen.tick(10);
  // The refill is 2048 times the tick count, here 2 * 2048 = 4096. A debt is carried over: -3000 +
  // 4096 = 1096.
  EXPECT_EQ(comm.findClient(2)->m_sendBudget, 1096);
  EXPECT_EQ(comm.findClient(3)->m_sendBudget, 4096);
  EXPECT_EQ(comm.findClient(1)->m_sendBudget, 0); // the host's own user
  g_uTickCount = 1;
  listen.tick(11);
  // Client 3 spent nothing of its 4096, yet one tick's refill leaves it 2048 and not 6144: an
  // unspent budget is replaced, not added to.
  EXPECT_EQ(comm.findClient(3)->m_sendBudget, 2048);
  g_uTickCount = uSavedTickCount;
}

TEST(ListenServerTest, MultiplayerSettingChoosesTheAccessMode) {
  LogCapture console{LogCapture::Asserts::Apart};
  LoopbackNetwork network;
  LoopbackTransport transport(network, 1);
  ListenServer listen;
  listen.initialize(transport);
  TempDir dir;
  GameSettings settings((dir.path() / "settings.json").string());
  struct Case {
    int32_t iSetting;
    int32_t iMode;
  } cases[] = {{0, 0}, {3, 3}, {7, 2}, {-1, 2}};
  // 0 and 3 are taken as they are, while 7 and -1 lie outside the accepted settings and give mode
  // 2. As 3 comes just before 7, the fallback has to change the mode and cannot pass by leaving it
  // alone.
  for (const auto& c : cases) {
    settings.setInt("Multiplayer", c.iSetting);
    listen.applyMultiplayerSetting(&settings);
    EXPECT_EQ(listen.getNetworkServer()->m_eAccessMode, c.iMode) << c.iSetting;
  }
  listen.applyMultiplayerSetting(nullptr);
  EXPECT_EQ(listen.getNetworkServer()->m_eAccessMode, 2);
}

// A host over the loopback transport with its user save folder in a temporary directory.
class ListenServerSave : public ::testing::Test {
protected:
  void SetUp() override {
    // The old path must be read before it is overwritten. TearDown puts it back even when a test
    // stops at a failed ASSERT, and a test's own server is destroyed before that, while the folder
    // is still in force.
    m_sPreviousSavePath = g_sSavePath;
    g_sSavePath = (m_dir / "Save").string();
    std::filesystem::create_directories(g_sSavePath);
  }
  void TearDown() override { g_sSavePath = m_sPreviousSavePath; }
  std::string savePath(const std::string& sName) const { return g_sSavePath + "/" + sName; }

  LogCapture m_console{LogCapture::Asserts::Apart};
  TempDir m_dir;
  std::string m_sPreviousSavePath;
};

// A minimal persistent object with a payload of one byte. Objects of its type 4 are counted as
// rows of the Container table after a save.
class ContainerObj : public NetObj {
public:
  explicit ContainerObj(uint32_t uId) : NetObj(uId) {}
  uint8_t getType() const override { return 4; }
  bool isPersistent() const override { return true; }
  void writeDatabaseData(BitStream& bs, bool) const override { bs.Write(uint8_t(1)); }
};

TEST_F(ListenServerSave, ANewSaveTakesTheGameInformationAndAReopenedOneGivesItBack) {
  {
    // The inner scope destroys the first server before the second one opens the same file.
    LoopbackListen listen;
    ASSERT_TRUE(listen.bInitialised);
    listen.info.m_uSeed = 77;
    // Backslashes of the path become slashes.
    ASSERT_TRUE(listen.start(g_sSavePath + "\\Second.db", listen.info));
    EXPECT_EQ(listen.getAttachedSaveFile(), savePath("Second.db"));
    EXPECT_TRUE(std::filesystem::exists(savePath("Second.db")));
    EXPECT_EQ(listen.getNetworkServer()->m_passphrase.size(), 36u);
    listen.shutdown();
    EXPECT_EQ(listen.getAttachedSaveFile(), "");
  }
  LoopbackListen listen;
  ASSERT_TRUE(listen.bInitialised);
  ASSERT_TRUE(listen.start(savePath("Second.db"), listen.info));
  // This test never sets the seed of the second server's info, so 77 comes from the file: start
  // writes into the GameInfo it is given as well as into the network server's copy.
  EXPECT_EQ(listen.info.m_uSeed, 77u);
  EXPECT_EQ(listen.getNetworkServer()->m_gameInfo.m_uSeed, 77u);
  listen.shutdown();
}

TEST_F(ListenServerSave, ANewSaveWhoseGameInformationCannotBeWrittenStopsTheStart) {
  LoopbackListen listen;
  ASSERT_TRUE(listen.bInitialised);
  listen.info.m_eGameMode = GameInfo::kModeError; // no game information a save may hold
  // Here start reports the failure by returning false, unlike a save that is too new, which makes
  // it throw. Shutdown is still called after the failed start.
  EXPECT_FALSE(listen.start(savePath("Unwritten.db"), listen.info));
  EXPECT_TRUE(m_console.contains("Failed to write the game information of '"));
  listen.shutdown();
}

TEST_F(ListenServerSave, OnlyASaveInTheUserSaveFolderIsAttachedToCrashReports) {
  LoopbackListen listen;
  ASSERT_TRUE(listen.bInitialised);
  ASSERT_TRUE(listen.start((m_dir / "Elsewhere.db").string(), listen.info));
  EXPECT_EQ(listen.getAttachedSaveFile(), "");
  EXPECT_TRUE(std::filesystem::exists(m_dir / "Elsewhere.db"));
  listen.shutdown();
}

TEST(ListenServerInMemory, ChallengeModesModeEightAndTheMemoryPathStayInMemory) {
  struct Case {
    const char* szPath;
    uint32_t uMode;
    bool bInMemory;
  } cases[] = {{"a.db", 5, true},  {"a.db", 6, true},  {"a.db", 8, true}, {":memory:", 1, true},
               {"a.db", 1, false}, {"a.db", 7, false}, {"a.db", 4, false}};
  // Either condition is enough: modes 5, 6 and 8 stay in memory despite a file path, and
  // \":memory:\" does so in mode 1, which otherwise uses the file.
  for (const Case& c : cases)
    EXPECT_EQ(ListenServer::isInMemorySave(c.szPath, c.uMode), c.bInMemory) << c.szPath << " " << c.uMode;
}

TEST_F(ListenServerSave, AreaLoadsReachTheirWorldThroughForcedSaves) {
  WorldManager worlds;
  LoopbackListen listen;
  ASSERT_TRUE(listen.bInitialised);
  ASSERT_TRUE(listen.start(savePath("World.db"), listen.info));
  auto pWorld = std::make_shared<World>(3);
  worlds.setDatabaseRequests(listen.getAreaLoadOperations());
  worlds.addWorld(pWorld);

  const WorldDatabaseRequests& requests = pWorld->m_databaseRequests;
  const int32_t iCreations = requests.requestCellCreations(3, 1, -2);
  // Only this request is recorded with the world, with the features 0x4 it will bring to the cell.
  // The others are left unrecorded on purpose, to reach the assertion checked at the end.
  pWorld->recordDatabaseRequest(iCreations, 1, -2, 0x4);
  const int32_t iHarvestables = requests.requestCellHarvestables(3, 1, -2, 2);
  requests.requestWorld(3);
  requests.requestCellScriptObjects(3, 1, -2);
  requests.requestCellVoxelTerrain(3, 1, -2);
  requests.requestWorld(9); // a world that is not there
  // Request ids come from one counter shared by the kinds of request, so the harvestables get the
  // id after the creations.
  EXPECT_EQ(iHarvestables, iCreations + 1);

  // One row for each request above, in call order. Only the harvestables pass a size, 2; the
  // others are queued with 255. Whole-world requests use cell 0, 0.
  struct Expected {
    uint32_t uFlags;
    int32_t iX;
    int32_t iY;
    uint8_t uSize;
  } expected[] = {{2, 1, -2, 255},  {4, 1, -2, 2},    {127, 0, 0, 255},
                  {56, 1, -2, 255}, {64, 1, -2, 255}, {127, 0, 0, 255}};
  const auto& queued = listen.getDatabaseManager()->getQueuedLoadAreaRequests();
  // Must be an ASSERT, since the loop below indexes expected by position. Six calls give six
  // entries, so start itself leaves nothing queued.
  ASSERT_EQ(queued.size(), 6u);
  size_t i = 0;
  for (const auto& request : queued) {
    EXPECT_EQ(request.m_uFlags, expected[i].uFlags) << i;
    EXPECT_EQ(request.m_key.x, expected[i].iX) << i;
    EXPECT_EQ(request.m_key.y, expected[i].iY) << i;
    EXPECT_EQ(request.m_key.size, expected[i].uSize) << i;
    EXPECT_TRUE(bool(request.m_callback)) << i;
    ++i;
  }

  // The loads are finished when forceSave returns, so their effect can be checked at once: the
  // recorded request is gone and its 0x4 has moved from pending to present.
  listen.forceSave();
  EXPECT_FALSE(pWorld->hasDatabaseRequest(iCreations));
  EXPECT_EQ(pWorld->getPresentFeatures(1, -2), 0x4u);
  EXPECT_TRUE(pWorld->getPendingDatabaseRequests(1, -2).empty());
  EXPECT_TRUE(m_console.contains("World 9 not found!"));
  // Requests the world never opened are reported, not applied.
  EXPECT_TRUE(m_console.asserted("itrRequest != m_mapDatabaseRequests.end()"));
  listen.shutdown();
}

TEST_F(ListenServerSave, ForcedAndFinalSavesStoreChangedObjectsAndTheStartAreaLoadsInTwoSteps) {
  LoopbackListen listen;
  ASSERT_TRUE(listen.bInitialised);
  const std::string sPath = savePath("World.db");
  ASSERT_TRUE(listen.start(sPath, listen.info));

  // Each call does one step and reports progress: 0, then 0.5, then Done. The caller has to keep
  // calling until Done.
  LoadProgress progress = listen.loadStartArea();
  EXPECT_EQ(progress.eStatus, LoadProgress::InProgress);
  EXPECT_EQ(progress.fProgress, 0.0f);
  progress = listen.loadStartArea();
  EXPECT_EQ(progress.fProgress, 0.5f);
  EXPECT_EQ(listen.loadStartArea().eStatus, LoadProgress::Done);

  NetObjUser& dbUser = *listen.getNetObjManager()->findUser(0);
  auto pFirst = std::make_shared<ContainerObj>(1);
  pFirst->setChanged();
  dbUser.queueObjectUpdate(pFirst);
  listen.forceSave();
  auto pSecond = std::make_shared<ContainerObj>(2);
  pSecond->setChanged();
  dbUser.queueObjectUpdate(pSecond);
  // The second object was queued after the forced save, so only the save made by shutdown can
  // store it. The managers are null afterwards, and dbUser must not be used past this point.
  listen.shutdown();
  EXPECT_EQ(listen.getDatabaseManager(), nullptr);
  EXPECT_EQ(listen.getNetworkServer(), nullptr);

  // Read through a separate read-only connection once the server is gone, so the count of 2 is
  // what reached the file.
  sqlite3* pDb = nullptr;
  ASSERT_EQ(sqlite3_open_v2(sPath.c_str(), &pDb, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* pStatement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(pDb, "SELECT COUNT(*) FROM Container", -1, &pStatement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(pStatement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(pStatement, 0), 2);
  // The statement has to be finalized first, as sqlite3_close refuses to close a connection that
  // still has one.
  sqlite3_finalize(pStatement);
  sqlite3_close(pDb);
}

// The listen server makes the save's records into the game's own objects: what one session built
// and saved, the next one loads with its area, and a joining client is sent.
TEST_F(ListenServerSave, CreationsOfOneSessionAreLoadedByTheNext) {
  const std::string sPath = savePath("World.db");
  // Every object is built anew in each round and only the file at sPath carries over, so what the
  // second session finds was loaded from it.
  for (int iSession = 0; iSession < 2; ++iSession) {
    SCOPED_TRACE(iSession);
    LoopbackNetwork network;
    LoopbackTransport transport(network, 1);
    CreationManager creations;
    ListenServer listen;
    ASSERT_TRUE(listen.initialize(transport));
    GameInfo info;
    info.m_eGameMode = 1;
    ASSERT_TRUE(listen.start(sPath, info));
    if (iSession == 0) {
      auto pBody = std::make_shared<StaticBody>(40);
      NetObj::setSelf(pBody);
      pBody->setWorldId(3);
      creations.addBody(pBody, nullptr);
      auto pShape = std::make_shared<ChildShape>(41u);
      NetObj::setSelf(pShape);
      creations.addChildShape(pShape);
      creations.mergeIntoBody(pShape, pBody);
      creations.tick(1);
      listen.forceSave();
    } else {
      // The request only queues the load; the forceSave after it carries it out. World 3 matches
      // the id the body was saved with.
      listen.getAreaLoadOperations().requestCellCreations(3, 0, 0);
      listen.forceSave();
      ASSERT_TRUE(creations.getBody(40));
      ASSERT_TRUE(creations.getChildShape(41));
      EXPECT_EQ(creations.getChildShape(41)->getBody(), creations.getBody(40));
      listen.getNetObjManager()->addClient(7);
      ASSERT_TRUE(listen.getNetObjManager()->queueInitialSnapshot(7));
      // The loaded shape must also be known to the object manager, so that the snapshot for the
      // new client 7 holds exactly that one shape.
      EXPECT_EQ(listen.getNetObjManager()->findUser(7)->getPendingUpdates(NetObjType::ChildShape).size(), 1u);
    }
    listen.shutdown();
  }
}

// A cell loaded twice (a player came back, a second load request) reads none of the bodies it holds
// in memory again: each would be refused as a second object of its id.
TEST_F(ListenServerSave, ASecondLoadOfACellKeepsTheBodiesInMemory) {
  const std::string sPath = savePath("World.db");
  for (int iSession = 0; iSession < 2; ++iSession) {
    SCOPED_TRACE(iSession);
    LoopbackNetwork network;
    LoopbackTransport transport(network, 1);
    CreationManager creations;
    ListenServer listen;
    ASSERT_TRUE(listen.initialize(transport));
    GameInfo info;
    info.m_eGameMode = 1;
    ASSERT_TRUE(listen.start(sPath, info));
    if (iSession == 0) {
      auto pBody = std::make_shared<StaticBody>(40);
      NetObj::setSelf(pBody);
      pBody->setWorldId(3);
      creations.addBody(pBody, nullptr);
      auto pShape = std::make_shared<ChildShape>(41u);
      NetObj::setSelf(pShape);
      creations.addChildShape(pShape);
      creations.mergeIntoBody(pShape, pBody);
      creations.tick(1);
      listen.forceSave();
    } else {
      listen.getAreaLoadOperations().requestCellCreations(3, 0, 0);
      listen.forceSave();
      // Holding the pointer keeps the first body alive, so a replacement could not reuse its
      // address and the comparison below proves it is the same object.
      const std::shared_ptr<RigidBody> pFirst = creations.getBody(40);
      ASSERT_TRUE(pFirst);
      // Cleared so that the checks below see only what the second load reports.
      m_console.clear();
      listen.getAreaLoadOperations().requestCellCreations(3, 0, 0);
      listen.forceSave();
      EXPECT_EQ(creations.getBody(40), pFirst);
      EXPECT_EQ(creations.getChildShape(41)->getBody(), pFirst);
      EXPECT_EQ(m_console.asserts().size(), 0u) << m_console.all();
      for (const std::string& sError : m_console.errors())
        EXPECT_NE(sError.find("not found"), std::string::npos) << sError; // no world 3 runs here
    }
    listen.shutdown();
  }
}

TEST_F(ListenServerSave, ANewerSaveStopsTheStartWithItsException) {
  const std::string sPath = savePath("World.db");
  {
    // This manager creates the save and marks it with version 30. The scope ends its use of the
    // file before the server opens it.
    DatabaseManager manager;
    manager.openSave(sPath, false);
    manager.getDatabase()->exec("UPDATE Game SET savegameversion = 30");
  }
  LoopbackListen listen;
  ASSERT_TRUE(listen.bInitialised);
  EXPECT_THROW(listen.start(sPath, listen.info), OpenSaveFailedException);
  // The network server still exists after the exception but must not have begun to listen.
  EXPECT_FALSE(listen.getNetworkServer()->isListening());
}

} // namespace

} // namespace listen_server_tests
