#pragma once
// The lift registry: every lift of the game by id (one per owning player), their per-tick passes
// and the physics hand-over of their proxies. The host creates lifts; clients and the save load
// register the ones they receive.
//
// Threads: the game-logic side only (its ticks, the request handlers, the object receiver).
#include "core/math/Vec3.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

class Lift;
class PhysicsProxy;
class RigidBody;
class btCollisionObject;

class LiftManager {
public:
  LiftManager();
  ~LiftManager();
  LiftManager(const LiftManager&) = delete;
  LiftManager& operator=(const LiftManager&) = delete;

  // Host only: a new lift with a new id (kind 4) in the world, its physics built, placed at the
  // position's cells (cut toward zero) at the level, and registered. Empty on a client.
  std::shared_ptr<Lift> createLift(uint64_t uOwner, uint16_t uWorldId, const Vec3& position, int32_t iLevel);
  // A taken id is refused (false), the first lift kept. Bodies waiting for the lift join it.
  bool addLift(const std::shared_ptr<Lift>& pLift);
  // Client: a body whose state named a lift that has not arrived yet joins that lift when it does
  // (taking its id again), unless its state has named another lift since.
  void awaitLift(uint32_t uLiftId, const std::shared_ptr<RigidBody>& pBody);
  // Takes the lift's physics out of its world and forgets it; false when it was not registered.
  bool removeLift(const std::shared_ptr<Lift>& pLift);
  // Empty when no lift has the id or it is being destroyed.
  std::shared_ptr<Lift> getLift(uint32_t uId) const;
  // The first lift of the owner (being destroyed or not); empty when none.
  std::shared_ptr<Lift> getLiftByOwner(uint64_t uOwner) const;
  const std::unordered_map<uint32_t, std::shared_ptr<Lift>>& getLifts() const { return m_worldLiftMap; }
  // Leaving the game (host): every lift lets go of the bodies on it and is flagged for destruction.
  void destroyAll();

  // Once a tick, before the lifts move: puts the proxies that are in no world yet into their
  // world's physics, applies the level requests (host), queues every lift for every client (host)
  // and removes the lifts marked destroyed.
  void tick();
  // Per physics tick of a world: one movement step of each of its lifts.
  void prePhysicsTick(uint16_t uWorldId);

  // The physics of a world as far as lifts need it, installed by the owner of the worlds' physics:
  // adding a proxy (false while the world has no physics) and taking it out again.
  std::function<bool(uint16_t uWorldId, PhysicsProxy* pProxy)> m_fnAddProxyToWorld;
  std::function<void(uint16_t uWorldId, PhysicsProxy* pProxy)> m_fnRemoveProxyFromWorld;
  // Wakes the bodies of the world that touch the probe (bodies resting on a sinking platform).
  std::function<void(uint16_t uWorldId, btCollisionObject* pProbe)> m_fnWakeBodiesTouching;
  // Refreshes a moved object's bounds in a ray-cast world (1 tick, 2 interpolated) of the world.
  std::function<void(uint16_t uWorldId, btCollisionObject* pObject, int iWorld)> m_fnRefreshBounds;
  // The client side of a lift registered (after it joined) and of one removed (before it goes),
  // installed by the game: its graphics and its placing sound.
  std::function<void(const std::shared_ptr<Lift>& pLift)> m_fnLiftAdded;
  std::function<void(const std::shared_ptr<Lift>& pLift)> m_fnLiftRemoved;

private:
  std::unordered_map<uint32_t, std::shared_ptr<Lift>> m_worldLiftMap;
  std::unordered_multimap<uint32_t, std::weak_ptr<RigidBody>> m_mapAwaitingBodies;
};

extern LiftManager* g_rigworkLiftManager;
