// The host's join of a player as a client drives it: hello, join request, input and leave go
// through the network server and its ClientCommunication into the host's game services.
#include <gtest/gtest.h>

#include "character/Character.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CharacterManager.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/task/ThreadContext.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/ClientCommunication.h"
#include "network/LoopbackTransport.h"
#include "network/NetMessageId.h"
#include "network/NetObjManager.h"
#include "network/SteamNetworkServer.h"
#include "network/UniqueIdProvider.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsHooks.h"
#include "request/HostGameServices.h"
#include "support/LogCapture.h"
#include "support/LoopbackHost.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include <cmath>
#include <limits>
#include <memory>

namespace join_tests {

namespace {

constexpr uint64_t kHost = 10, kA = 20, kB = 30;
constexpr uint16_t kWorld = 1;
constexpr float kPi = 3.14159265f;

// LoopbackHost is a base, so its server outlives the members below, pServices among them. The
// server holds the services by plain pointer, which is why every change of services goes through a
// detach first.
struct JoinFixture : ::testing::Test, LoopbackHost {
  JoinFixture() : LoopbackHost(kHost) {}

  LogCapture console{LogCapture::Asserts::Apart};
  UniqueIdProvider ids;
  GenericDataManager genericData;
  WorldManager worlds;
  CharacterManager characters;
  ContainerManager2 containers;
  PlayerManager players;
  GameScript gameScript;
  std::unique_ptr<HostGameServices> pServices;

  void SetUp() override {
    start();
    setMode(1);
    connectClient(kA);
    connectClient(kB);
    // Throws away what connecting has queued, so that in the tests the first message drained after
    // a join is the answer to that join.
    drain(kA);
    drain(kB);
  }
  void TearDown() override {
    // Detach before reset: the server still exists after this and must not keep a pointer to the
    // destroyed services.
    server.getClientCommunication()->setGameServices(nullptr);
    pServices.reset();
  }

  void setMode(uint32_t uMode) {
    server.getClientCommunication()->setGameServices(nullptr);
    // The new services are built before the assignment destroys the old ones, so for a moment both
    // exist. The old destructor therefore runs after the new constructor and must not undo what
    // the new object has registered, such as the player warning hook.
    pServices = std::make_unique<HostGameServices>(*server.getClientCommunication(), uMode);
    server.getClientCommunication()->setGameServices(pServices.get());
    players.setGameMode(uMode);
    worlds.setGameMode(uMode);
  }

  // The terrain mode is separate from the mode of the services, so a test can pair a mode 1 world
  // with services of another mode.
  std::shared_ptr<World> addWorld(uint16_t uId, uint32_t uMode) {
    auto pWorld = std::make_shared<World>(uId, TerrainInfo::fromGameMode(uMode));
    worlds.addWorld(pWorld);
    return pWorld;
  }

  // A player of an earlier session, as the save brings it back.
  std::shared_ptr<Player> savedPlayer(uint64_t uUser, uint16_t uWorldId, const Vec3& position) {
    Player saved;
    // Saved ids start well above the 1 and 2 that new players get: user 20 becomes player 60, user
    // 30 player 70.
    saved.m_iId = 40 + int32_t(uUser);
    saved.m_uUserId = uUser;
    saved.m_u16WorldId = uWorldId;
    saved.m_position = position;
    saved.m_velocity = Vec3(1.0f, 2.0f, 3.0f);
    saved.m_fYaw = 1.25f;
    saved.m_fPitch = -0.5f;
    players.storePlayerData(saved);
    // The record was written by this same process, so it is queued again by hand for
    // receivePlayerData to pick it up as if it had been loaded.
    genericData.requeueData(BlobDataKey(Player::kServerRecordChannel, saved.m_iId));
    players.receivePlayerData();
    return players.getPlayer(saved.m_iId);
  }

  // Builds the join packet: message id, name, then optionally the look. The look is serialized
  // into a stream of its own and appended from a byte boundary, since the name may end in the
  // middle of a byte.
  void join(uint64_t u, const std::string& sName, const CharacterCustomization* pLook = nullptr) {
    BitStream m;
    m.Write(uint8_t(ID_R_JOIN_REQUEST_CLIENT2SERVER));
    m.WriteString(sName);
    if (pLook) {
      BitStream look;
      pLook->serialize(look);
      m.AlignWriteToByteBoundary();
      m.WriteBytes(look.GetData(), look.GetNumberOfBytesUsed());
    }
    server.processPacket(u, m.GetData(), m.GetNumberOfBytesUsed());
  }

