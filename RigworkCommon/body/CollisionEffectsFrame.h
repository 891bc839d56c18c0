#pragma once
// The collision effects' work on the contacts of the physics steps. While a step runs, the
// contact-processed hook hands every contact of two effect-capable objects to recordContact, which
// keeps it as a CollisionPair in the world contact pool (128 a step; contacts without relative
// motion are skipped). Once per logic tick the task reads the pairs of the finished step: each is
// put into canonical order (a body or character on side A), sorted into impacts, rolling and
// sliding, merged per touching pair, and turned into events: rolling and sliding feed the two
// sustained players, impacts play as "Collision - Impact" (the 16 nearest to the listener) and the
// creations of several moving bodies as "Collision - Vehicle". After the frame's ticks the
// sustained players move, fade and end their looping effects.
//
// Threads: recordContact on the narrow-phase threads (the pool's lock guards its slots); rotate in
// the synchronised step while no step runs; everything else on the collision effects task.
#include "body/CollisionEffectsExtracter.h"
#include "effect/CollisionEffects.h"

#include <cstdint>
#include <mutex>
#include <vector>

class btCollisionObject;
class btManifoldPoint;

// The pairs of three steps: the one running (written), the last finished (read by the task) and
// the one before (the previous contact of a continuing pair).
class CollisionContactPool {
public:
  explicit CollisionContactPool(uint32_t uCapacity);
  // Any thread: false (dropped) when the running step's array is full.
  bool add(const CollisionPair& pair);
  void rotate();
  const std::vector<CollisionPair>& getPrevious() const { return m_vecPrevious; }
  const std::vector<CollisionPair>& getOlder() const { return m_vecOlder; }
  uint32_t getCapacity() const { return m_uCapacity; }
  size_t getCurrentCount() const;

private:
  uint32_t m_uCapacity;
  mutable std::mutex m_mutex; // guards m_vecCurrent
  std::vector<CollisionPair> m_vecCurrent, m_vecPrevious, m_vecOlder;
};

class CollisionEffectsFrame : public ICollisionEffectsFrame {
public:
  static constexpr uint32_t kWorldPoolSize = 128;
  static constexpr size_t kMaxImpactEffects = 16;

  CollisionEffectsFrame();
  ~CollisionEffectsFrame() override;
  CollisionEffectsFrame(const CollisionEffectsFrame&) = delete;
  CollisionEffectsFrame& operator=(const CollisionEffectsFrame&) = delete;

  // The pair of a contact point between two collision objects carrying proxies: object 0 is side
  // A. False when an object carries no proxy, or nothing moves against anything (every relative
  // velocity at most 1/16 m/s).
  static bool fillPair(const btManifoldPoint& point, const btCollisionObject* pObject0,
                       const btCollisionObject* pObject1, CollisionPair& pair);
  // A body or character on side A (ragdolls first, then characters, then bodies); two of a kind
  // by ascending id. Swapping exchanges the sides and turns the normal round.
  static void canonicalise(CollisionPair& pair);
  // Pairs of the same touching objects (kinds, ids, children and asset records) become one with
  // the mean of their points, velocities and normals, in key order.
  static void mergePairs(std::vector<CollisionPair>& vecPairs);
  // 0 none, 1 impact, 2 rolling, 3 sliding, for a canonical pair whose side A is a body; pPrevious
  // is the same pair in the step before, if any.
  static int classify(const CollisionPair& pair, const CollisionPair* pPrevious);

  void recordContact(const btManifoldPoint& point, const btCollisionObject* pObject0,
                     const btCollisionObject* pObject1);

  void processTick(const Vec3& listener) override;
  void finishFrame(float fFrameTime, uint32_t uTicks) override;
  void rotate() override { m_worldPool.rotate(); }

  const CollisionContactPool& getWorldPool() const { return m_worldPool; }
  const CollisionEffectsSustained& getRolling() const { return m_rolling; }
  const CollisionEffectsSustained& getSliding() const { return m_sliding; }
  // The impact events of the last tick, merged, before the nearest were played.
  const std::vector<CollisionImpactEvent>& getImpacts() const { return m_vecImpactEvents; }

private:
  CollisionContactPool m_worldPool;
  CollisionEffectsSustained m_rolling;
  CollisionEffectsSustained m_sliding;
  std::vector<CollisionPair> m_vecRollingPairs, m_vecSlidingPairs, m_vecImpactPairs;
  std::vector<CollisionImpactEvent> m_vecImpactEvents;
  VehicleCollisionMap m_mapVehicles;
};

// The frame that the contact hook's recorder fills while it lives.
extern CollisionEffectsFrame* g_rigworkCollisionEffectsFrame;
