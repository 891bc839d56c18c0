// The host's player manager: ids and mask bits of created players, the records a player publishes
// and saves, and the periodic save.
#include "gameplay/PlayerManager.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "world/TerrainInfo.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace player_manager_test {

namespace {

// The player manager is declared last: it is built after the managers its players take ids,
// containers and records from, and destroyed before them.
struct HostPlayers : ::testing::Test {
  LogCapture reports{LogCapture::Asserts::Apart};
  NetObjManager host;
  UniqueIdProvider ids;
  GenericDataManager genericData;
  CharacterManager characters;
  ContainerManager2 containers;
  PlayerManager players;

  // Records are keyed by channel and player id together, so the same player can have one in the
  // host's channel and none in the public one.
  bool stored(const Uuid& channel, int32_t iPlayerId) {
    const uint8_t* pData = nullptr;
    uint32_t uSize = 0;
    return genericData.getData(BlobDataKey(channel, iPlayerId), pData, uSize) ==
           BlobDataManager::Result::Success;
  }
};

TEST_F(HostPlayers, PlayersGetIdsAndMaskBitsInTurnAndTheSixtyFifthNoBit) {
  // Ids count from 1 and mask bits from 0: user 1001 gets id 1 and bit 0, user 1064 gets id 64 and
  // bit 63.
  for (uint64_t u = 1; u <= 64; ++u) {
    auto pPlayer = players.createPlayer(1000 + u);
    ASSERT_TRUE(pPlayer);
    EXPECT_EQ(pPlayer->m_iId, int32_t(u));
    EXPECT_EQ(pPlayer->m_u8MaskBit, uint8_t(u - 1));
  }
  auto pLast = players.createPlayer(2000);
  ASSERT_TRUE(pLast);
  // Running out of bits does not stop the join. The player is still made and gets id 65, but has
  // no bit of its own, and the empty pool is reported as an assert.
  EXPECT_EQ(pLast->m_u8MaskBit, Player::kNoMaskBit);
  EXPECT_EQ(reports.exactAssertCount("!m_vecAvailableMaskBits.empty()"), 1u);
  EXPECT_EQ(players.getPlayerByUserId(1001)->m_iId, 1);
  EXPECT_EQ(players.getPlayerIdFromUserId(7), -1);
  // No player has id 0, since ids start at 1.
  EXPECT_EQ(players.getPlayer(0), nullptr);
  EXPECT_EQ(reports.count("Created player 65 (for user 2000)"), 1u);
  // A second player for the same user is reported.
  players.createPlayer(1001);
  EXPECT_EQ(reports.exactAssertCount("getPlayerIdFromUserId( userId ) == -1"), 1u);
}

TEST_F(HostPlayers, APlayerWhoLeftIsNotListedUntilItsUserJoinsAgain) {
  auto pAda = players.createPlayer(100);
  auto pBo = players.createPlayer(200);
  ASSERT_TRUE(pAda && pBo);
  EXPECT_TRUE(players.getAllPlayers().empty()) << "a player is listed once its record is written";
  pAda->writePublicRecord();
  pBo->writePublicRecord();
  EXPECT_EQ(players.getAllPlayers(), (std::vector<std::shared_ptr<Player>>{pAda, pBo}));
  players.onUserLeft(100);
  EXPECT_EQ(players.getAllPlayers(), (std::vector<std::shared_ptr<Player>>{pBo}));
  EXPECT_EQ(players.getPlayerByUserId(100), pAda) << "the player is kept for a later join";
  pAda->writePublicRecord();
  // Ada's record was written last, yet she comes before Bo again: the list does not follow the
  // order of writing.
  EXPECT_EQ(players.getAllPlayers(), (std::vector<std::shared_ptr<Player>>{pAda, pBo}));
}

TEST_F(HostPlayers, InventoriesFollowTheGameMode) {
  struct Case {
    uint32_t uMode;
    uint16_t uSize;
    // Modes 1 and 8 start with 30 slots and items in them; modes 5, 14 and 15 with 40 empty ones.
    bool bItems;
  } cases[] = {{1, 30, true}, {14, 40, false}, {5, 40, false}, {8, 30, true}, {15, 40, false}};
  uint64_t uUser = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uMode);
    // The mode has to be set before the player is made, because the containers are created along
    // with the player.
    players.setGameMode(c.uMode);
    // Each row needs a new user, as a second player for the same one raises an assert.
    auto pPlayer = players.createPlayer(uUser++);
    Container* pInventory = containers.getContainer(pPlayer->m_iInventoryContainerId);
    ASSERT_NE(pInventory, nullptr);
    EXPECT_EQ(pInventory->getSize(), c.uSize);
    EXPECT_EQ(pInventory->isEmpty(), !c.bItems);
    Container* pCarry = containers.getContainer(pPlayer->m_iCarryContainerId);
    ASSERT_NE(pCarry, nullptr);
    // The carry container is the same in each mode: one slot that holds one item.
    EXPECT_EQ(pCarry->getSize(), 1);
    EXPECT_EQ(pCarry->getStackSize(), 1);
  }
}