  // Packet layout: message id, a 32-bit client tick, then four bytes holding flags, move angle,
  // yaw and pitch in that order.
  void input(uint64_t u, uint32_t uTick, std::array<uint8_t, 4> arrBytes) {
    BitStream m;
    m.Write(uint8_t(ID_R_PLAYER_INPUT_CLIENT2SERVER));
    m.Write(uTick);
    m.WriteBytes(arrBytes.data(), 4);
    server.processPacket(u, m.GetData(), m.GetNumberOfBytesUsed());
  }

  // Null has two causes here: the user has no player, or the player has no living character. A
  // destroyed character is not returned by this one-argument lookup.
  std::shared_ptr<Character> characterOf(uint64_t u) {
    auto pPlayer = players.getPlayerByUserId(u);
    return pPlayer ? characters.getCharacter(pPlayer->m_iCharacterId) : nullptr;
  }

  void frame() {
    worlds.update();
    worlds.updateWantedCells();
  }

  // A stored record with a value (a removed one leaves a deletion behind for the clients).
  bool hasRecord(const Uuid& channel, int32_t iPlayerId) {
    const uint8_t* pData = nullptr;
    uint32_t uSize = 0;
    return genericData.getData(BlobDataKey(channel, iPlayerId), pData, uSize) ==
           BlobDataManager::Result::Success;
  }
};

// Ids count from 1 and mask bits from 0 in the order of joining, so Ada gets 1 and 0 and Bo gets 2
// and 1.
TEST_F(JoinFixture, NewPlayersAreCreatedInTurnAndGetNoCharacterFromTheJoin) {
  addWorld(kWorld, 1);
  join(kA, "Ada");
  join(kB, "Bo");
  auto pA = players.getPlayerByUserId(kA);
  auto pB = players.getPlayerByUserId(kB);
  ASSERT_TRUE(pA && pB);
  EXPECT_EQ(pA->m_iId, 1);
  EXPECT_EQ(pA->m_u8MaskBit, 0);
  EXPECT_EQ(pB->m_iId, 2);
  EXPECT_EQ(pB->m_u8MaskBit, 1);
  EXPECT_EQ(pA->m_sName, "Ada");
  EXPECT_EQ(server.getClientCommunication()->getPlayerName(kB), "Bo");
  // A new player is the game script's to place.
  EXPECT_EQ(pA->m_iCharacterId, -1);
  // A restore would show up after a frame, so the character id is checked on both sides of it: the
  // join has left no delayed request for a new player.
  frame();
  EXPECT_EQ(pA->m_iCharacterId, -1);
  // Published to the clients, each with an inventory and a carry container of its own.
  EXPECT_TRUE(hasRecord(Player::kPublicRecordChannel, 1));
  EXPECT_NE(pA->m_iInventoryContainerId, pB->m_iInventoryContainerId);
  ASSERT_NE(containers.getContainer(pA->m_iCarryContainerId), nullptr);
  EXPECT_EQ(containers.getContainer(pA->m_iCarryContainerId)->getSize(), 1);
  // The join is acknowledged and announced.
  auto msgs = drain(kA);
  ASSERT_GE(msgs.size(), 2u);
  // The acceptance is the single id byte and must come first; the announcement follows it.
  EXPECT_EQ(msgs[0], std::vector<uint8_t>{ID_R_JOIN_ACCEPTED_SERVER2CLIENT});
}

TEST_F(JoinFixture, CustomisationIsVettedAgainstTheCatalogue) {
  CharacterCustomizationManager catalogue;
  const Uuid known = CharacterCustomization::defaultGarment(3);
  catalogue.addGarment(known);
  CharacterCustomization look = CharacterCustomization::makeDefault();
  look.characterType = 1;
  look.garments[3] = known;
  // This garment is not in the catalogue, so slot 4 falls back to its own default, while the type
  // and the known garment in slot 3 are kept. One bad slot does not discard the whole look.
  look.garments[4] = Uuid::fromString("deadbeef-0000-4000-8000-000000000001");
  join(kA, "Ada", &look);
  auto pA = players.getPlayerByUserId(kA);
  ASSERT_TRUE(pA);
  EXPECT_EQ(pA->m_customization.characterType, 1);
  EXPECT_EQ(pA->m_customization.garments[3], known);
  EXPECT_EQ(pA->m_customization.garments[4], CharacterCustomization::defaultGarment(4));
}

TEST_F(JoinFixture, ReturningPlayerIsRestoredIntoItsSavedCellOnceTheCellLoads) {
  for (uint32_t uMode : {1u, 15u}) { // static terrain finishes the request; the other keeps it loaded
    SCOPED_TRACE(uMode);
    setMode(uMode);
    // The second pass reuses the world id, so the world of the first pass has to go before a fresh
    // one with no requests is added.
    worlds.removeWorld(kWorld);
    auto pWorld = addWorld(kWorld, uMode);
    // Widens the world so that the saved place lies inside it. With cells 64 wide, x -0.5 gives
    // cell -1 and y 70 gives cell 1; outside the bounds the join would spawn a new character
    // instead of requesting a cell.
    pWorld->m_terrainInfo.iCellMinX = -2;
    pWorld->m_terrainInfo.iCellMaxY = 2;
    // A different user for each pass, as the first one already has a character by the time the
    // second pass starts.
    const uint64_t uUser = uMode == 1 ? kA : kB;
    auto pPlayer = savedPlayer(uUser, kWorld, Vec3(-0.5f, 70.0f, 3.0f));
    join(uUser, "Back");
    // The join itself does no more than queue one request, with the player as its owner. The
    // character is created later, when the frame serves that request.
    ASSERT_EQ(pWorld->getLoadRequests().size(), 1u);
    const CellLoadRequest& request = pWorld->getLoadRequests()[0];
    EXPECT_EQ(request.iX, -1); // floor division: -0.5 lies in cell -1
    EXPECT_EQ(request.iY, 1);
    EXPECT_EQ(request.pOwner, pPlayer);
    EXPECT_EQ(characterOf(uUser), nullptr); // only once the cell is there

    frame();
    auto pCharacter = characterOf(uUser);
    ASSERT_TRUE(pCharacter);
    EXPECT_EQ(pCharacter->getWorldId(), kWorld);
    EXPECT_EQ(pCharacter->m_position, Vec3(-0.5f, 70.0f, 3.0f));
    EXPECT_FLOAT_EQ(pCharacter->m_fYaw, 1.25f);
    EXPECT_FLOAT_EQ(pCharacter->m_fPitch, -0.5f);
    EXPECT_EQ(pCharacter->getOwnerUserId(), uUser);
    EXPECT_TRUE(pCharacter->isPlayer());
    EXPECT_EQ(pCharacter->getOwnerId(), pPlayer->m_iId);
    EXPECT_EQ(pCharacter->m_movementSettings, CharacterMovementSettings());
    // Its work done, the request goes with the next update.
    EXPECT_EQ(pWorld->getLoadRequests()[0].iState, CellLoadRequest::Finished);
    // The lookup in the other direction, from character to user, is what lets a warning about a
    // character reach the right client.
    EXPECT_EQ(server.getClientCommunication()->getGameServices()->findUserOfCharacter(pCharacter->getId()),
              uUser);
    // Further frames make no second character.
    frame();
    EXPECT_EQ(characterOf(uUser), pCharacter);
    EXPECT_TRUE(pWorld->getLoadRequests().empty());
  }
}

// The saved x of 200 lies in cell 3 while the world has just cell (0, 0), so no request is made
// and the join creates the character at once, at a point chosen by mode. The position is replaced,
// but the saved view is not.
TEST_F(JoinFixture, SavedCellOutsideTheWorldSpawnsANewCharacterAtTheModesPoint) {
  struct Case {
    uint32_t uMode;
    bool bGround;
    Vec3 expected;
  } cases[] = {
      {14, false, Vec3(-2357.6f, -2624.2f, 8.72f)},
      {15, false, Vec3(0.0f)},
      {1, false, Vec3(16.0f, 16.0f, 512.0f)}, // no physics to drop it in
      {1, true, Vec3(16.0f, 16.0f, 0.7f)},    // the capsule's foot on the ground at z 0
  };
  // Incremented before use, so the passes run as users 101 to 104 and none meets a player or
  // character of an earlier pass.
  uint64_t uUser = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uMode);
    setMode(c.uMode);
    worlds.removeWorld(kWorld);
    auto pWorld = std::make_shared<World>(kWorld); // one outdoor cell (0, 0)
    worlds.addWorld(pWorld);
    std::unique_ptr<btBoxShape> pBox;
    std::unique_ptr<btCollisionObject> pGround;
    if (c.bGround) {
      tls_threadContext = ThreadContext::Synchronized;
      pWorld->m_pPhysics = std::make_shared<PhysicsBase>();
      pWorld->m_pPhysics->createWorlds(kWorld);
      // Bullet takes half extents: the box is 1 high and centred at z -0.5, so its top is at z 0.
      // It reaches from -50 to 50 in x and y and so lies under the spawn point at 16, 16.
      pBox = std::make_unique<btBoxShape>(btVector3(50, 50, 0.5f));
      pGround = std::make_unique<btCollisionObject>();
      pGround->setCollisionShape(pBox.get());
      pGround->getWorldTransform().setOrigin(btVector3(0, 0, -0.5f));
      // Group 1 with mask -1, which has every bit set, so the ground's own filter excludes no
      // group of rays.
      pWorld->m_pPhysics->getTickRaycastWorld()->addCollisionObject(pGround.get(), 1, -1);
    }
    ++uUser;
    server.getClientCommunication()->addClient(uUser);
    savedPlayer(uUser, kWorld, Vec3(200.0f, 0.0f, 5.0f));
    // The same line is expected in each pass; without clearing, one left by an earlier pass would
    // satisfy the check.
    console.clear();
    join(uUser, "Far");
    EXPECT_TRUE(console.contains("Requesting character outside of world bounds. Spawn new character."));
    EXPECT_TRUE(pWorld->getLoadRequests().empty());
    // No frame is run before this: unlike a restore, the spawn does not wait for a cell.
    auto pCharacter = characterOf(uUser);
    ASSERT_TRUE(pCharacter);
    EXPECT_NEAR(pCharacter->m_position.x, c.expected.x, 1e-3f);
    EXPECT_NEAR(pCharacter->m_position.y, c.expected.y, 1e-3f);
    // Height has a wider tolerance than x and y because in the ground case it comes from a physics
    // query, not from a constant.
    EXPECT_NEAR(pCharacter->m_position.z, c.expected.z, 0.05f);
    EXPECT_FLOAT_EQ(pCharacter->m_fYaw, 1.25f); // the player's view is kept
    // Bullet's world keeps a plain pointer to the object, and pGround is freed at the end of this
    // pass while the world still exists.
    if (pGround) pWorld->m_pPhysics->getTickRaycastWorld()->removeCollisionObject(pGround.get());
  }
}

