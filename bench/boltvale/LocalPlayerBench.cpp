// The local player's frame over a world of 10,000 blocks on a ground: the frame's input pass, its
// update (held item, camera, the interaction ray, use and tinker, the held tool) and its logic
// update (the held tool's buttons and the placement ghost of the held block over the aimed cell),
// against the bare work it stands on: one ray cast of the same length through the same physics
// world and the camera's view transform made from the same yaw and pitch. Goal: within 2x.
#include <benchmark/benchmark.h>

#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/player/MyPlayer.h"
#include "body/BodyPhysicsProxy.h"
#include "body/TerrainProxies.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/GameSettings.h"
#include "core/task/ThreadContext.h"
#include "creation/CreationManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "physics/PhysicsBase.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <glm/gtc/matrix_transform.hpp>
#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <memory>

namespace {

constexpr int32_t kBlocks = 10000;
constexpr int32_t kRow = 100;
constexpr int32_t kPlayer = 3, kCharacter = 40, kOtherCharacters = 15;

struct PlayerScene {
  PlayerScene() {
    tls_threadContext = ThreadContext::Synchronized;
    settings.setInt("FOV", 1);
    settings.setInt("VehicleCameraMode", 2);
    settings.setInt("CameraShake", 1);
    pPhysics = std::make_shared<PhysicsBase>();
    pPhysics->createWorlds(1);
    pWorld = std::make_shared<World>(uint16_t(1));
    worlds.addWorld(pWorld);
    pWorld->m_pPhysics = pPhysics;
    worlds.setGameMode(1);
    // The ground as the terrain gives it: a surface proxy in the three worlds.
    pGroundShape = std::make_unique<btBoxShape>(btVector3(100.0f, 100.0f, 0.5f));
    btTransform ground = btTransform::getIdentity();
    ground.setOrigin(btVector3(0.0f, 0.0f, -0.5f));
    pGround = std::make_shared<TerrainSurfacePhysicsProxy>();
    pGround->m_uWorldId = 1;
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, pGroundShape.get(), btVector3(0, 0, 0));
    // The proxy owns its three objects.
    auto* pGroundBody = new btRigidBody(info);
    auto* pGroundTick = new btCollisionObject();
    auto* pGroundShown = new btCollisionObject();
    for (btCollisionObject* pObject :
         {static_cast<btCollisionObject*>(pGroundBody), pGroundTick, pGroundShown}) {
      pObject->setCollisionShape(pGroundShape.get());
      pObject->setWorldTransform(ground);
      pObject->setUserPointer(pGround.get());
      pObject->setCollisionFlags(pObject->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    }
    pGround->m_pDynamicsWorldRigidBody = pGroundBody;
    pGround->m_pTickRaycastCollisionObject = pGroundTick;
    pGround->m_pInterpolatedRaycastCollisionObject = pGroundShown;
    if (pPhysics->addProxyToWorlds(pGround.get())) pPhysics->addTerrainSurfaceRigidBody(pGroundBody);
    // A plate of blocks ahead of the player, 25 m square, that the look ray passes over.
    pCompound = std::make_unique<btCompoundShape>();
    pBlock = std::make_unique<btBoxShape>(btVector3(0.125f, 0.125f, 0.125f));
    for (int32_t i = 0; i < kBlocks; ++i) {
      btTransform local = btTransform::getIdentity();
      local.setOrigin(btVector3(0.25f * float(i % kRow) - 12.5f, 0.25f * float(i / kRow) + 6.0f, 0.125f));
      pCompound->addChildShape(local, pBlock.get());
    }
    pPlate = std::make_shared<BodyPhysicsProxy>(uint16_t(1), 2, pCompound.get(), 0.0f,
                                                btTransform::getIdentity(), uint8_t(0));
    pPhysics->addBodyProxyPair(pPlate);
    pPhysics->tick(0.025f);
    pPhysics->flushRequestQueue();
    pPhysics->updateInterpolatedWorld();

    // The rotation set every block turns by, as the game's database names it.
    Json::Value sets;
    Json::Reader().parse(R"({"rotationSet": [{"name": "SquareBlock", "rotation": [
        {"up": "Z", "east": "X"}, {"up": "Z", "east": "Y"}, {"up": "Z", "east": "-X"}, {"up": "Z", "east": "-Y"}]}]})",
                         sets);
    shapes.readRotationSets(sets, Uuid(), "bench");
    ShapeDefinition& block = shapes.m_shapeMap[kBlock];
    block.m_uuid = kBlock;
    block.m_uFlags = ShapeFlag::Block | ShapeFlag::BoxCollision | ShapeFlag::ShowInInventory;
    pCharacter = std::make_shared<Character>(kCharacter);
    pCharacter->m_uWorldId = 1;
    pCharacter->m_position = Vec3(0.0f, 0.0f, 0.9f);
    characters.addCharacter(pCharacter);
    // Other players' characters about the ground, as a hosted game has them.
    for (int32_t i = 1; i <= kOtherCharacters; ++i) {
      auto pOther = std::make_shared<Character>(kCharacter + i);
      pOther->m_uWorldId = 1;
      pOther->m_position = Vec3(2.0f * float(i) - 16.0f, -10.0f, 0.9f);
      characters.addCharacter(pOther);
    }
    pPlayer = players.addPlayer(kPlayer);
    pPlayer->m_iCharacterId = kCharacter;
    pMe = std::make_unique<MyPlayer>(kPlayer);
    pMe->initialize(); // the creative hotbar: the block in slot 1, selected
    // Looking down ahead at the ground two metres away, the held block's ghost over it.
    pMe->setView(0.0f, -0.6f);
  }
  ~PlayerScene() {
    pMe->shutdown();
    pMe.reset();
    pPhysics->removeBodyProxyPair(pPlate);
    pPhysics->removeTerrainSurfaceRigidBody(pGround->m_pDynamicsWorldRigidBody);
    pPhysics->removeProxyFromWorlds(pGround.get());
  }

  const Uuid kBlock = Uuid::fromString("a6c6ce30-dd47-4587-b475-085d55c6a3b4");
  // The game always has its settings: the camera reads the player's choices from them each frame.
  GameSettings settings;
  ShapeManager shapes;
  CreationManager creations;
  WorldManager worlds;
  PlayerManager players;
  // The manager every game instance runs, the host's included.
  CharacterManagerClient characters;
  std::shared_ptr<World> pWorld;
  std::shared_ptr<PhysicsBase> pPhysics;
  std::unique_ptr<btBoxShape> pGroundShape, pBlock;
  std::unique_ptr<btCompoundShape> pCompound;
  std::shared_ptr<TerrainSurfacePhysicsProxy> pGround;
  std::shared_ptr<BodyPhysicsProxy> pPlate;
  std::shared_ptr<Character> pCharacter;
  std::shared_ptr<Player> pPlayer;
  std::unique_ptr<MyPlayer> pMe;
};