TEST_F(HostPlayers, RecordsRoundTripAndALongNameIsCut) {
  auto pPlayer = players.createPlayer(55);
  pPlayer->m_sName = std::string(300, 'n');
  pPlayer->m_u16WorldId = 3;
  pPlayer->m_position = Vec3(1, 2, 3);
  pPlayer->m_fYaw = 0.5f;
  // Writes the host's record alone, so the name, world, position and yaw have to be set before it
  // and before the next call.
  players.storePlayerData(*pPlayer);
  // This is what writes the public record here; nothing else in the test does. The character id
  // read back below shows that it is written after the change.
  pPlayer->setCharacter(12);
  for (bool bHost : {true, false}) {
    const uint8_t* pData = nullptr;
    uint32_t uSize = 0;
    const Uuid& channel = bHost ? Player::kServerRecordChannel : Player::kPublicRecordChannel;
    ASSERT_EQ(genericData.getData(BlobDataKey(channel, pPlayer->m_iId), pData, uSize),
              BlobDataManager::Result::Success);
    // Reading into a fresh player makes sure the values come from the bytes. The flag given to
    // deserialize has to match the channel, since the two records hold different fields.
    Player read;
    BitStream stream(pData, uSize, false);
    read.deserialize(stream, bHost);
    EXPECT_EQ(read.m_uUserId, 55u);
    EXPECT_EQ(read.m_iInventoryContainerId, pPlayer->m_iInventoryContainerId);
    if (bHost) {
      EXPECT_EQ(read.m_u16WorldId, 3);
      EXPECT_EQ(read.m_position, Vec3(1, 2, 3));
      EXPECT_FLOAT_EQ(read.m_fYaw, 0.5f);
    } else {
      EXPECT_EQ(read.m_iCharacterId, 12);
      // Of the 300 characters the first 255 survive.
      EXPECT_EQ(read.m_sName, std::string(255, 'n'));
      EXPECT_EQ(read.m_u8MaskBit, pPlayer->m_u8MaskBit);
    }
  }
}

TEST_F(HostPlayers, PlayersWithACharacterAreSavedOnceMoreThan1200TicksHavePassed) {
  auto pWalker = players.createPlayer(1);
  auto pIdle = players.createPlayer(2);
  auto pCharacter = std::make_shared<Character>(5);
  pCharacter->m_uWorldId = 4;
  pCharacter->m_position = Vec3(7, 8, 9);
  characters.addCharacter(pCharacter);
  pWalker->m_iCharacterId = 5;
  // After 1201 calls of one tick nothing is stored yet; the 1202nd is the first to find more than
  // 1200 ticks behind it.
  for (int i = 0; i < 1201; ++i)
    players.update(1);
  EXPECT_FALSE(stored(Player::kServerRecordChannel, pWalker->m_iId));
  players.update(1);
  EXPECT_TRUE(stored(Player::kServerRecordChannel, pWalker->m_iId));
  // A player without a character has no place to save, so no record is written for it.
  EXPECT_FALSE(stored(Player::kServerRecordChannel, pIdle->m_iId));
  // Saving first copies the character's world and position into the player, which held neither
  // before.
  EXPECT_EQ(pWalker->m_u16WorldId, 4);
  EXPECT_EQ(pWalker->m_position, Vec3(7, 8, 9));
  // An update of no ticks is reported as an assert.
  players.update(0);
  EXPECT_EQ(reports.exactAssertCount("uTickCount > 0"), 1u);
}

