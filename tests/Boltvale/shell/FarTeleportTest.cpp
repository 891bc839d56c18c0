// A player's character sent far across a world whose ground loads cell by cell, in a hosted game
// instance without a window: the host's own worlds, cells, physics and character manager.
#include "Boltvale/HeadlessGameFrame.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/LayerRegistrations.h"
#include "body/PhysicsProxy.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/io/DirectoryManager.h"
#include "core/task/TaskManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/NetObjManager.h"
#include "support/LogCapture.h"
#include "world/CellFeature.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace far_teleport_test {

namespace {

constexpr uint64_t kUser = 5;

class FarTeleport : public ::testing::Test {
protected:
  void SetUp() override {
    registerLayerHooks();
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    ASSERT_EQ(m_tasks.start(), 0);
    GameInfo info;
    info.m_eGameMode = 1;
    m_pGame = std::make_unique<GameInstance>(true, info);
    while (m_pGame->initManagers().eStatus != LoadProgress::Done) {
    }
    while (m_pGame->initEffectManagers().eStatus != LoadProgress::Done) {
    }
    m_pGame->loadLuaManager();
    while (m_pGame->initShapeSets().eStatus != LoadProgress::Done) {
    }
    // The creative ground made cell by cell where a player stands (32 by 32 cells).
    WorldInfo world;
    world.sScriptFile = "$GAME_DATA/Scripts/test/Worlds.lua";
    world.sScriptClass = "DynamicGround";
    m_pWorld = m_pGame->getWorldManager()->makeWorld(1, world);
    ASSERT_NE(m_pWorld, nullptr);
    m_pGame->getWorldManager()->addWorld(m_pWorld, world);
    ASSERT_FALSE(m_pWorld->m_terrainInfo.m_bStatic);
    m_pGame->setPlayerUsers([] { return std::vector<uint64_t>{kUser}; });
    std::shared_ptr<Player> pPlayer = m_pGame->getPlayerManager()->createPlayer(kUser);
    ASSERT_TRUE(pPlayer);
    CharacterCreateInfo character;
    character.uOwnerUserId = kUser;
    character.uWorldId = 1;
    character.position = Vec3(20.0f, 20.0f, 3.0f);
    m_pCharacter = g_rigworkCharacterManager->createCharacter(character, true);
    ASSERT_NE(m_pCharacter, nullptr);
    m_pCharacter->setOwner(pPlayer->m_iId, true);
    pPlayer->m_iCharacterId = m_pCharacter->getId();
    m_pGame->start();
  }
  void TearDown() override {
    m_pCharacter.reset();
    m_pWorld.reset();
    if (m_pGame) {
      m_pGame->cleanupGameObjects();
      m_pGame->cleanup();
    }
    m_pGame.reset();
    m_tasks.stop();
  }
  // Frames until the test holds, for up to a minute of a busy machine's time.
  template <typename F> bool framesUntil(F&& fnDone) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fnDone()) {
      if (std::chrono::steady_clock::now() > until) return false;
      playHeadlessFrame(*m_pGame, m_tasks);
    }
    return true;
  }
  bool surfaceAt(const Vec3& p) const {
    return (m_pWorld->getPresentFeatures(World::cellOfPosition(p.x), World::cellOfPosition(p.y)) &
            CellFeature::Surface) != 0;
  }
  // The height of the static ground under a point; -1e9 where there is none.
  float groundBelow(const Vec3& p) const {
    btDynamicsWorld* pWorld = m_pCharacter->getPhysicsWorld();
    if (!pWorld) return -1e9f;
    const btVector3 from(p.x, p.y, p.z + 500.0f), to(p.x, p.y, p.z - 500.0f);
    btCollisionWorld::ClosestRayResultCallback hit(from, to);
    hit.m_collisionFilterGroup = CollisionFilter::Character;
    hit.m_collisionFilterMask = CollisionFilter::Static;
    pWorld->rayTest(from, to, hit);
    return hit.hasHit() ? float(hit.m_hitPointWorld.z()) : -1e9f;
  }
  // A few seconds of play with the character on its feet where it is.
  bool settles() {
    int iStill = 0;
    return framesUntil([&] {
      iStill = m_pCharacter->m_bOnGround && glm::length(m_pCharacter->m_velocity) < 0.05f ? iStill + 1 : 0;
      return iStill > 40;
    });
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TaskManager m_tasks;
  NetObjManager m_host;
  std::unique_ptr<GameInstance> m_pGame;
  std::shared_ptr<World> m_pWorld;
  std::shared_ptr<Character> m_pCharacter;
};