TEST_F(JoinFixture, SavedWorldIsFoundWaitingOrLoadedFromItsRecipeElseThePlayerJoinsWithoutCharacter) {
  // World 9 is neither present nor stored as a recipe. The join must still be accepted, just
  // without a character.
  savedPlayer(kA, 9, Vec3(1.0f, 1.0f, 1.0f));
  join(kA, "Lost");
  EXPECT_TRUE(console.contains("Failed to load world 9 when loading character for user 20"));
  EXPECT_TRUE(console.contains("Load world 9 failed! No world info found."));
  EXPECT_EQ(characterOf(kA), nullptr);
  auto msgs = drain(kA);
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs[0], std::vector<uint8_t>{ID_R_JOIN_ACCEPTED_SERVER2CLIENT});

  // With its recipe stored the world is made, waits for the next update and then loads the cell.
  worlds.storeWorldInfo(7, WorldInfo{});
  savedPlayer(kB, 7, Vec3(-65.0f, 3.0f, 1.0f));
  join(kB, "Found");
  // A world made during a join is first found under getPendingWorld alone. It can already take
  // load requests there, and the frame moves it to getWorld and serves them. The cell is -2
  // because -65 / 64 is about -1.02, rounded down.
  EXPECT_EQ(worlds.getWorld(7), nullptr);
  ASSERT_TRUE(worlds.getPendingWorld(7));
  EXPECT_EQ(worlds.getPendingWorld(7)->getLoadRequests().at(0).iX, -2);
  frame();
  ASSERT_TRUE(worlds.getWorld(7));
  ASSERT_TRUE(characterOf(kB));
  EXPECT_EQ(characterOf(kB)->getWorldId(), 7);
}

