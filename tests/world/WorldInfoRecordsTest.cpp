// The records a world manager keeps on the generic data channel: the recipe of every world it
// adds (for the save and for clients), the removal that tells clients to drop a world, and the
// zones of a world, which wait when they arrive before it.
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/GameMode.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "physics/PhysicsBase.h"
#include "physics/TickDynamicsWorld.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "support/LogCapture.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace world_info_records_test {

namespace {

// A recipe that strains each part of the record: a negative seed, an empty entry between two
// others, and two lists of different length so that swapping them would show.
WorldInfo recipe() {
  WorldInfo info;
  info.iSeed = -1234;
  info.sScriptFile = "$CONTENT_DATA/Scripts/World.lua";
  info.sScriptClass = "Warehouse";
  info.sTerrainParams = std::string(65535, 'x'); // the longest text a record holds
  info.vecListA = {"a", "", "c"};
  info.vecListB = {"only"};
  return info;
}

// The expectation does not stop the caller, so a failed write still returns whatever the stream
// holds and the test goes on to report it.
std::vector<uint8_t> bytesOf(const WorldInfo& info) {
  BitStream stream;
  EXPECT_TRUE(info.write(stream));
  // Bits are rounded up to whole bytes: 9 used bits would give 2 bytes, 16 bits also 2.
  return std::vector<uint8_t>(stream.GetData(), stream.GetData() + (stream.GetNumberOfBitsUsed() + 7) / 8);
}

// The form our saves held before texts were counted in 16 bits.
std::vector<uint8_t> thirtyTwoBitBytesOf(const WorldInfo& info) {
  BitStream stream;
  auto text = [&](const std::string& s) {
    // This count is the one difference from the present form: four bytes here, two there. Field
    // order is the same.
    stream.Write(uint32_t(s.size()));
    stream.WriteBytes(s.data(), uint32_t(s.size()));
  };
  stream.Write(info.iSeed);
  text(info.sScriptFile);
  text(info.sScriptClass);
  text(info.sTerrainParams);
  // List counts take 32 bits in both forms; only the texts inside the lists are counted
  // differently.
  for (const auto* pList : {&info.vecListA, &info.vecListB}) {
    stream.Write(uint32_t(pList->size()));
    for (const std::string& s : *pList)
      text(s);
  }
  return std::vector<uint8_t>(stream.GetData(), stream.GetData() + (stream.GetNumberOfBitsUsed() + 7) / 8);
}

// Pins the layout byte for byte, then the limit of a 16-bit count, then the reading of the older
// form. A change of the written bytes fails here even if write and read still agree with each
// other.
TEST(WorldInfoRecord, TextsAreCountedInSixteenBitsAndOlderRecordsStillRead) {
  WorldInfo info;
  info.iSeed = 7;
  info.sScriptFile = "ab";
  info.vecListA = {"c"};
  const std::vector<uint8_t> vecBytes = bytesOf(info);
  // High bytes come first. The seed takes 4 bytes, "ab" takes 2 for its length and 2 for itself,
  // and the two empty texts 2 each, which makes 12. List A adds a 4-byte count and 3 for "c", list
  // B its count of 0: 23 bytes in all.
  const std::vector<uint8_t> vecExpected = {0,   0, 0, 7, 0, 2, 'a',
                                            'b', 0, 0, 0, 0,         // seed, file, class, params
                                            0,   0, 0, 1, 0, 1, 'c', // list A
                                            0,   0, 0, 0};           // list B
  EXPECT_EQ(vecBytes, vecExpected);
  // A recipe with a text a record cannot hold is not written, and no world is made from it.
  WorldInfo tooLong = info;
  // One more than 65535, the largest length 16 bits can state.
  tooLong.sTerrainParams = std::string(65536, 'x');
  BitStream stream;
  EXPECT_FALSE(tooLong.write(stream));
  // The refusal must come before the first bit is written, even though the seed and shorter texts
  // precede the long one. Otherwise a caller would be left with half a record.
  EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u);
  // What our saves stored before (32-bit counts, longer texts) still comes back.
  tooLong.vecListB = {"d", "e"};
  const std::vector<uint8_t> vecOld = thirtyTwoBitBytesOf(tooLong);
  WorldInfo back;
  // Read as 16-bit texts these bytes would go wrong late: an empty script file, "ab" as the class,
  // one empty entry in list A, and then four letters x as list B's count, 0x78787878. The reader
  // has to reject that and try the older form.
  ASSERT_TRUE(WorldManager::readWorldInfoRecord(vecOld.data(), uint32_t(vecOld.size()), back));
  EXPECT_EQ(back.sScriptFile, "ab");
  EXPECT_EQ(back.sTerrainParams.size(), 65536u);
  EXPECT_EQ(back.vecListB, tooLong.vecListB);
}

