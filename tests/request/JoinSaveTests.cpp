// A player who leaves a hosted game comes back in a later session of the same save: its record
// goes through the save database and its character is restored where it left.
#include <gtest/gtest.h>

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/ClientCommunication.h"
#include "network/NetMessageId.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "request/HostGameServices.h"
#include "savedb/DatabaseManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "world/TerrainInfo.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <optional>

namespace join_save_tests {

namespace {

constexpr uint64_t kUser = 20;
constexpr uint16_t kWorld = 1;

// What one hosted session of a game holds; the save outlives it.
struct Session {
  // Both managers get the mode before the world is added, and the services are attached last, once
  // the communication is initialised and knows the user. A join needs all of this in place.
  explicit Session(uint32_t uMode) {
    worlds.setGameMode(uMode);
    players.setGameMode(uMode);
    worlds.addWorld(std::make_shared<World>(kWorld, TerrainInfo::fromGameMode(uMode)));
    communication.init();
    communication.addClient(kUser);
    communication.setGameServices(&services);
  }
  // The communication is given a plain pointer to the services, which are declared last and so
  // destroyed first. Detaching them here keeps it from pointing at a dead object while the other
  // members go.
  ~Session() { communication.setGameServices(nullptr); }
  void frame() {
    worlds.update();
    worlds.updateWantedCells();
  }
  std::shared_ptr<Character> character() {
    auto pPlayer = players.getPlayerByUserId(kUser);
    return pPlayer ? characters.getCharacter(pPlayer->m_iCharacterId) : nullptr;
  }

  NetObjManager netObjs;
  UniqueIdProvider ids;
  ScriptDataManager scriptData;
  GenericDataManager genericData;
  WorldManager worlds;
  CharacterManager characters;
  ContainerManager2 containers;
  PlayerManager players;
  GameScript gameScript;
  ClientCommunication communication;
  HostGameServices services{communication, 15};
};

TEST(JoinSaveTest, ALeavingPlayerIsSavedAndRestoredWhereItLeftInTheNextSession) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const std::string sSave = (dir / "World.db").string();
  int32_t iPlayerId = 0;
  {
    Session session(15);
    // Declared after the session, so it is destroyed first, while the session's managers are still
    // alive.
    DatabaseManager database;
    ASSERT_FALSE(database.openSave(sSave, false));
    ASSERT_TRUE(session.communication.join("Ada", {}, kUser));
    auto pPlayer = session.players.getPlayerByUserId(kUser);
    ASSERT_TRUE(pPlayer);
    iPlayerId = pPlayer->m_iId;
    // The game script places the new player; here by hand.
    CharacterCreateInfo info;
    info.uOwnerUserId = kUser;
    info.uWorldId = kWorld;
    info.position = Vec3(20.0f, 40.0f, 2.0f);
    info.fYaw = 2.0f;
    auto pCharacter = session.characters.createCharacter(info, true);
    ASSERT_TRUE(pCharacter);
    pPlayer->setCharacter(pCharacter->getId());
    // The leave has to come before the collecting below: it puts the player's last place into its
    // record, and collectUpdates followed by flush carries that record into the file the second
    // session opens.
    ASSERT_TRUE(session.communication.removeClient(kUser));
    database.collectUpdates(100, true);
    database.flush(false);
  }
  {
    Session session(15);
    DatabaseManager database;
    ASSERT_TRUE(database.openSave(sSave, false)); // the save of the first session
    database.loadGenericData(1);
    // Order matters: the records are loaded first, then turned into players, and the user joins
    // last. A join that finds no player for user 20 creates a new one instead of taking up the
    // saved one.
    session.players.receivePlayerData();
    auto pPlayer = session.players.getPlayerByUserId(kUser);
    ASSERT_TRUE(pPlayer) << "the saved player did not come back";
    EXPECT_EQ(pPlayer->m_iId, iPlayerId);
    EXPECT_EQ(pPlayer->m_u16WorldId, kWorld);
    ASSERT_TRUE(session.communication.join("Ada", {}, kUser));
    // The join just asks for the cell of the saved place. The character is made during this frame,
    // so looking for it earlier would give null.
    session.frame();
    auto pCharacter = session.character();
    ASSERT_TRUE(pCharacter);
    EXPECT_EQ(pCharacter->m_position, Vec3(20.0f, 40.0f, 2.0f));
    EXPECT_FLOAT_EQ(pCharacter->m_fYaw, 2.0f);
    EXPECT_EQ(pCharacter->getWorldId(), kWorld);
  }
}

} // namespace

} // namespace join_save_tests