TEST_F(JoinFixture, OnlyRestoringModesGiveAReturningPlayerItsCharacter) {
  for (uint32_t uMode : {5u, 6u, 3u}) {
    SCOPED_TRACE(uMode);
    setMode(uMode);
    worlds.removeWorld(kWorld);
    // The world has mode 1 terrain in all three passes and contains the saved place, so the mode
    // of the services alone decides that nothing is restored.
    auto pWorld = addWorld(kWorld, 1);
    const uint64_t uUser = 200 + uMode;
    server.getClientCommunication()->addClient(uUser);
    savedPlayer(uUser, kWorld, Vec3(1.0f, 1.0f, 1.0f));
    join(uUser, "Challenger");
    frame();
    // A finished request stays in the list until the next update, so an empty list after a single
    // frame shows that none was ever made.
    EXPECT_TRUE(pWorld->getLoadRequests().empty());
    EXPECT_EQ(characterOf(uUser), nullptr);
  }
}

TEST_F(JoinFixture, UnusablePositionsAreTakenAsTheOrigin) {
  auto pWorld = addWorld(kWorld, 1);
  // One bad component spoils the whole position: y 3 and z 4 are dropped too, and the character
  // stands at 0, 0, 0. The request goes to cell 0 and the restore runs as usual.
  savedPlayer(kA, kWorld, Vec3(std::numeric_limits<float>::quiet_NaN(), 3.0f, 4.0f));
  join(kA, "Nan");
  ASSERT_EQ(pWorld->getLoadRequests().size(), 1u);
  EXPECT_EQ(pWorld->getLoadRequests()[0].iX, 0);
  frame();
  ASSERT_TRUE(characterOf(kA));
  EXPECT_EQ(characterOf(kA)->m_position, Vec3(0.0f));
  // The damaged place is refused by name; the player's saved motion, whole, is kept.
  EXPECT_TRUE(console.contains("Refused the saved place of player " + std::to_string(40 + int32_t(kA)) +
                               " (user " + std::to_string(kA) + "): its position is not a number"))
      << console.all();
  EXPECT_FLOAT_EQ(characterOf(kA)->m_fYaw, 1.25f);
  EXPECT_FALSE(console.contains("Refused the saved motion")) << console.all();

  // A velocity or view that is no number is refused by name too: the character starts at rest,
  // where it was saved.
  std::shared_ptr<Player> pMoving = savedPlayer(kB, kWorld, Vec3(5.0f, 6.0f, 7.0f));
  ASSERT_TRUE(pMoving);
  // The values are damaged on the live player after loading, so it is the join that has to check
  // them, not the reading of the record.
  pMoving->m_velocity = Vec3(std::numeric_limits<float>::infinity(), 0.0f, 0.0f);
  pMoving->m_fYaw = std::numeric_limits<float>::quiet_NaN();
  join(kB, "Spin");
  frame();
  ASSERT_TRUE(characterOf(kB));
  EXPECT_TRUE(console.contains("Refused the saved motion of player " + std::to_string(40 + int32_t(kB))))
      << console.all();
  EXPECT_EQ(characterOf(kB)->m_position, Vec3(5.0f, 6.0f, 7.0f));
  // Place and motion are judged separately: the saved position survives although the velocity and
  // the yaw were refused.
  EXPECT_EQ(characterOf(kB)->m_fYaw, 0.0f);

  // cellOf divides by 64 and rounds down: -64 gives -1, but -64.5 gives -2. Results are limited to
  // -33554432 and 33554431, the range in which cell times 64 still fits an int32_t, so huge and
  // infinite values end at a limit instead of overflowing the conversion.
  struct Case {
    float fValue;
    int32_t iCell;
  } cases[] = {{-0.5f, -1},
               {-1.0f, -1},
               {-64.0f, -1},
               {-64.5f, -2},
               {-65.0f, -2},
               {0.0f, 0},
               {63.9f, 0},
               {64.0f, 1},
               {1e30f, 33554431},
               {-1e30f, -33554432},
               {std::numeric_limits<float>::infinity(), 33554431}};
  for (const Case& c : cases)
    EXPECT_EQ(HostGameServices::cellOf(c.fValue), c.iCell) << c.fValue;
}