// A whole record must come back field by field, and a damaged one must fail in both readers
// without touching the recipe it was to fill.
TEST(WorldInfoRecord, RoundTripsAndRefusesCutOrOversizedRecords) {
  const WorldInfo info = recipe();
  const std::vector<uint8_t> vecBytes = bytesOf(info);
  {
    BitStream stream(vecBytes.data(), uint32_t(vecBytes.size()), false);
    WorldInfo back;
    ASSERT_TRUE(back.read(stream));
    EXPECT_EQ(back.iSeed, info.iSeed);
    EXPECT_EQ(back.sScriptFile, info.sScriptFile);
    EXPECT_EQ(back.sScriptClass, info.sScriptClass);
    EXPECT_EQ(back.sTerrainParams, info.sTerrainParams);
    EXPECT_EQ(back.vecListA, info.vecListA);
    EXPECT_EQ(back.vecListB, info.vecListB);
  }
  // A record is the recipe whole: bytes after it make it malformed.
  std::vector<uint8_t> vecPadded = vecBytes;
  vecPadded.push_back(0);
  WorldInfo padded;
  EXPECT_FALSE(WorldManager::readWorldInfoRecord(vecPadded.data(), uint32_t(vecPadded.size()), padded));
  // The same bytes without the extra one are accepted, so it was the padding that caused the
  // refusal.
  EXPECT_TRUE(WorldManager::readWorldInfoRecord(vecBytes.data(), uint32_t(vecBytes.size()), padded));
  struct Case {
    const char* szName;
    std::vector<uint8_t> vecBytes;
  };
  std::vector<uint8_t> vecHugeText = vecBytes;
  vecHugeText[4] = 0x7F; // the script file's length claims far more than the record holds
  WorldInfo manyEntries;
  std::vector<uint8_t> vecHugeList = bytesOf(manyEntries);
  // An empty recipe ends with two 4-byte counts, so the eighth byte from the end is the high byte
  // of list A's. The count becomes 0x7F000000, over two billion entries with only four bytes left
  // after it.
  vecHugeList[vecHugeList.size() - 8] = 0x7F; // list A's count
  // Each cut falls in another field: two bytes end inside the 4-byte seed. The params text starts
  // at byte 50, so 1000 bytes leave 950 of its 65535 letters. Dropping the last byte takes the "y"
  // from "only".
  const Case arrCases[] = {
      {"Empty", {}},
      {"CutInTheSeed", {1, 2}},
      {"CutInTheTerrainParams", std::vector<uint8_t>(vecBytes.begin(), vecBytes.begin() + 1000)},
      {"CutInTheLastList", std::vector<uint8_t>(vecBytes.begin(), vecBytes.end() - 1)},
      {"TextLongerThanTheRecord", vecHugeText},
      {"ListLongerThanTheRecord", vecHugeList},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    BitStream stream(c.vecBytes.data(), uint32_t(c.vecBytes.size()), false);
    // Filled beforehand, so that a reader which stores fields as it goes would be caught
    // overwriting them.
    WorldInfo kept = recipe();
    EXPECT_FALSE(kept.read(stream));
    EXPECT_FALSE(WorldManager::readWorldInfoRecord(c.vecBytes.data(), uint32_t(c.vecBytes.size()), kept));
    EXPECT_EQ(kept.sScriptClass, "Warehouse") << "a refused record changes nothing";
    EXPECT_EQ(kept.vecListA.size(), 3u);
  }
}

