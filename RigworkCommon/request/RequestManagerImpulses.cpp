// Explosion impulses (a fan of rays from each point, gathered per body and applied by the world's
// physics pre-tick) and the destruction effects sent to each player.
#include "request/RequestManager.h"

#include <utility>

#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/PhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Log.h"
#include "creation/CreationManager.h"
#include "gameplay/Player.h"
#include "physics/ParallelLoop.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsTypes.h"
#include "physics/TickDynamicsWorld.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>
#include <set>

namespace {

// Compared with squared lengths, so a vector shorter than 2^-23 (about 1.2e-7) counts as zero. The
// checks against it come before a division or glm::normalize, which would give NaN for a zero
// vector.
constexpr float kTinySquared = 1.4210855e-14f; // 2^-46
constexpr int32_t kContactMask = 5;
constexpr int32_t kRayMask = 0x9787;

btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 toVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

// The returned pointer is borrowed: the local reference to the world ends with this call, so use
// it at once and do not store it.
PhysicsBase* worldPhysics(uint16_t uWorldId) {
  if (!g_rigworkWorldManager) return nullptr;
  std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(uWorldId);
  if (!pWorld) pWorld = g_rigworkWorldManager->getPendingWorld(uWorldId);
  return pWorld ? pWorld->m_pPhysics.get() : nullptr;
}

// Prefers the rigid body's origin, which is where the simulation has the character now. m_position
// serves while there is no proxy or no rigid body.
Vec3 characterPosition(const Character& character) {
  if (const auto& pProxy = character.getPhysicsProxy())
    if (pProxy->m_pDynamicsWorldRigidBody)
      return toVec3(pProxy->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin());
  return character.m_position;
}

// Collects the proxies whose objects touch the probe.
struct TouchedProxies : btCollisionWorld::ContactResultCallback {
  // A set, because the contact test reports contact by contact and the same object can come up
  // many times. Its order follows addresses, which does no harm: the proxies found merely switch
  // octant flags on.
  std::set<PhysicsProxy*> setProxies;
  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* pA, int, int,
                           const btCollisionObjectWrapper* pB, int, int) override {
    for (const btCollisionObjectWrapper* pWrapper : {pA, pB})
      if (PhysicsProxy* pProxy = PhysicsProxy::fromObject(pWrapper->getCollisionObject()))
        setProxies.insert(pProxy);
    return 0;
  }
};

} // namespace

// P, Q and R are perpendicular unit vectors, a tilted set of axes, and the signs of v along them
// pick the octant. The length of v does not matter. (1, 0, 0) gives p, q and r true, so 0 + 4 = 4;
// (0, 0, -1) gives p alone, so 3. A zero vector lands in 4, as each test accepts 0. The table and
// the corner test must both use this function, or rays would go to the wrong side.
int RequestManager::octantIndex(const Vec3& v) {
  static const Vec3 P(0.87758255f, 0.22984886f, -0.42073551f);
  static const Vec3 Q(0.0f, 0.87758255f, 0.47942555f);
  static const Vec3 R(0.47942555f, -0.42073551f, 0.77015114f);
  const bool p = glm::dot(P, v) >= 0.0f, q = glm::dot(Q, v) >= 0.0f, r = glm::dot(R, v) >= 0.0f;
  return (p ? (q ? 0 : 3) : (q ? 1 : 2)) + (r ? 4 : 0);
}

// Built on the first call as a function-local static, which C++ initialises once even when several
// threads arrive together. That matters because processImpulsePoint runs in parallel for several
// points.
const std::array<std::vector<Vec3>, 8>& RequestManager::sphereDirections() {
  static const std::array<std::vector<Vec3>, 8> s_table = [] {
    std::array<std::vector<Vec3>, 8> table;
    constexpr int kCount = 1352;
    for (int i = 0; i < kCount; ++i) {
      // Steps y evenly from -0.99926 to 0.99926 (2 / 1352 per step), while phi turns by the golden
      // angle each time. Together they spread the directions evenly over the sphere without rows
      // or poles. The modulo gives the last direction the angle 0.
      const float y = float(i) * 0.00147929f - 0.99926037f;
      const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
      const float phi = float((i + 1) % kCount) * 2.3999631f;
      const Vec3 d(r * std::cos(phi), y, r * std::sin(phi));
      table[size_t(octantIndex(d))].push_back(d);
    }
    return table;
  }();
  return s_table;
}