// Bits 0x60 of the flags belong to the host and the client sets the other bits, mask 0x9F. So 0x60
// with 0x05 received gives 0x65, 0xFF received over 0x00 gives 0x9F, and 0x20 with 0x80 gives
// 0xA0.
TEST_F(JoinFixture, InputReachesTheSendersCharacterAndKeepsTheHostsFlags) {
  addWorld(kWorld, 1);
  savedPlayer(kA, kWorld, Vec3(1.0f, 1.0f, 1.0f));
  join(kA, "Mover");
  frame();
  auto pCharacter = characterOf(kA);
  ASSERT_TRUE(pCharacter);
  struct Case {
    uint8_t uCurrent, uReceived, uExpected;
  } cases[] = {{0x60, 0x05, 0x65}, {0x00, 0xFF, 0x9F}, {0x20, 0x80, 0xA0}};
  for (const Case& c : cases) {
    pCharacter->m_input.uFlags = c.uCurrent;
    input(kA, 77, {c.uReceived, 64, 0, 64});
    EXPECT_EQ(pCharacter->getInput().uFlags, c.uExpected);
  }
  // A byte is 1/256 of a full turn, so 64 is a quarter turn, pi / 2. Pitch is offset by 64: byte
  // 64 means level.
  EXPECT_NEAR(pCharacter->getInput().fMoveAngle, kPi / 2, 1e-5f);
  EXPECT_NEAR(pCharacter->getInput().fYaw, 0.0f, 1e-6f);
  EXPECT_NEAR(pCharacter->getInput().fPitch, 0.0f, 1e-6f);
  EXPECT_NEAR(pCharacter->m_fYaw, 0.0f, 1e-6f); // not this machine's player: the view follows
  // Here 128 is half a turn of yaw, pi, and for pitch (128 - 64) / 256 of a turn, pi / 2. The
  // flags byte 0 clears the client's bits but leaves the host's 0x20, which the check after
  // Walker's input relies on.
  input(kA, 78, {0, 0, 128, 128});
  EXPECT_NEAR(pCharacter->getInput().fYaw, kPi, 1e-5f);
  EXPECT_NEAR(pCharacter->getInput().fPitch, kPi / 2, 1e-5f);
  EXPECT_EQ(server.getClientCommunication()->findClient(kA)->m_lastInputClientTick, 78u);
  // A player without a character: nothing to steer, nothing breaks.
  join(kB, "Walker");
  input(kB, 1, {5, 64, 0, 64});
  EXPECT_EQ(pCharacter->getInput().uFlags, 0x20);
  // The tick is recorded for the client even when there is no character to receive the input.
  EXPECT_EQ(server.getClientCommunication()->findClient(kB)->m_lastInputClientTick, 1u);
}