// Members are destroyed in reverse order, so the world manager goes first, while the data channel
// and the object manager it works with still exist, and the log goes last.
class WorldRecordsTest : public ::testing::Test {
protected:
  LogCapture m_log{LogCapture::Asserts::Apart};
  GenericDataManager m_data;
  std::optional<NetObjManager> m_host{std::in_place};
  WorldManager m_worlds;
};

// Takes a world through store, load, update and removal, and checks its two records after each
// half. Both hold the same recipe while the world lives; they part ways at the removal.
TEST_F(WorldRecordsTest, AnAddedWorldPublishesItsRecipeAndItsRemovalDropsIt) {
  m_worlds.storeWorldInfo(7, recipe());
  ASSERT_TRUE(m_worlds.loadWorld(7));
  // A loaded world is looked up by id only after an update, the step in which waiting worlds are
  // added and their recipes published.
  m_worlds.update();
  ASSERT_TRUE(m_worlds.getWorld(7));
  for (const Uuid& channel : {WorldManager::kStoredWorldInfoChannel, WorldManager::kWorldInfoChannel}) {
    const uint8_t* pData = nullptr;
    uint32_t uSize = 0;
    ASSERT_EQ(m_data.getData(BlobDataKey(channel, 7), pData, uSize), BlobDataManager::Result::Success);
    BitStream stream(pData, uSize, false);
    WorldInfo back;
    ASSERT_TRUE(back.read(stream));
    EXPECT_EQ(back.sScriptClass, "Warehouse");
    EXPECT_EQ(back.iSeed, -1234);
  }
  m_worlds.queueWorldRemoval(7);
  m_worlds.processWorldRemovals();
  // Asking without the flag would prove little: a world already gives null there from the moment
  // its removal is queued.
  EXPECT_FALSE(m_worlds.getWorld(7, true));
  const uint8_t* pData = nullptr;
  uint32_t uSize = 0;
  EXPECT_EQ(m_data.getData(BlobDataKey(WorldManager::kWorldInfoChannel, 7), pData, uSize),
            BlobDataManager::Result::Empty)
      << "clients are sent the removal and drop the world";
  EXPECT_TRUE(m_data.hasData(BlobDataKey(WorldManager::kStoredWorldInfoChannel, 7))) << "the save keeps it";
}

// Script data can arrive before its world. It is then popped with nobody to take it, so adding the
// world has to queue that world's records a second time.
TEST_F(WorldRecordsTest, AnAddedWorldHandsItsScriptTheDataItAlreadyHolds) {
  ScriptDataManager scripts;
  const uint8_t arrData[] = {1, 2, 3};
  std::vector<Uuid> vecChannels;
  for (int iChannel : {1, 2}) {
    const Uuid channel = LuaManager::getClientDataChannel(LuaScriptClassId::World, iChannel);
    vecChannels.push_back(channel);
    ASSERT_EQ(scripts.setRawData(BlobDataKey(channel, 7), 7, 7, arrData, sizeof(arrData)),
              BlobDataManager::Result::Success);
    ASSERT_EQ(scripts.setRawData(BlobDataKey(channel, 8), 8, 7, arrData, sizeof(arrData)),
              BlobDataManager::Result::Success);
    // Emptying the queue here means that a record popped later can only have been queued by the
    // adding of world 7.
    while (scripts.popReceivedRecord(channel, BlobDataKey::AnyWorld)) {
    } // delivered before the world existed
  }
  m_worlds.storeWorldInfo(7, WorldInfo{});
  ASSERT_TRUE(m_worlds.loadWorld(7));
  m_worlds.update();
  ASSERT_TRUE(m_worlds.getWorld(7));
  for (const Uuid& channel : vecChannels) {
    BlobDataPtr pRecord = scripts.popReceivedRecord(channel, BlobDataKey::AnyWorld);
    ASSERT_TRUE(pRecord);
    EXPECT_EQ(pRecord->m_key, BlobDataKey(channel, 7)) << "only the added world's record";
    // Null on the second pop rules out both a repeat of world 7's record and one for world 8,
    // which was never added.
    EXPECT_FALSE(scripts.popReceivedRecord(channel, BlobDataKey::AnyWorld)) << "queued once";
  }
}