void RequestManager::pushCharacter(Character& character, const Vec3& impulse) {
  const auto& pProxy = character.getPhysicsProxy();
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) return;
  // A sleeping body would not be moved by the step, so it is woken before the impulse. The central
  // impulse changes the velocity without adding spin.
  pProxy->m_pDynamicsWorldRigidBody->activate(true);
  pProxy->m_pDynamicsWorldRigidBody->applyCentralImpulse(toBt(impulse));
}

// Works in two stages: a contact test with a sphere finds which octants hold something that can be
// pushed, then rays go out in those octants alone. Results are written to work and to nothing
// shared, which is what lets processImpulsePoints run several points at once. Without a physics
// world or a positive radius, work stays empty.
void RequestManager::processImpulsePoint(ImpulseWork& work) {
  const ImpulsePoint& point = work.point;
  PhysicsBase* pPhysics = worldPhysics(point.worldId);
  if (!pPhysics || !pPhysics->getDynamicsWorld()) return;
  // Written as a negated comparison so that a NaN radius is refused as well as zero and negative
  // ones.
  if (!(point.radius > 0.0f)) {
    RW_LOG_ERROR("Failed to use non-positive radius: ", point.radius);
    return;
  }
  btSphereShape sphere(point.radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(point.position)));
  TouchedProxies touched;
  // With all group bits set, the probe passes the mask test of any object whose mask is not zero,
  // so the choice rests on kContactMask against the object's own group.
  touched.m_collisionFilterGroup = -1;
  touched.m_collisionFilterMask = kContactMask;
  pPhysics->getDynamicsWorld()->contactTest(&probe, touched);

  std::array<bool, 8> arrOctants{};
  for (PhysicsProxy* pProxy : touched.setProxies) {
    const bool bDynamicBody = pProxy->getType() == PhysicsProxyType::Body &&
                              static_cast<const BodyPhysicsProxy*>(pProxy)->isDynamic();
    if (!bDynamicBody && pProxy->getType() != PhysicsProxyType::Character) continue;
    const btCollisionObject* pObject = pProxy->m_pDynamicsWorldRigidBody;
    if (!pObject) continue;
    btVector3 min, max;
    pObject->getCollisionShape()->getAabb(pObject->getWorldTransform(), min, max);
    // The bits of c choose the corner: c = 5 takes max x, min y and max z. Every octant that holds
    // a corner of the object's bounding box is marked for rays.
    for (int c = 0; c < 8; ++c) {
      const Vec3 corner(c & 1 ? max.x() : min.x(), c & 2 ? max.y() : min.y(), c & 4 ? max.z() : min.z());
      arrOctants[size_t(octantIndex(corner - point.position))] = true;
    }
  }

  const std::array<std::vector<Vec3>, 8>& table = sphereDirections();
  for (size_t uOctant = 0; uOctant < 8; ++uOctant) {
    if (!arrOctants[uOctant]) continue;
    for (const Vec3& d : table[uOctant]) {
      const Vec3 direction = glm::normalize(d);
      RaycastResult result;
      // A hit at the very end of the ray (fraction 1) counts as a miss, and so does a fraction
      // that is NaN.
      if (!pPhysics->raycast(toBt(point.position), toBt(direction * point.radius), result, kRayMask) ||
          !(result.fraction < 1.0f))
        continue;
      if (result.type == PhysicsProxyType::Character) {
        Vec4& push = work.characterPushes[int32_t(result.objectId)];
        // Sums unit directions. The sum is normalised below, so the number of rays that hit a
        // character shapes the direction of its push but not its strength.
        push += Vec4(direction, 0.0f);
      } else if (result.type == PhysicsProxyType::Body) {
        std::shared_ptr<RigidBody> pBody =
            g_rigworkCreationManager ? g_rigworkCreationManager->getBody(int32_t(result.objectId)) : nullptr;
        // A standing body still stops the ray but receives nothing. Each ray that reaches a
        // dynamic body adds one impulse at the point it hit, so a larger or nearer body collects
        // more of them.
        if (pBody && pBody->isDynamicBody())
          work.bodyImpulses[int32_t(result.objectId)].push_back(
              {Vec4(direction * point.strength, 0.0f), Vec4(toVec3(result.pointWorld), 0.0f)});
      }
    }
  }

  for (auto& [iCharacterId, push] : work.characterPushes) {
    std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(iCharacterId, true) : nullptr;
    const Vec3 s(push);
    if (!pCharacter || glm::dot(s, s) <= kTinySquared) continue;
    // Falls off linearly to 0 at the radius, with radii below 1 treated as 1. With radius 4,
    // distance 1 and strength 2 the factor is 0.75 and the push becomes 0.75 * 2 * 25 = 37.5.
    const float fFalloff =
        std::max(0.0f, 1.0f - glm::distance(characterPosition(*pCharacter), point.position) /
                                  std::max(point.radius, 1.0f));
    push = Vec4(glm::normalize(s) * fFalloff * point.strength * 25.0f, 0.0f);
  }
}