TEST_F(JoinFixture, LeavingSavesThePlayerDestroysItsCharacterAndARejoinRestoresIt) {
  auto pWorld = addWorld(kWorld, 1);
  auto pPlayer = savedPlayer(kA, kWorld, Vec3(10.0f, 20.0f, 30.0f));
  join(kA, "Ada");
  frame();
  auto pFirst = characterOf(kA);
  ASSERT_TRUE(pFirst);
  // Mode 1 terrain begins at cell -16, so its edge is at -16 * 64 = -1024. The x of -1500 is
  // pulled in to that, while y and z stay as they are.
  pFirst->m_position = Vec3(-1500.0f, 5.0f, 6.0f); // past the world's edge: saved clamped

  ASSERT_TRUE(server.getClientCommunication()->removeClient(kA));
  // Leaving removes the character and the public record, but the player object stays in the
  // manager. The rejoin below finds it and keeps its id and mask bit.
  EXPECT_EQ(players.getPlayerByUserId(kA), pPlayer);
  EXPECT_EQ(characters.getCharacter(pFirst->getId()), nullptr);
  // With true as second argument the lookup still finds a destroyed character, which shows that it
  // existed and was destroyed.
  EXPECT_EQ(characters.getCharacter(pFirst->getId(), true), pFirst);
  EXPECT_FALSE(hasRecord(Player::kPublicRecordChannel, pPlayer->m_iId));
  EXPECT_EQ(pPlayer->m_position, Vec3(-16.0f * 64.0f, 5.0f, 6.0f));
  const uint8_t* pData = nullptr;
  uint32_t uSize = 0;
  ASSERT_EQ(genericData.getData(BlobDataKey(Player::kServerRecordChannel, pPlayer->m_iId), pData, uSize),
            BlobDataManager::Result::Success);
  Player stored;
  BitStream record(pData, uSize, false);
  // The flag must match the one used to write the record: true selects the form kept under the
  // server channel.
  stored.deserialize(record, true);
  EXPECT_EQ(stored.m_u16WorldId, kWorld);
  EXPECT_EQ(stored.m_position, pPlayer->m_position);
  EXPECT_EQ(stored.m_uUserId, kA);
  // A warning for the character left behind is dropped at once, not kept for the user's return.
  getPhysicsHooks().fnPlayerWarning(pFirst->getId(), "WARNING_TUNNELING");
  ASSERT_TRUE(server.getClientCommunication()->addClient(kA));
  drain(kA);
  // The earlier drain emptied what was already sent; this flush would now send a warning that had
  // been kept in the queue, so an empty drain proves it was dropped.
  server.getClientCommunication()->flushQueues(*server.getSendInterface());
  EXPECT_TRUE(drain(kA).empty());

  join(kA, "Ada");
  frame();
  auto pSecond = characterOf(kA);
  ASSERT_TRUE(pSecond);
  // The restore makes a new character from the saved player and does not revive the destroyed one,
  // so the ids differ while the clamped position carries over.
  EXPECT_NE(pSecond->getId(), pFirst->getId());
  EXPECT_EQ(pSecond->m_position, Vec3(-1024.0f, 5.0f, 6.0f));
  EXPECT_EQ(players.getPlayerByUserId(kA)->m_iId, pPlayer->m_iId);
  EXPECT_EQ(players.getPlayerByUserId(kA)->m_u8MaskBit, pPlayer->m_u8MaskBit);
  (void)pWorld;
}