// The solver's m_erp2 stands for the whole physics setup: 0.5 is what mode 14 gives, and mode 15
// must give it for base content 3 but 0.8 for 0 and 1.
TEST_F(WorldRecordsTest, ACustomGameOnTheSurvivalContentSimulatesLikeSurvival) {
  DirectoryManager directories;
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  // Must stop the test here, since building a std::string from a null pointer below is undefined.
  ASSERT_NE(szData, nullptr);
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  struct Row {
    uint32_t uMode;
    uint32_t uBaseContent;
    float fErp2;
  };
  const Row rows[] = {
      {15, 3, 0.5f}, {15, 1, 0.8f}, {15, 0, 0.8f},
      {14, 0, 0.5f}, {1, 3, 0.8f}, // the kind counts in mode 15 only
  };
  // Raised before each use, so the five rows make worlds 21 to 25. The earlier ones stay in the
  // manager, and each row needs an id of its own.
  uint16_t uWorldId = 20;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.uMode << " kind " << row.uBaseContent);
    // Both the content kind and the mode are set before addWorld, because the physics made there
    // is measured right afterwards.
    g_rigworkCustomGameSettings.m_eBaseGameContent = row.uBaseContent;
    m_worlds.setGameMode(row.uMode);
    // The menu tile's terrain: two static cells, quick to make, whatever the game mode.
    auto pWorld = std::make_shared<World>(++uWorldId, TerrainInfo::fromGameMode(8));
    m_worlds.addWorld(pWorld);
    ASSERT_TRUE(pWorld->m_pPhysics && pWorld->m_pPhysics->getDynamicsWorld());
    EXPECT_FLOAT_EQ(pWorld->m_pPhysics->getDynamicsWorld()->getSolverInfo().m_erp2, row.fErp2);
  }
  // These settings are global and outlive the fixture; left as they are, they would colour later
  // tests.
  g_rigworkCustomGameSettings.reset();
}

TEST_F(WorldRecordsTest, StoredRecipesComeBackAndBadOnesAreSkipped) {
  const std::vector<uint8_t> vecGood = bytesOf(recipe());
  m_worlds.receiveWorldData(BlobDataKey(WorldManager::kStoredWorldInfoChannel, 12), vecGood.data(),
                            uint32_t(vecGood.size()));
  WorldInfo info;
  ASSERT_TRUE(m_worlds.getWorldInfo(12, info));
  EXPECT_EQ(info.sScriptClass, "Warehouse");
  const uint8_t arrBad[] = {1, 2, 3};
  // Three bytes end inside the 4-byte seed, so the record cannot be read. Id 13 must stay unknown
  // instead of getting a recipe of defaults.
  m_worlds.receiveWorldData(BlobDataKey(WorldManager::kStoredWorldInfoChannel, 13), arrBad, sizeof(arrBad));
  EXPECT_FALSE(m_worlds.getWorldInfo(13, info));
  EXPECT_TRUE(m_log.contains("Stored WorldInfo of world 13 could not be read"));
}

