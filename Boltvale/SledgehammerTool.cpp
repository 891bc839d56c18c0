/*
 * Runs a melee swing as a small state machine with two clocks. The swing timer, counted down in
 * tick, decides when a new swing, a chain or a guard may start; the state time, advanced in update
 * and slowed by a hit pause, decides when the blow lands and when a state ends. onEquippedUpdate
 * turns buttons into states and calls strike for a due blow, and strike may set the pause that
 * update then works off. A chained swing is queued by the button but started by update.
 */
#include "Boltvale/SledgehammerTool.h"

#include "body/CharacterPhysicsProxy.h"
#include "body/Joint.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "creation/CreationManager.h"
#include "gameplay/MeleeManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsTypes.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <cmath>
#include <set>

const Uuid SledgehammerTool::kAttack = Uuid::fromString("e7fa1286-152e-463b-a126-100478f50aa8");
const Uuid SledgehammerTool::kItem = Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8f01");

namespace {
// At or below this many seconds the swing timer counts as run out.
constexpr float kReady = 1.1920929e-7f;
constexpr int32_t kSweepMask = 0x9787;
} // namespace

// A hit pause does not slow this clock. The floor at zero absorbs a long frame: 0.01 s left and a
// 0.016 s step give 0, not -0.006.
void SledgehammerTool::tick(float fDt) { m_fSwingTimer = std::max(m_fSwingTimer - fDt, 0.0f); }

void SledgehammerTool::update(float fDt) {
  float fSpeed = 1.0f;
  if (m_eState == Attack) {
    // A fresh pause freezes the swing and lets it go again along the fourth power.
    const float c = std::clamp(m_fHitPause / kHitPause, 0.0f, 1.0f);
    // The pause is read before it is reduced, so the first update after a hit has c = 1 and speed
    // 0. With 0.015 s left, c is 0.2 and the speed is 0.8^4, about 0.41.
    fSpeed = std::pow(1.0f - c, 4.0f);
    m_fHitPause = std::max(m_fHitPause - fDt, 0.0f);
  }
  m_fStateTime += fDt * fSpeed;
  if (m_eState == Attack && m_fStateTime >= kSwingDuration) {
    if (m_bComboQueued) {
      // Flips the index between 0 and 1. startSwing clears the queue, so a third swing needs the
      // button again.
      startSwing(1 - m_uSwingIndex);
    } else {
      m_eState = Exit;
      m_fStateTime = 0.0f;
    }
  } else if (m_eState == Exit && m_fStateTime >= kExitDuration) {
    m_eState = Idle;
    m_fStateTime = 0.0f;
  }
}

void SledgehammerTool::onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState, const Vec3& rayStart,
                                        const Vec3& rayVector) {
  // State time stays past kHitTime until the swing ends, so the flag is what limits a swing to one
  // blow.
  if (m_bHitPending && m_eState == Attack && m_fStateTime >= kHitTime) {
    m_bHitPending = false;
    strike(rayStart, rayVector);
  }
  if (iPrimaryState == Pressed || iPrimaryState == Held) {
    if (m_eState != Attack) {
      if (m_fSwingTimer <= kReady) startSwing(0);
    } else if (m_fSwingTimer < kSwingDuration - kChainAfter) {
      m_bComboQueued = true;
    }
  }
  if (iSecondaryState == Pressed && m_eState != Guard && m_fSwingTimer <= kReady) {
    m_eState = Guard;
    m_fStateTime = 0.0f;
  }
  if ((iSecondaryState == Released || iSecondaryState == ReleasedNow) && m_eState == Guard) {
    m_eState = Idle;
    m_fStateTime = 0.0f;
  }
}

void SledgehammerTool::deactivate() { m_bHitPending = false; }

void SledgehammerTool::startSwing(uint32_t uIndex) {
  m_uSwingIndex = uIndex;
  m_eState = Attack;
  m_fStateTime = 0.0f;
  m_bHitPending = true;
  m_bComboQueued = false;
  m_fSwingTimer = kSwingDuration;
}

void SledgehammerTool::strike(const Vec3& rayStart, const Vec3& rayVector) {
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(m_iPlayerId) : nullptr;
  std::shared_ptr<Character> pCharacter =
      pPlayer && g_rigworkCharacterManager
          ? g_rigworkCharacterManager->getCharacter(pPlayer->m_iCharacterId, true)
          : nullptr;
  const float fLength = glm::length(rayVector);
  // The negated comparison also refuses a NaN length, which would pass a plain test for zero or
  // less.
  if (!pCharacter || !(fLength > 0.0f) || !std::isfinite(fLength)) return;
  // Keeps the direction and replaces the length: a look ray of (0, 10, 0) becomes (0, 2.4, 0).
  const Vec3 range = rayVector / fLength * kReach;
  if (g_rigworkMeleeManager)
    g_rigworkMeleeManager->meleeAttack(kAttack, kDamage, pCharacter->getWorldId(), rayStart, range,
                                       MeleeManager::kPlayerAttacker, m_iPlayerId, 0, kPower);
  // The swing's own sweep decides whether it freezes for a moment.
  std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(pCharacter->getWorldId()) : nullptr;
  // The attack has already been handed over here; without a physics world the swing merely gets no
  // pause.
  if (!pWorld || !pWorld->m_pPhysics) return;
  std::set<const btCollisionObject*> setIgnore;
  // The wielder's own raycast object is left out, or the sweep could pause the swing on the player
  // holding the tool.
  if (const std::shared_ptr<CharacterPhysicsProxy>& pProxy = pCharacter->getPhysicsProxy())
    if (pProxy->m_pInterpolatedRaycastCollisionObject)
      setIgnore.insert(pProxy->m_pInterpolatedRaycastCollisionObject);
  btSphereShape sphere(kSweepRadius);
  sphere.setMargin(kSweepRadius);
  RaycastResult hit;
  if (pWorld->m_pPhysics->convexSweepIgnoring(
          EPhysicsCastWorld::InterpolatedRaycastWorld, &sphere, btVector3(rayStart.x, rayStart.y, rayStart.z),
          btVector3(range.x, range.y, range.z), hit, setIgnore, -1, kSweepMask) &&
      countsForHitPause(hit))
    m_fHitPause = kHitPause;
}

bool SledgehammerTool::countsForHitPause(const RaycastResult& hit) {
  if (!hit.valid) return false;
  switch (hit.type) {
  case PhysicsProxyType::TerrainSurface:
  case PhysicsProxyType::TerrainAsset:
  case PhysicsProxyType::Lift:
  case PhysicsProxyType::Character:
  case PhysicsProxyType::Harvestable:
    return true;
  case PhysicsProxyType::Body: {
    if (!g_rigworkCreationManager || !g_rigworkCreationManager->getBody(int32_t(hit.objectId))) return false;
    // The child index is checked against the body's present list, and an empty slot in it does not
    // count as solid.
    const auto& vecChildren = g_rigworkCreationManager->getBodyChildShapes(int32_t(hit.objectId));
    return hit.childIndex < vecChildren.size() && vecChildren[hit.childIndex] != nullptr;
  }
  case PhysicsProxyType::Joint: {
    std::shared_ptr<Joint> pJoint =
        g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(hit.objectId) : nullptr;
    return pJoint && pJoint->getBodyA();
  }
  default:
    return false;
  }
}