// A new player's record goes into the save as soon as it has a character (the game script gives it
// one after the join), not first with the periodic save: a game killed before then finds the same
// player, with its containers and place, when it is opened again.
TEST_F(JoinFixture, ANewPlayersRecordIsStoredAsSoonAsItHasACharacter) {
  addWorld(kWorld, 1);
  join(kA, "Ada");
  auto pPlayer = players.getPlayerByUserId(kA);
  ASSERT_TRUE(pPlayer);
  // The join alone stores no server record, so the record found further down must come from
  // setCharacter.
  EXPECT_FALSE(hasRecord(Player::kServerRecordChannel, pPlayer->m_iId));
  CharacterCreateInfo info;
  info.uOwnerUserId = kA;
  info.uWorldId = kWorld;
  info.position = Vec3(12.0f, -7.0f, 2.5f);
  auto pCharacter = characters.createCharacter(info, true);
  ASSERT_TRUE(pCharacter);
  // Linking the character is what triggers the store. The world and position in the record are the
  // character's, as the player had no place of its own before.
  pPlayer->setCharacter(pCharacter->getId());
  const uint8_t* pData = nullptr;
  uint32_t uSize = 0;
  ASSERT_EQ(genericData.getData(BlobDataKey(Player::kServerRecordChannel, pPlayer->m_iId), pData, uSize),
            BlobDataManager::Result::Success);
  Player stored;
  BitStream record(pData, uSize, false);
  stored.deserialize(record, true);
  EXPECT_EQ(stored.m_u16WorldId, kWorld);
  EXPECT_EQ(stored.m_position, Vec3(12.0f, -7.0f, 2.5f));
  EXPECT_EQ(stored.m_uUserId, kA);
  EXPECT_EQ(stored.m_iInventoryContainerId, pPlayer->m_iInventoryContainerId);
  EXPECT_EQ(stored.m_iCarryContainerId, pPlayer->m_iCarryContainerId);
}

// A saved record cut short or grown is refused with a line that names the player; the save's
// other players are loaded as they were.
TEST_F(JoinFixture, ADamagedSavedRecordIsRefusedByNameAndTheOthersAreLoaded) {
  addWorld(kWorld, 1);
  Player whole;
  whole.m_iId = 7;
  whole.m_uUserId = kB;
  whole.m_u16WorldId = kWorld;
  whole.m_position = Vec3(1.0f, 2.0f, 3.0f);
  players.storePlayerData(whole);
  BitStream full;
  // A whole record is 54 bytes. The first 10 make the short one, and two extra bytes make the long
  // one 56, so both kinds of wrong length are covered.
  whole.serialize(full, true);
  const std::string sShort(reinterpret_cast<const char*>(full.GetData()), 10);
  const std::string sLong =
      std::string(reinterpret_cast<const char*>(full.GetData()), full.GetNumberOfBytesUsed()) + "xx";
  struct Damaged {
    int32_t iId;
    const std::string* pBytes;
  } damaged[] = {{8, &sShort}, {9, &sLong}};
  // The raw bytes go in under the same channel, world and flags as a real player record, so they
  // reach the same reader and differ in length alone.
  for (const Damaged& d : damaged)
    ASSERT_EQ(genericData.setRawData(BlobDataKey(Player::kServerRecordChannel, d.iId), Player::kRecordWorld,
                                     Player::kServerRecordFlags, d.pBytes->data(),
                                     uint32_t(d.pBytes->size())),
              BlobDataManager::Result::Success);
  for (int32_t iId : {7, 8, 9})
    genericData.requeueData(BlobDataKey(Player::kServerRecordChannel, iId));
  // One call handles all three queued records, so refusing 8 and 9 must not stop player 7 from
  // being loaded and found by its user id.
  players.receivePlayerData();
  EXPECT_TRUE(
      console.contains("Refused the saved record of player 8: 10 bytes, not the 54 of a saved player"))
      << console.all();
  EXPECT_TRUE(console.contains("Refused the saved record of player 9: 56 bytes")) << console.all();
  EXPECT_EQ(players.getPlayer(8), nullptr);
  EXPECT_EQ(players.getPlayer(9), nullptr);
  ASSERT_TRUE(players.getPlayer(7));
  EXPECT_EQ(players.getPlayerByUserId(kB), players.getPlayer(7));
  EXPECT_EQ(players.getPlayer(7)->m_position, Vec3(1.0f, 2.0f, 3.0f));
}