// Follows a zone list from its arrival, through the wait for its world, to the world that takes
// it, then back out when the world publishes zones itself.
TEST_F(WorldRecordsTest, ZonesWaitForTheirWorldAndAreGivenOnce) {
  ZoneTree zones;
  ASSERT_TRUE(zones.resize(3));
  zones.vecZones[1].min = Vec3i(0, 0, 0);
  zones.vecZones[1].max = Vec3i(64, 64, 32);
  zones.vecZones[2].min = Vec3i(64, 0, 0);
  zones.vecZones[2].max = Vec3i(128, 64, 32);
  BitStream stream;
  zones.write(stream);
  const uint32_t uBytes = (stream.GetNumberOfBitsUsed() + 7) / 8;
  // No world 5 exists yet, so the list is kept under its id until one is made.
  m_worlds.onZonesReceived(BlobDataKey(WorldManager::kZonesChannel, 5), stream.GetData(), uBytes);
  ZoneTree waiting;
  ASSERT_TRUE(m_worlds.getPendingZones(5, waiting));
  EXPECT_EQ(waiting.vecZones.size(), 3u);

  // The world made for that id takes them.
  WorldInfo info;
  m_worlds.storeWorldInfo(5, info);
  std::shared_ptr<World> pWorld = m_worlds.loadWorld(5);
  ASSERT_TRUE(pWorld);
  // The zones are there as soon as loadWorld returns, with no update in between.
  ASSERT_EQ(pWorld->m_zoneTree.vecZones.size(), 3u);
  EXPECT_EQ(pWorld->m_zoneTree.vecZones[2].min, Vec3i(64, 0, 0));
  // The waiting entry is gone once handed over, so another world made under id 5 would not inherit
  // it.
  EXPECT_FALSE(m_worlds.getPendingZones(5, waiting));

  // A malformed list is refused; the host publishes the zones a cell's creations made.
  const uint8_t arrBad[] = {0xFF, 0xFF, 0xFF, 0xFF};
  m_worlds.onZonesReceived(BlobDataKey(WorldManager::kZonesChannel, 6), arrBad, sizeof(arrBad));
  EXPECT_FALSE(m_worlds.getPendingZones(6, waiting));
  EXPECT_TRUE(m_log.contains("Zones of world 6 could not be read"));
  pWorld->applyZones(zones);
  EXPECT_TRUE(m_data.hasData(BlobDataKey(WorldManager::kZonesChannel, 5)));
  // The world already holds zones, and setZones expects a world with none; applyZones above was
  // allowed on the same world.
  pWorld->setZones(zones);
  EXPECT_TRUE(m_log.asserted("m_zoneTree.vecZones.empty()"));
}