// Empties the queue into one work item per point, casts the rays, then merges the results on this
// thread in queue order, so the outcome does not depend on how the parallel ranges were scheduled.
// Body impulses wait in the world's gathered list for swapWorldQueues and applyPendingImpulses;
// character pushes are applied here.
void RequestManager::processImpulsePoints() {
  std::vector<ImpulseWork> vecWork;
  vecWork.reserve(m_impulsePointQueue.size());
  for (const ImpulsePoint& point : m_impulsePointQueue)
    vecWork.push_back({point, {}, {}});
  m_impulsePointQueue.clear();
  if (vecWork.empty()) return;
  if (vecWork.size() == 1) {
    processImpulsePoint(vecWork.front());
  } else {
    physics::parallelRange(0, int(vecWork.size()), 1, [&](int iBegin, int iEnd) {
      // Each index belongs to one range, so no two threads write to the same work item.
      for (int i = iBegin; i < iEnd; ++i)
        processImpulsePoint(vecWork[size_t(i)]);
    });
  }

  std::map<int32_t, Vec3> mapPushes;
  for (ImpulseWork& work : vecWork) {
    for (const auto& [iCharacterId, push] : work.characterPushes)
      mapPushes[iCharacterId] += Vec3(push);
    WorldInstance* pInstance = getWorldInstance(work.point.worldId);
    // A world that has left loses its body impulses here. The character pushes were added to the
    // common sum above, as characters are looked up by id and not by world.
    if (!pInstance) continue;
    // The first point that reached a body keeps its list; later points' lists for it are dropped.
    for (auto& [iBodyId, vecImpulses] : work.bodyImpulses)
      pInstance->gatheredImpulses.emplace(iBodyId, std::move(vecImpulses));
  }
  // Pushes from several points are summed as vectors first, so explosions on opposite sides
  // cancel, and the curve is applied once to the total.
  for (const auto& [iCharacterId, v] : mapPushes) {
    std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(iCharacterId, true) : nullptr;
    const float fLengthSquared = glm::dot(v, v);
    if (!pCharacter || fLengthSquared <= kTinySquared) continue;
    const float fLength = std::sqrt(fLengthSquared);
    // The square root makes large pushes grow slowly: a length of 37.5 gives about 281, 100 gives
    // about 467 and 400 about 974.
    pushCharacter(*pCharacter, v / fLength * (44.721f * std::sqrt(fLength) + 0.2f * fLength));
  }
}

void RequestManager::swapWorldQueues() {
  // The physics step cleared what it applied; what a world that did not step still holds is of an
  // older tick and goes.
  for (auto& [uWorldId, instance] : m_mapWorldInstances) {
    // Must come before the swap. Otherwise the old impulses would land in the gathered map, where
    // the next tick's emplace keeps an existing entry and would drop the new list for that body.
    instance.pendingImpulses.clear();
    std::swap(instance.pendingImpulses, instance.gatheredImpulses);
  }
}