TEST_F(JoinFixture, AUserWhoLeavesOrJoinsTwiceBeforeTheCellLoadsGetsNoExtraCharacter) {
  auto pWorld = addWorld(kWorld, 1);
  savedPlayer(kA, kWorld, Vec3(1.0f, 1.0f, 1.0f));
  join(kA, "Gone");
  // The request is still queued when its owner leaves. The frame must notice that the user is gone
  // and create nothing, and the next one drops the request.
  server.getClientCommunication()->removeClient(kA);
  frame();
  EXPECT_EQ(players.getPlayerByUserId(kA)->m_iCharacterId, -1);
  frame();
  EXPECT_TRUE(pWorld->getLoadRequests().empty()); // nobody is coming: the cell is not kept

  savedPlayer(kB, kWorld, Vec3(1.0f, 1.0f, 1.0f));
  join(kB, "Twice");
  // The second join comes before the cell has loaded, the third below when the character already
  // exists. Either way the user must end up with one character.
  join(kB, "Twice");
  frame();
  auto pCharacter = characterOf(kB);
  ASSERT_TRUE(pCharacter);
  join(kB, "Thrice");
  frame();
  EXPECT_EQ(characterOf(kB), pCharacter);
  // A surplus character would have taken the next id. Asking with true also catches one that was
  // made and destroyed again.
  EXPECT_EQ(characters.getCharacter(pCharacter->getId() + 1, true), nullptr);
}

TEST_F(JoinFixture, PlayerWarningsReachTheClientOfTheCharacter) {
  setMode(1); // a replaced services object leaves the hook to its successor
  addWorld(kWorld, 1);
  savedPlayer(kA, kWorld, Vec3(1.0f, 1.0f, 1.0f));
  join(kA, "Ada");
  frame();
  auto pCharacter = characterOf(kA);
  ASSERT_TRUE(pCharacter);
  // Clears the messages of the joins, so that the counts below concern the warnings alone.
  drain(kA);
  drain(kB);
  getPhysicsHooks().fnPlayerWarning(pCharacter->getId(), "WARNING_TUNNELING");
  getPhysicsHooks().fnPlayerWarning(pCharacter->getId() + 50, "WARNING_TUNNELING"); // nobody's character
  // The hook just queues its message; nothing reaches a client until the queues are flushed.
  server.getClientCommunication()->flushQueues(*server.getSendInterface());
  auto msgs = drain(kA);
  ASSERT_EQ(msgs.size(), 1u);
  BitStream m(msgs[0].data(), uint32_t(msgs[0].size()), false);
  // Fields have to be read in the order they were written: message id, title, text.
  uint8_t uId = 0;
  std::string sTitle, sText;
  m.Read(uId);
  m.ReadString(sTitle);
  m.ReadString(sText);
  EXPECT_EQ(uId, ID_R_SERVER_MESSAGE_SERVER2CLIENT);
  EXPECT_EQ(sTitle, "<WARNING>");
  EXPECT_EQ(sText, "WARNING_TUNNELING");
  EXPECT_TRUE(drain(kB).empty());
}

TEST_F(JoinFixture, GameScriptIsToldOfTheJoinOnlyWhenItListens) {
  // The argument record: the player object (userdata 10030 and the id), then the new-player flag.
  BitStream args;
  GameScript::writePlayerArgs(args, 3);
  // Numbers are written with the high byte first: 10030 is 0x272E, stored as 0, 0, 0x27, 0x2E, and
  // the player id 3 follows as 0, 0, 0, 3.
  const std::vector<uint8_t> expected = {'L', 'U', 'A', 0, 0, 0, 1, 100, 0, 0, 0x27, 0x2E, 0, 0, 0, 3};
  EXPECT_EQ(std::vector<uint8_t>(args.GetData(), args.GetData() + args.GetNumberOfBytesUsed()), expected);
  // No instance, or a class without the callback: nothing is called.
  EXPECT_FALSE(gameScript.onPlayerJoined(3, true));
  // A set reference gets past the check for an instance, but there is no class with the callback
  // behind it, so both calls still report false.
  gameScript.m_scriptRef = 5;
  EXPECT_FALSE(gameScript.onPlayerJoined(3, true));
  EXPECT_FALSE(gameScript.onPlayerLeft(3));
}

} // namespace

} // namespace join_tests