// Id 2 belongs to a saved recipe, so the two new worlds get 1 and 3. World 3 is then destroyed
// before it was added, and the next world still gets 4.
TEST_F(WorldRecordsTest, NewWorldsTakeIdsFromTheProviderPastEveryIdInUse) {
  UniqueIdProvider ids;
  // The global points at a local object, so it has to be cleared before this test returns.
  g_rigworkUniqueIdProvider = &ids;
  m_worlds.storeWorldInfo(2, recipe()); // a saved world that is not loaded
  const WorldInfo plain;
  const std::shared_ptr<World> pFirst = m_worlds.createWorld(plain);
  const std::shared_ptr<World> pSecond = m_worlds.createWorld(plain);
  ASSERT_TRUE(pFirst && pSecond);
  EXPECT_EQ(pFirst->getWorldId(), 1);
  EXPECT_EQ(pSecond->getWorldId(), 3);
  WorldInfo stored;
  ASSERT_TRUE(m_worlds.getWorldInfo(2, stored));
  EXPECT_EQ(stored.sScriptClass, "Warehouse") << "the saved world's recipe is not taken over";
  EXPECT_FALSE(m_worlds.getWorld(1)) << "waits for the next update";
  EXPECT_EQ(m_worlds.getPendingWorld(1), pFirst);

  // Made and destroyed in one tick: never added, and its recipe goes.
  m_worlds.queueWorldRemoval(3);
  m_worlds.update();
  m_worlds.processWorldRemovals();
  EXPECT_EQ(m_worlds.getWorld(1), pFirst);
  EXPECT_FALSE(m_worlds.getWorld(3, true));
  EXPECT_FALSE(m_worlds.getWorldInfo(3, stored));
  EXPECT_TRUE(m_log.contains("Skipped adding world: 3 since it is being destroyed"));
  EXPECT_EQ(m_worlds.createWorld(plain)->getWorldId(), 4) << "an id once given is not given again";
  // A recipe its record cannot hold would be lost with the next load: no world is made of it.
  WorldInfo tooLong;
  tooLong.sTerrainParams = std::string(65536, 'x');
  EXPECT_FALSE(m_worlds.createWorld(tooLong));
  EXPECT_TRUE(m_log.contains("A new world's recipe holds a text longer than 65535 bytes; refused"));

  // The ids end below 0xFFFE (every world, and none).
  while (ids.getNextId(8) < 0xFFFD) {
  }
  // The loop above uses up the provider's ids until 0xFFFD has been given. The next would be
  // 0xFFFE, which is reserved, so creation must fail rather than wrap round to ids in use.
  EXPECT_FALSE(m_worlds.createWorld(plain));
  EXPECT_TRUE(m_log.contains("No world id left for a new world"));
  g_rigworkUniqueIdProvider = nullptr;
}

// Two seeds keep the sources apart: 5 in the recipe passed in, 9 in the one already stored. The
// world is built from the first, while the stored one is left alone.
TEST_F(WorldRecordsTest, World0IsMadeAgainOnceAndKeepsAStoredRecipe) {
  WorldInfo legacy;
  legacy.iSeed = 5;
  WorldInfo saved;
  saved.iSeed = 9;
  m_worlds.storeWorldInfo(0, saved);
  const std::shared_ptr<World> pWorld = m_worlds.recreateWorld0(legacy);
  ASSERT_TRUE(pWorld);
  EXPECT_EQ(pWorld->getWorldId(), 0);
  EXPECT_EQ(pWorld->m_iSeed, 5);
  WorldInfo stored;
  ASSERT_TRUE(m_worlds.getWorldInfo(0, stored));
  EXPECT_EQ(stored.iSeed, 9);

  // The first world 0 has not been added yet, so the waiting worlds have to be checked too, not
  // only the added ones.
  EXPECT_FALSE(m_worlds.recreateWorld0(legacy)) << "one is already waiting";
  EXPECT_EQ(m_log.exactAssertCount("bResult && \"recreate world on already existing world 0\""), 1u);

  // Removing the waiting world also deletes its stored recipe. That clears the way for a second
  // world 0, this time with nothing stored, so seed 5 is kept.
  m_worlds.queueWorldRemoval(0);
  m_worlds.update();
  m_worlds.processWorldRemovals();
  ASSERT_FALSE(m_worlds.getWorldInfo(0, stored));
  ASSERT_TRUE(m_worlds.recreateWorld0(legacy));
  ASSERT_TRUE(m_worlds.getWorldInfo(0, stored));
  EXPECT_EQ(stored.iSeed, 5) << "without a stored recipe the given one is kept";
}