void BM_LocalPlayerFrame(benchmark::State& state) {
  PlayerScene scene;
  MyPlayer& me = *scene.pMe;
  uint32_t uHits = 0, uGhosts = 0;
  for (auto _ : state) {
    me.preTick();
    me.update(1.0f / 60.0f);
    me.logicUpdate(1.0f / 60.0f);
    uHits += me.getLookTarget().valid != 0 ? 1u : 0u;
    uGhosts += me.getConstruction().getValidity() == Construction::Valid ? 1u : 0u;
  }
  if (uHits != uint32_t(state.iterations())) state.SkipWithError("the look ray missed the ground");
  if (uGhosts != uint32_t(state.iterations())) state.SkipWithError("no valid placement ghost");
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LocalPlayerFrame);

// The same frame with the character manager's once-a-frame step before drawing (every character's
// animation record kept, 16 characters), as a hosted game runs the two together.
void BM_LocalPlayerFrameWithCharacters(benchmark::State& state) {
  PlayerScene scene;
  MyPlayer& me = *scene.pMe;
  uint32_t uGhosts = 0;
  for (auto _ : state) {
    me.preTick();
    me.update(1.0f / 60.0f);
    me.logicUpdate(1.0f / 60.0f);
    scene.characters.updateCharacterGraphics();
    uGhosts += me.getConstruction().getValidity() == Construction::Valid ? 1u : 0u;
  }
  if (uGhosts != uint32_t(state.iterations())) state.SkipWithError("no valid placement ghost");
  if (scene.characters.getAnimatedCharacter(kCharacter + kOtherCharacters) == nullptr)
    state.SkipWithError("a character has no animation record");
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LocalPlayerFrameWithCharacters);

void BM_BareRayAndTransform(benchmark::State& state) {
  PlayerScene scene;
  MyPlayer& me = *scene.pMe;
  me.update(1.0f / 60.0f);
  const Vec3 eye = me.getEyePosition();
  const Vec3 direction = me.getLookDirection();
  const float fReach = MyPlayer::kInteractionRange;
  btCollisionWorld* pWorld = scene.pPhysics->getInterpolatedRaycastWorld();
  const btVector3 from(eye.x, eye.y, eye.z);
  const btVector3 to = from + btVector3(direction.x, direction.y, direction.z) * fReach;
  uint32_t uHits = 0;
  float fYaw = me.getYaw(), fPitch = me.getPitch();
  for (auto _ : state) {
    btCollisionWorld::ClosestRayResultCallback hit(from, to);
    pWorld->rayTest(from, to, hit);
    uHits += hit.hasHit() ? 1u : 0u;
    const glm::vec3 look(-std::sin(fYaw) * std::cos(fPitch), std::cos(fYaw) * std::cos(fPitch),
                         std::sin(fPitch));
    const glm::mat4 view = glm::lookAt(glm::vec3(eye), glm::vec3(eye) + look, glm::vec3(0.0f, 0.0f, 1.0f));
    benchmark::DoNotOptimize(view);
    benchmark::ClobberMemory();
  }
  if (uHits != uint32_t(state.iterations())) state.SkipWithError("the bare ray missed the ground");
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_BareRayAndTransform);

} // namespace
