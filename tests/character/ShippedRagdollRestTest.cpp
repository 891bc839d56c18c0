// The shipped character's free ragdoll on a real physics world: after a tumble onto flat ground
// every collider comes to rest, none keeps turning in place.
#include "Resources/MeshVertexFormat.h"
#include "Resources/ResourceManager.h"
#include "body/CharacterPhysicsProxy.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "character/RagDollFree.h"
#include "character/RagdollColliders.h"
#include "core/io/DirectoryManager.h"
#include "physics/RagdollManager.h"
#include "support/LogCapture.h"
#include "support/PhysicsTestWorld.h"
#include "support/TempDir.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace shipped_ragdoll_rest_test {

namespace {

class ShippedRagdoll : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    DirectoryManager::addKey("$CACHE_DATA", m_cache.path().string());
    m_scene.addGround();
    m_ragdolls.setWorld(m_scene.m_pPhysics);
    m_pCharacter = std::make_shared<Character>(7);
    m_pCharacter->m_position = Vec3(0, 0, 1.0f);
    m_pCharacter->addToWorlds(CharacterWorlds{m_scene.physics().getDynamicsWorld(),
                                              m_scene.physics().getTickRaycastWorld(),
                                              m_scene.physics().getInterpolatedRaycastWorld(), nullptr});
    auto pMesh = std::make_shared<AnimatedMesh>();
    ASSERT_TRUE(pMesh->setBaseRenderable("$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend",
                                         MeshFlags::MESH_POSITION | MeshFlags::MESH_SKIN, true))
        << m_log.all();
    m_animated.m_sRagdollFile = "$GAME_DATA/Character/Ragdolls/default_ragdoll.json";
    m_animated.initialise(pMesh, false, 0, false);
    frames(10);
  }
  void TearDown() override {
    if (m_pCharacter) m_pCharacter->removeFromWorlds();
  }
  void frames(int iCount) {
    for (int i = 0; i < iCount; ++i) {
      m_pCharacter->tick();
      m_pCharacter->applyInput(0);
      m_scene.frame(1, 0.0125f);
      m_ragdolls.run(0.025f);
      m_pCharacter->updateVelocity();
      m_animated.update(*m_pCharacter, 0.025f);
    }
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_cache;
  ResourceManager m_resources{0};
  TestScene m_scene;
  RagdollManager m_ragdolls;
  std::shared_ptr<Character> m_pCharacter;
  AnimatedCharacter m_animated;
};

// Knocked over as an explosion would (thrown at 5 m/s and turning head over heels), or dropped
// where it stands: the ragdoll comes to rest on the ground, every collider still for a whole second
// within ten seconds. Thin limbs turn about their own length with very little inertia; a joint
// whose spring or damper overshoots there flips a hand or an arm back and forth every tick, at
// 12 to 20 rad/s, for as long as the ragdoll lasts.
TEST_F(ShippedRagdoll, EveryColliderComesToRestAfterATumbleOntoFlatGround) {
  struct Case {
    const char* szWhat;
    Vec3 throwSpeed; // m/s
    Vec3 spin;       // rad/s
  } arrCases[] = {{"thrown over sideways", Vec3(5.0f, 0.0f, 5.0f), Vec3(0.0f, 4.0f, 0.0f)},
                  {"thrown over backwards", Vec3(0.0f, -4.0f, 3.0f), Vec3(-3.0f, 0.0f, 1.0f)},
                  {"dropped where it stands", Vec3(0.0f), Vec3(0.0f)}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    m_pCharacter->m_uStateFlags |= 0x20;
    frames(1);
    RagDollFree* pFree = m_animated.getFreeRagdoll();
    ASSERT_TRUE(pFree && pFree->isRunning()) << m_log.all();
    ASSERT_EQ(pFree->getColliders().size(), 11u);
    if (c.throwSpeed != Vec3(0.0f)) {
      ASSERT_TRUE(m_pCharacter->addTumbleImpulse(c.throwSpeed / float(pFree->m_pBody->getInvMass())));
      frames(1);
      pFree->m_pBody->setAngularVelocity(btVector3(c.spin.x, c.spin.y, c.spin.z));
    }
    // Seconds of one tick each until a whole second passes with every collider still.
    int iStillTicks = 0, iTicks = 0;
    float fFastestTurn = 0.0f;
    size_t uFastest = 0;
    for (; iTicks < 400 && iStillTicks < 40; ++iTicks) {
      frames(1);
      bool bStill = true;
      for (size_t k = 0; k < pFree->getColliders().size(); ++k) {
        const btRigidBody& body = *pFree->getColliders()[k].pBody;
        const float fTurn = float(body.getAngularVelocity().length());
        bStill = bStill && fTurn < 1.0f && body.getLinearVelocity().length() < 0.2f;
        if (iTicks >= 200 && fTurn > fFastestTurn) fFastestTurn = fTurn, uFastest = k;
        const btVector3& o = body.getWorldTransform().getOrigin();
        ASSERT_TRUE(std::isfinite(float(o.x())) && std::isfinite(float(o.y())) &&
                    std::isfinite(float(o.z())));
      }
      iStillTicks = bStill ? iStillTicks + 1 : 0;
    }
    EXPECT_EQ(iStillTicks, 40) << "after " << iTicks << " ticks collider " << uFastest
                               << " still turns at up to " << fFastestTurn << " rad/s";
    for (size_t k = 0; k < pFree->getColliders().size(); ++k)
      EXPECT_GT(float(pFree->getColliders()[k].pBody->getWorldTransform().getOrigin().z()), -0.1f)
          << "collider " << k << " above the ground";
    if (c.throwSpeed != Vec3(0.0f)) {
      // It did fall: the chest lies low, away from where it stood.
      const btVector3& chest = pFree->m_pRootBody->getWorldTransform().getOrigin();
      EXPECT_LT(float(chest.z()), 0.5f);
      EXPECT_GT(float(chest.x() * chest.x() + chest.y() * chest.y()), 1.0f);
    }
    // Up again for the next case, where it stood.
    m_pCharacter->m_uStateFlags &= uint8_t(~0x20);
    frames(40);
    ASSERT_FALSE(pFree->isRunning());
    m_pCharacter->m_position = Vec3(0, 0, 1.0f);
    frames(10);
  }
  EXPECT_FALSE(m_log.contains("ragdoll")) << m_log.all();
}

} // namespace

} // namespace shipped_ragdoll_rest_test
