#pragma once
// The collision effects' work on the contacts of the physics steps. While a step runs, the
// contact-processed hook hands every contact of two effect-capable objects to recordContact, and
// the ragdoll manager those of its ragdolls to recordRagdollContact; each keeps it as a
// CollisionPair in its pool (128 a step in the world, 64 of ragdolls; contacts without relative
// motion are skipped). Once per logic tick the task reads the pairs of the finished step: each is
// put into canonical order (a ragdoll, character or body on side A), sorted into impacts, rolling,
// sliding, the pairs of a body or character and the ragdolls', merged per touching pair, and
// turned into events: rolling and sliding feed the two sustained players, impacts play as
// "Collision - Impact" (the 16 nearest to the listener), the creations of several moving bodies
// as "Collision - Vehicle", a player's ragdoll hitting the world as "Collision - Impact"; the
// moving pairs of a body or character gather the scripts' collision callbacks, queued at the end
// of the tick. After the frame's ticks the sustained players move, fade and end their looping
// effects.
//
// Threads: the recorders on the narrow-phase and ragdoll threads (each pool's lock guards its
// slots); endTick in the synchronised step while no step runs and the task waits; everything else
// on the collision effects task.
#include "body/CollisionEffectsExtracter.h"
#include "effect/CollisionEffects.h"

#include <cstdint>
#include <functional>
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
  static constexpr uint32_t kRagdollPoolSize = 64;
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
  // What a ragdoll hitting the world plays: "Collision - Impact" at the ragdoll's point, false when
  // the pair is too slow (relative point speed below 1 m/s). The speed is the larger of the
  // normal speeds of the points and of the objects.
  struct RagdollImpact {
    float fSize = 0.0f, fSpeed = 0.0f, fEnergy = 0.0f;
  };
  static bool ragdollImpact(const CollisionPair& pair, RagdollImpact& impact);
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
  void recordRagdollContact(const btManifoldPoint& point, const btCollisionObject* pObject0,
                            const btCollisionObject* pObject1);

  void processTick(const Vec3& listener) override;
  void finishFrame(float fFrameTime, uint32_t uTicks) override;
  // Rotates both pools, then runs the gathered callbacks in the order they were gathered.
  void endTick() override;

  const CollisionContactPool& getWorldPool() const { return m_worldPool; }
  const CollisionContactPool& getRagdollPool() const { return m_ragdollPool; }
  // The merged pairs of a body or character of the last tick, before their callbacks were asked.
  const std::vector<CollisionPair>& getBodyCharacterPairs() const { return m_vecBodyCharacterPairs; }
  size_t getQueuedCallbackCount() const;
  const CollisionEffectsSustained& getRolling() const { return m_rolling; }
  const CollisionEffectsSustained& getSliding() const { return m_sliding; }
  // The impact events of the last tick, merged, before the nearest were played.
  const std::vector<CollisionImpactEvent>& getImpacts() const { return m_vecImpactEvents; }

private:
  void classifyPool(const CollisionContactPool& pool);
  void gatherCallbacks();
  void playRagdollImpacts();

  CollisionContactPool m_worldPool;
  CollisionContactPool m_ragdollPool;
  CollisionEffectsSustained m_rolling;
  CollisionEffectsSustained m_sliding;
  std::vector<CollisionPair> m_vecRollingPairs, m_vecSlidingPairs, m_vecImpactPairs;
  std::vector<CollisionPair> m_vecBodyCharacterPairs, m_vecRagdollPairs;
  mutable std::mutex m_callbackMutex; // guards m_vecCallbacks (gathered by the task, run by endTick)
  std::vector<std::function<void()>> m_vecCallbacks;
  std::vector<CollisionImpactEvent> m_vecImpactEvents;
  VehicleCollisionMap m_mapVehicles;
};

// Who hears of collisions: the scripts of the objects and of the world sit above this library, and
// their side registers here. fnCollisionCallbacks gets a moving, merged pair of a body or character
// (side A) and what it touched on the collision effects task, resolves the sides there and gives
// what queues the scripts' callbacks, run at the end of the tick on the logic side (empty when
// nobody is told).
struct CollisionCallbackServices {
  std::function<std::function<void()>(const CollisionPair& pair)> fnCollisionCallbacks;
};
void setCollisionCallbackServices(const CollisionCallbackServices* pServices);
const CollisionCallbackServices* getCollisionCallbackServices();

// The frame that the contact hook's recorder fills while it lives.
extern CollisionEffectsFrame* g_rigworkCollisionEffectsFrame;