// Each kind of object has one in world 5, which goes, and one in world 6, which stays, so a
// removal that ignores the world id fails as surely as one that does nothing.
TEST_F(WorldRecordsTest, AWorldTakenAwayTakesItsObjectsAndNothingElse) {
  CharacterManager characters;
  CreationManager creations;
  std::vector<uint16_t> vecHarvestableWorlds;
  std::vector<int32_t> vecDetached;
  WorldRemovalServices services;
  // The callbacks only note their arguments, which shows that each was called once and for the
  // right world or character.
  services.fnDestroyHarvestables = [&](uint16_t uWorldId) { vecHarvestableWorlds.push_back(uWorldId); };
  services.fnDetachPlayerCharacter = [&](Character& character) { vecDetached.push_back(character.getId()); };
  setWorldRemovalServices(services);
  auto body = [&](uint32_t uId, uint16_t uWorldId) {
    std::shared_ptr<RigidBody> p = makeRigidBody(uId, false);
    p->setWorldId(uWorldId);
    creations.addBody(p, nullptr);
    return p;
  };
  auto character = [&](int32_t iId, uint16_t uWorldId, bool bPlayer) {
    auto p = std::make_shared<Character>(iId);
    p->m_uWorldId = uWorldId;
    // The flag makes the character a player's. Character 11 has an owner too but no flag, so
    // having an owner is not enough to be detached.
    p->setOwner(bPlayer ? 4 : 9, bPlayer);
    characters.addCharacter(p);
    return p;
  };
  const auto pGoingBody = body(1, 5), pStayingBody = body(2, 6);
  const auto pPlayer = character(10, 5, true), pUnit = character(11, 5, false),
             pElsewhere = character(12, 6, true);
  LiftManager lifts;
  auto pGoingLift = std::make_shared<Lift>(20, 5, 77), pStayingLift = std::make_shared<Lift>(21, 6, 78);
  NetObj::setSelf(pGoingLift);
  NetObj::setSelf(pStayingLift);
  ASSERT_TRUE(lifts.addLift(pGoingLift) && lifts.addLift(pStayingLift));
  ScriptDataManager scriptData;
  const char value[] = "saved";
  for (int32_t iWorld : {5, 6})
    scriptData.setRawData(BlobDataKey(LuaManager::getStorageChannel(LuaScriptClassId::World), iWorld),
                          uint16_t(iWorld), 3, value, sizeof(value));
  // No world 5 was ever made here: the clean-up goes by the id its objects carry, not by a World
  // object.
  m_worlds.queueWorldRemoval(5);
  // Lifts are marked in this update, before the removal itself is processed; the other objects are
  // checked after that step.
  m_worlds.update();
  EXPECT_TRUE(pGoingLift->wantsDestruction());
  EXPECT_FALSE(pStayingLift->wantsDestroyOrUnload());
  m_worlds.processWorldRemovals();
  const uint8_t* pRemoved = nullptr;
  uint32_t uRemovedSize = 0;
  EXPECT_EQ(scriptData.getData(BlobDataKey(LuaManager::getStorageChannel(LuaScriptClassId::World), 5),
                               pRemoved, uRemovedSize),
            BlobDataManager::Result::Empty)
      << "the world script's saved value is removed with its world";
  EXPECT_TRUE(scriptData.hasData(BlobDataKey(LuaManager::getStorageChannel(LuaScriptClassId::World), 6)));
  EXPECT_EQ(vecHarvestableWorlds, std::vector<uint16_t>{5});
  EXPECT_TRUE(pGoingBody->wantsDestruction());
  EXPECT_FALSE(pStayingBody->wantsDestroyOrUnload());
  EXPECT_EQ(vecDetached, std::vector<int32_t>{10}) << "only the player's character is let go of";
  // The test's own pointer keeps the character alive after the manager has dropped it, so its
  // cleared owner can still be read.
  EXPECT_EQ(pPlayer->getOwnerId(), -1);
  EXPECT_FALSE(pPlayer->isPlayer());
  EXPECT_FALSE(characters.getCharacter(10));
  EXPECT_FALSE(characters.getCharacter(11));
  ASSERT_TRUE(characters.getCharacter(12));
  EXPECT_TRUE(pElsewhere->isPlayer());
  // The callbacks refer to vectors local to this test, so they must be taken out before it ends.
  setWorldRemovalServices({});
  (void)pUnit;
}

} // namespace

} // namespace world_info_records_test