TEST_F(HostPlayers, SavedPlayersComeBackWithTheirStateAndAMissingCarryIsMadeAgain) {
  players.setGameMode(1);
  Player saved;
  saved.m_iId = 9;
  saved.m_uUserId = 77;
  saved.m_u16WorldId = 2;
  saved.m_position = Vec3(-3, 4, 5);
  saved.m_fPitch = 0.25f;
  saved.m_iInventoryContainerId = 500; // gone from the save: a creative player gets a new one
  saved.m_iCarryContainerId = -1;
  // This player was never given to the manager, so what comes back below can only have come from
  // the stored record.
  players.storePlayerData(saved);
  genericData.requeueData(BlobDataKey(Player::kServerRecordChannel, 9));  // as the save's load does
  genericData.requeueData(BlobDataKey(Player::kServerRecordChannel, 10)); // nothing stored: nothing queued
  players.receivePlayerData();
  auto pPlayer = players.getPlayerByUserId(77);
  ASSERT_TRUE(pPlayer);
  // A loaded player keeps its saved id and does not get the next one in turn.
  EXPECT_EQ(pPlayer->m_iId, 9);
  EXPECT_EQ(pPlayer->m_u16WorldId, 2);
  EXPECT_EQ(pPlayer->m_position, Vec3(-3, 4, 5));
  EXPECT_FLOAT_EQ(pPlayer->m_fPitch, 0.25f);
  // The bit is handed out at loading from those still available, and the first of them is 0.
  EXPECT_EQ(pPlayer->m_u8MaskBit, 0);
  EXPECT_NE(containers.getContainer(pPlayer->m_iCarryContainerId), nullptr);
  EXPECT_NE(containers.getContainer(pPlayer->m_iInventoryContainerId), nullptr);
  EXPECT_EQ(reports.count("No inventory found for player 9, creating a new default inventory."), 1u);
  EXPECT_EQ(reports.count("Loaded player 9 (for user 77)"), 1u);
  // The same record again does not replace the player in play.
  genericData.requeueData(BlobDataKey(Player::kServerRecordChannel, 9));
  pPlayer->m_position = Vec3(1, 1, 1);
  players.receivePlayerData();
  // The player in play is the same object and stays at (1, 1, 1); the record's (-3, 4, 5) is not
  // applied over it.
  EXPECT_EQ(players.getPlayer(9), pPlayer);
  EXPECT_EQ(pPlayer->m_position, Vec3(1, 1, 1));
  // A new player after a loaded one takes the next bit.
  EXPECT_EQ(players.createPlayer(78)->m_u8MaskBit, 1);
}

TEST_F(HostPlayers, TheSavedPositionIsKeptInsideTheWorldsCells) {
  WorldManager worlds;
  worlds.addWorld(std::make_shared<World>(1, TerrainInfo::fromGameMode(1)));  // cells -16..15
  worlds.addWorld(std::make_shared<World>(2, TerrainInfo::fromGameMode(14))); // indoor: no edge
  auto pPlayer = players.createPlayer(5);
  auto pCharacter = std::make_shared<Character>(3);
  characters.addCharacter(pCharacter);
  pPlayer->m_iCharacterId = 3;
  // Cells are 64 wide, so world 1 reaches from -1024 up to but not including 1024. The first row
  // lies in cells 15 and -16 and is kept. In the second, -5000 becomes -1024 and 5000 the largest
  // float below 1024, as 1024 / 64 would already be cell 16. Height is left alone.
  struct Case {
    uint16_t uWorld;
    Vec3 position, saved;
  } cases[] = {
      {1, Vec3(1000.5f, -1000.5f, 9.0f), Vec3(1000.5f, -1000.5f, 9.0f)}, // in the last cells: kept
      {1, Vec3(-5000.0f, 5000.0f, -9.0f), Vec3(-1024.0f, std::nextafter(1024.0f, 0.0f), -9.0f)},
      {2, Vec3(-5000.0f, 5000.0f, 1.0f), Vec3(-5000.0f, 5000.0f, 1.0f)},
  };
  for (const Case& c : cases) {
    pCharacter->m_uWorldId = c.uWorld;
    pCharacter->m_position = c.position;
    ASSERT_TRUE(pPlayer->updateLocation());
    EXPECT_EQ(pPlayer->m_u16WorldId, c.uWorld);
    EXPECT_EQ(pPlayer->m_position, c.saved);
  }
  // The edge stays in the last cell, so a rejoin finds the cell inside the world.
  pCharacter->m_uWorldId = 1;
  ASSERT_TRUE(pPlayer->updateLocation());
  // The character still stands at y = 5000 from the last row, now in world 1. The saved y is just
  // under 1024; its floor, 1023, over 64 is 15.98, which is cell 15.
  EXPECT_EQ(int32_t(std::floor(std::floor(pPlayer->m_position.y) / 64.0f)), 15);
  pPlayer->m_iCharacterId = -1;
  // Without a character there is nothing to copy a place from, and the call says so.
  EXPECT_FALSE(pPlayer->updateLocation());
}

} // namespace

} // namespace player_manager_test