void RequestManager::applyPendingImpulses(uint16_t uWorldId) {
  WorldInstance* pInstance = getWorldInstance(uWorldId);
  if (!pInstance) return;
  for (const auto& [iBodyId, vecImpulses] : pInstance->pendingImpulses) {
    // Looked up again by id, since the body may have gone between the logic tick and this step.
    std::shared_ptr<BodyPhysicsProxy> pProxy =
        g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(iBodyId) : nullptr;
    if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody || vecImpulses.empty()) continue;
    btRigidBody* pBody = pProxy->m_pDynamicsWorldRigidBody;
    // Dividing by the root of the count makes the total grow with the root of the number of rays:
    // one ray counts 300 times, a hundred rays 30 times each, 3000 together.
    const float fScale = 300.0f / std::sqrt(float(vecImpulses.size()));
    const btVector3 centre = pBody->getWorldTransform().getOrigin();
    for (const ImpulseAtPoint& impulse : vecImpulses) {
      Vec3 v(impulse.impulse);
      // Caps each ray's impulse at length 2.5 (6.25 is its square) before scaling, so a strength
      // of 4 acts like 2.5.
      if (glm::dot(v, v) > 6.25f) v = glm::normalize(v) * 2.5f;
      pBody->activate(true);
      // Bullet expects the point relative to the body's centre, while the ray stored it in world
      // coordinates. The offset is what makes an off-centre hit spin the body.
      pBody->applyImpulse(toBt(v * fScale), toBt(Vec3(impulse.point)) - centre);
    }
    btVector3 linear = pBody->getLinearVelocity();
    // Limits the body's whole velocity to 15, including what it had before the explosion.
    if (linear.length2() > 225.0f) linear = linear.normalized() * 15.0f;
    btVector3 angular = pBody->getAngularVelocity();
    for (int i = 0; i < 3; ++i) {
      const float f = angular[i];
      // std::clamp would pass a NaN through, because its comparisons are false for it, so NaN is
      // replaced by the lower limit. The axes are clamped one by one to one turn per second.
      angular[i] = std::isnan(f) ? -6.2831855f : std::clamp(f, -6.2831855f, 6.2831855f);
    }
    pBody->setLinearVelocity(linear);
    pBody->setAngularVelocity(angular);
  }
  // Keeps a second physics step before the next swap from applying the same impulses again.
  pInstance->pendingImpulses.clear();
}

// ---- destruction effects ----

std::vector<uint32_t> RequestManager::visitingOrder(uint32_t n, uint32_t m) {
  std::vector<uint32_t> vecOrder;
  if (n == 0) return vecOrder;
  auto isPrime = [](uint64_t p) {
    if (p < 2) return false;
    for (uint64_t d = 2; d * d <= p; ++d)
      if (p % d == 0) return false;
    return true;
  };
  // A prime larger than n shares no factor with it, so stepping by p modulo n visits each index
  // exactly once. For n = 100 and m = 32 the search starts at 104 and stops at 107, which gives 7,
  // 14, 21 and so on. A player who reaches the cap thus gets effects from across the list and not
  // just its beginning. An m of 0 is treated as 1 to avoid dividing by zero.
  uint64_t p = uint64_t(n) + n / std::max<uint32_t>(m, 1) + 1;
  while (!isPrime(p))
    ++p;
  const uint64_t uStart = p % n;
  vecOrder.reserve(n);
  // The product is 64-bit: with n = 100000 it would already outgrow 32 bits.
  for (uint64_t k = 0; k < n; ++k)
    vecOrder.push_back(uint32_t((uStart + k * p) % n));
  return vecOrder;
}