// Sent to cells far from any loaded ground, the character arrives where it was sent once that
// ground is in and stands on it: it neither stays behind nor drops through the ground that was
// not there yet, and meanwhile it waits where it was sent. Sent beyond the world's border, it
// arrives at the nearest place inside the border's walls (they would push it along to wherever
// their faces meet), with a warning. Also sent into the sky of a cell that is loaded.
TEST_F(FarTeleport, TheCharacterArrivesWhereItWasSentOnceTheGroundThereIsIn) {
  ASSERT_TRUE(settles()) << m_log.all();
  const float fSpawnZ = m_pCharacter->getWorldPosition().z;
  // The creative ground's border stands at cells -16 and 15: x and y from -1024 to 1024.
  const float fInside = 1024.0f - m_pCharacter->getMovementSettings().radius - 0.05f;
  struct Case {
    Vec3 target;
    Vec3 arrival;
    const char* szWhat;
  };
  const Case arrCases[] = {
      {Vec3(-700.0f, 650.0f, fSpawnZ + 1.0f), Vec3(-700.0f, 650.0f, 0.0f),
       "eleven cells away, on the ground's level"},
      {Vec3(900.0f, -820.0f, fSpawnZ + 40.0f), Vec3(900.0f, -820.0f, 0.0f), "far away, high in the sky"},
      {Vec3(900.0f, -800.0f, fSpawnZ + 20.0f), Vec3(900.0f, -800.0f, 0.0f),
       "a few steps away in a loaded cell"},
      {Vec3(1500.0f, 30.0f, fSpawnZ + 1.0f), Vec3(fInside, 30.0f, 0.0f), "beyond the border"},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    const bool bLoaded = surfaceAt(c.arrival);
    m_log.clear();
    ASSERT_TRUE(m_pCharacter->requestTeleport(c.target));
    // It leaves at once, for where it was sent, and waits there until it has ground below.
    playHeadlessFrame(*m_pGame, m_tasks);
    const Vec3 sent = m_pCharacter->getWorldPosition();
    EXPECT_NEAR(sent.x, c.arrival.x, 0.01f);
    EXPECT_NEAR(sent.y, c.arrival.y, 0.01f);
    EXPECT_EQ(m_log.contains("outside its world"), c.target.x != c.arrival.x) << m_log.all();
    if (!bLoaded) {
      EXPECT_FALSE(surfaceAt(c.arrival)) << "the far ground is not in yet";
      bool bHeld = true;
      ASSERT_TRUE(framesUntil([&] {
        if (surfaceAt(c.arrival)) return true;
        bHeld = bHeld && glm::length(m_pCharacter->getWorldPosition() - sent) < 1e-4f;
        return false;
      })) << m_log.all();
      EXPECT_TRUE(bHeld) << "it waits where it was sent until the ground there is in";
    }
    ASSERT_TRUE(settles()) << m_log.all();
    const Vec3 at = m_pCharacter->getWorldPosition();
    EXPECT_NEAR(at.x, c.arrival.x, 0.5f);
    EXPECT_NEAR(at.y, c.arrival.y, 0.5f);
    // Standing on the ground there: the ground's own height below it, found by a ray from above.
    const float fGround = groundBelow(at);
    EXPECT_GT(at.z, fGround) << "above the ground, not under it";
    EXPECT_LT(at.z - fGround, 2.0f) << "on it";
  }
}

} // namespace

} // namespace far_teleport_test
