#pragma once
// The client's own physics object: a collision world of this client alone (never simulated, a
// broadphase that keeps no pairs) beside the physics of the shown world, and the look ray that
// searches both. One per client game, made by the client world's initialisation and freed by its
// shutdown (g_rigworkPhysics). Main thread and the game-logic side; the shown world changes only
// on the main thread between frames.
#include "core/math/MathTypes.h"
#include "physics/PhysicsTypes.h"

#include <array>
#include <memory>
#include <set>

class PhysicsBase;
class btCollisionObject;
class btCollisionWorld;
class btCollisionDispatcher;
class btBroadphaseInterface;
class btOverlappingPairCache;
class btDefaultCollisionConfiguration;

class Physics {
public:
  // The filter of the look ray: bodies, characters, terrain, harvestables, lifts, joints, voxel terrain.
  static constexpr int32_t kRayMask = 0x9F87;
  // A direction shorter than this (squared, 2^-46) casts nothing.
  static constexpr float kMinDirectionLength2 = 1.4210855e-14f;

  Physics();
  ~Physics();
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  // The shown world's physics (none while no world is shown). Held weakly: a world that goes
  // first takes its physics with it and the ray then finds nothing.
  void setPhysicsBase(const std::shared_ptr<PhysicsBase>& pPhysicsBase) { m_pPhysicsBase = pPhysicsBase; }
  std::shared_ptr<PhysicsBase> getPhysicsBase() const { return m_pPhysicsBase.lock(); }
  btCollisionWorld* getCollisionWorld() const { return m_pCollisionWorld.get(); }

  // The nearest hit of the ray from `from` to from + direction, past the object to skip: first
  // through this client's collision world, then through the shown world's drawn (interpolated)
  // ray-cast world, the nearer hit of both filling `out`. False, with `out` untouched, without a
  // shown world, for a coordinate that is not a number or a direction of no length.
  bool rayTestIgnoring(const Vec3& from, const Vec3& direction, const btCollisionObject* pSkip,
                       RaycastResult& out) const;
  // The same past a set of objects (a character stands in the drawn world as two).
  bool rayTestIgnoring(const Vec3& from, const Vec3& direction, std::set<const btCollisionObject*> setSkip,
                       RaycastResult& out) const;
  // The ray through a given world's physics and an optional own collision world, for callers
  // that name the world themselves.
  static bool rayTestIgnoring(PhysicsBase* pPhysicsBase, btCollisionWorld* pOwnWorld, const Vec3& from,
                              const Vec3& direction, std::set<const btCollisionObject*> setSkip,
                              RaycastResult& out);
  // The same past at most two objects (null entries skip nothing), without building a set: the
  // local player's look ray, once a frame, past its character's two.
  static bool rayTestIgnoring(PhysicsBase* pPhysicsBase, btCollisionWorld* pOwnWorld, const Vec3& from,
                              const Vec3& direction, const std::array<const btCollisionObject*, 2>& arrSkip,
                              RaycastResult& out);

private:
  std::weak_ptr<PhysicsBase> m_pPhysicsBase;
  std::unique_ptr<btOverlappingPairCache> m_pPairCache;
  std::unique_ptr<btDefaultCollisionConfiguration> m_pConfiguration;
  std::unique_ptr<btCollisionDispatcher> m_pDispatcher;
  std::unique_ptr<btBroadphaseInterface> m_pBroadphase;
  std::unique_ptr<btCollisionWorld> m_pCollisionWorld;
};

// The one client physics object; createPhysics refuses a second (assertion, null).
Physics* createPhysics();
void destroyPhysics(Physics* pPhysics);
extern Physics* g_rigworkPhysics;