namespace {

// The world and position of the player's character; false without one.
bool playerPlace(const Player& player, uint16_t& uWorldId, Vec3& position) {
  std::shared_ptr<Character> pCharacter = player.getCharacter();
  if (!pCharacter) return false;
  uWorldId = pCharacter->getWorldId();
  position = characterPosition(*pCharacter);
  return true;
}

// Sends each player with a character up to uMax effects: the entries are visited in vecOrder and
// those in the player's world within 40 m count. place(index, worldId, position) gives false for
// an entry that is skipped without counting; fill(index, effect) completes the effect to send.
// Without an effect manager entries still count, so every player sees the same selection.
template <typename Place, typename Fill>
void sendNearbyEffects(const std::vector<std::shared_ptr<Player>>& vecPlayers,
                       const std::vector<uint32_t>& vecOrder, uint32_t uMax, Place place, Fill fill) {
  for (const auto& pPlayer : vecPlayers) {
    uint16_t uWorldId = 0;
    Vec3 position;
    if (!pPlayer || !playerPlace(*pPlayer, uWorldId, position)) continue;
    uint32_t uSent = 0;
    for (uint32_t uIndex : vecOrder) {
      if (uSent >= uMax) break;
      uint16_t uEntryWorld = 0;
      Vec3 entryPosition;
      if (!place(uIndex, uEntryWorld, entryPosition)) continue;
      const Vec3 delta = entryPosition - position;
      // 1600 is the square of 40. Entries that fail here do not use up the player's allowance.
      if (uEntryWorld != uWorldId || glm::dot(delta, delta) > 1600.0f) continue;
      ++uSent;
      if (!g_rigworkEffectManager) continue;
      PlayedEffect effect;
      effect.uWorldId = uEntryWorld;
      effect.position = entryPosition;
      fill(uIndex, effect);
      g_rigworkEffectManager->sendEffectToUser(pPlayer->m_uUserId, effect);
    }
  }
}

} // namespace

void RequestManager::sendDestroyedShapeEffects(const std::vector<std::shared_ptr<Player>>& vecPlayers) {
  const uint32_t n = uint32_t(m_vecDestroyedShapeEffects.size());
  if (n == 0) return;
  sendNearbyEffects(
      vecPlayers, visitingOrder(n, m_maxEffectsPerPlayer), m_maxEffectsPerPlayer,
      [this](uint32_t uIndex, uint16_t& uWorldId, Vec3& position) {
        const DestroyedShapeEffect& entry = m_vecDestroyedShapeEffects[uIndex];
        uWorldId = entry.worldId;
        position = entry.position;
        return true;
      },
      [this](uint32_t uIndex, PlayedEffect& effect) {
        const DestroyedShapeEffect& entry = m_vecDestroyedShapeEffects[uIndex];
        effect.uNameHash = m_destructionEffectHash;
        effect.vecParams = entry.params;
        effect.rotation = entry.rotation;
      });
  // Cleared after all players are served, and also when there are none, so an effect is offered in
  // one pass only.
  m_vecDestroyedShapeEffects.clear();
}

void RequestManager::sendDebrisEffects(const std::vector<std::shared_ptr<Player>>& vecPlayers) {
  const uint32_t n = uint32_t(m_vecDebrisPoints.size());
  if (n != 0) {
    sendNearbyEffects(
        vecPlayers, visitingOrder(n, m_maxEffectsPerPlayer), m_maxEffectsPerPlayer,
        [this](uint32_t uIndex, uint16_t& uWorldId, Vec3& position) {
          const DebrisPoint& point = m_vecDebrisPoints[uIndex];
          if (point.effectIndex < 0 || size_t(point.effectIndex) >= m_vecDebrisEffects.size()) return false;
          uWorldId = m_vecDebrisEffects[size_t(point.effectIndex)].worldId;
          position = point.position;
          return true;
        },
        [this](uint32_t uIndex, PlayedEffect& effect) {
          const DebrisPoint& point = m_vecDebrisPoints[uIndex];
          const DebrisEffect& source = m_vecDebrisEffects[size_t(point.effectIndex)];
          // The effect points from the explosion towards the lost cell. A cell at the explosion's
          // own position has no direction, so +x is used there.
          Vec3 direction = point.position - source.position;
          direction = glm::dot(direction, direction) < kTinySquared ? Vec3(1.0f, 0.0f, 0.0f)
                                                                    : glm::normalize(direction);
          effect.uNameHash = m_destructionEffectHash;
          effect.vecParams = source.params;
          effect.rotation = effectOrientation(direction);
        });
  }
  // Both lists go together, and also when there are no points: a point names its effect by index,
  // so a point kept past this pass would refer to some later effect.
  m_vecDebrisPoints.clear();
  m_vecDebrisEffects.clear();
}
