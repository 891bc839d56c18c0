#pragma once
// Contact pairs of objects simulated outside every dynamics world (debris pieces, ragdoll bodies)
// against what is in a world's tick ray-cast world. Each pair keeps its collision algorithm, and so
// its persistent manifold, from tick to tick; a pair not met in the current tick is dropped at its
// end. One thread at a time uses a cache.
#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <LinearMath/btAlignedObjectArray.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

class btCollisionAlgorithm;
class btPersistentManifold;
typedef btAlignedObjectArray<btPersistentManifold*> btManifoldArray;

struct DebrisPairRecord {
  const btCollisionObject* pObjectA = nullptr; // the moving object
  const btCollisionObject* pObjectB = nullptr; // the world object, or a second moving object
  btCollisionAlgorithm* pAlgorithm = nullptr;
  int32_t iLastTick = 0;
};

class DebrisPairCache {
public:
  explicit DebrisPairCache(btDispatcher* pDispatcher);
  ~DebrisPairCache();
  DebrisPairCache(const DebrisPairCache&) = delete;
  DebrisPairCache& operator=(const DebrisPairCache&) = delete;

  static uint64_t pairKey(const btCollisionObject* pA, const btCollisionObject* pB);

  // The narrow phase of one candidate; appends the pair's manifolds when an array is given.
  void collideWithWorldObject(const btCollisionObject* pMoving, const btCollisionObject* pWorld,
                              const btDispatcherInfo& info, btManifoldArray* pManifolds);
  // The same for two moving objects of one owner (internal pairs).
  void collideInternal(const btCollisionObject* pA, const btCollisionObject* pB,
                       const btDispatcherInfo& info);
  static bool checkCollideWith(const btCollisionObject* pA, const btCollisionObject* pB);

  void removeStalePairs(bool bForceAll);
  void removePairsOfObject(const btCollisionObject* pMoving);
  void removePairsOfWorldObject(const btCollisionObject* pWorld);
  void getAllContactManifolds(btManifoldArray& manifolds) const;

  size_t getWorldPairCount() const { return m_vecDebrisWorldPairs.size(); }
  size_t getInternalPairCount() const { return m_vecInternalPairs.size(); }
  bool hasPair(const btCollisionObject* pA, const btCollisionObject* pB) const;
  bool isConsistent() const;

  uint32_t m_uCurrentTick = 0;

private:
  using PairMap = std::unordered_map<uint64_t, size_t>;
  btCollisionAlgorithm* findOrCreate(std::vector<DebrisPairRecord>& vecPairs, PairMap& map,
                                     const btCollisionObject* pA, const btCollisionObject* pB,
                                     const btCollisionObjectWrapper& wrapA,
                                     const btCollisionObjectWrapper& wrapB);
  void removeAt(std::vector<DebrisPairRecord>& vecPairs, PairMap& map, size_t uIndex);
  void process(btCollisionAlgorithm* pAlgorithm, const btCollisionObjectWrapper& wrapA,
               const btCollisionObjectWrapper& wrapB, const btDispatcherInfo& info,
               btManifoldArray* pManifolds);

  btDispatcher* m_pDispatcher;
  std::vector<DebrisPairRecord> m_vecDebrisWorldPairs;
  PairMap m_mapToDebrisWorldPairs;
  std::vector<DebrisPairRecord> m_vecInternalPairs;
  PairMap m_mapToInternalPairs;
};

// Broadphase callback that filters the candidates of a moving object and feeds its pair cache.
struct DebrisContactTestCallback : btBroadphaseAabbCallback {
  DebrisContactTestCallback(const btCollisionObject* pObject, int32_t iGroup, int32_t iMask,
                            const btDispatcherInfo* pInfo, DebrisPairCache* pCache,
                            btManifoldArray* pManifolds)
      : m_pDebrisObject(pObject), m_iGroup(iGroup), m_iMask(iMask), m_pDispatchInfo(pInfo),
        m_pPairCache(pCache), m_pManifoldArray(pManifolds) {}
  bool process(const btBroadphaseProxy* pProxy) override;

  const btCollisionObject* m_pDebrisObject;
  int32_t m_iGroup;
  int32_t m_iMask;
  const btDispatcherInfo* m_pDispatchInfo;
  DebrisPairCache* m_pPairCache;
  btManifoldArray* m_pManifoldArray;
};
