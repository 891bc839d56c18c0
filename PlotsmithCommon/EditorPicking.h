#pragma once
// The tile editor's own collision world: the editable entities register their collision objects
// in it so that the mouse ray can ask what lies under the cursor, where a new entity would land or
// where a placement ray meets the ground. It is never simulated (its pair cache keeps no pairs).
// A ray that hits nothing falls back to the editor grid's horizontal plane while the grid shows.
// Main (editor) thread only.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <set>

class btBroadphaseInterface;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btCollisionObject;
class btCollisionWorld;
class btOverlappingPairCache;

namespace plotsmith {

// The filter group, besides the ground's 1, that placement rays (pickRay) meet: what stands on
// the tile and may be built upon, such as blueprints.
inline constexpr int kPlacementGroup = 2;

class EditorCollisionWorld {
public:
  using IgnoreSet = std::set<const btCollisionObject*>;

  // Creates the pair cache, configuration, broadphase, dispatcher and world, in that order; a
  // failed allocation is logged and leaves the world without them (every ray then misses).
  EditorCollisionWorld();
  ~EditorCollisionWorld();
  EditorCollisionWorld(const EditorCollisionWorld&) = delete;
  EditorCollisionWorld& operator=(const EditorCollisionWorld&) = delete;

  // Where entities add, move and remove their collision objects; null when the world could not be
  // made. Handing the world out for writing counts as a change (see getRevision).
  btCollisionWorld* getWorld() {
    ++m_uRevision;
    return m_pWorld;
  }
  // The world for queries only: no change counted.
  const btCollisionWorld* readWorld() const { return m_pWorld; }
  // Raised whenever the world may have changed: it was handed out for writing, an object was
  // added, or a shape the world holds was changed in place (markChanged). Equal revisions mean
  // every query answers as before.
  uint64_t getRevision() const { return m_uRevision; }
  void markChanged() { ++m_uRevision; }
  // Adds the object to the world. The broadphase tree is rebuilt balanced whenever it has grown by
  // a quarter since its last rebuild: the world is never stepped, so nothing else rebalances it,
  // and the entities' large overlapping pick spheres, added one by one in the order a tile's cells
  // are read, make it a list otherwise.
  void addObject(btCollisionObject* pObject, int iGroup, int iMask);

  // The nearest hit of the ray (filter group 1, mask 3) that is not in the ignore set. Without one,
  // while the grid shows, the point where the ray meets the grid's plane ahead of its start, with
  // the normal straight up. False (outputs untouched) when neither is found.
  bool pickRay(Vec3& vHitPoint, Vec4& vHitNormal, const Vec3& vRayFrom, const Vec3& vRayTo,
               const IgnoreSet& ignore) const;

  // The object a click along the ray means: a sphere of radius 100 swept along the ray, keeping
  // the hit nearest the ray's line that lies within (distance along / length) x 100 + 0.75 of it,
  // among the objects whose filter group meets the mask (of two equally near, the one the world's
  // sweep meets last). Null when none qualifies. Only the objects whose boxes lie near enough the
  // ray are swept, nearest the line first, so a click costs about the entities near the ray rather
  // than all that the sphere reaches.
  const btCollisionObject* pickClosestToRay(const Vec3& vRayFrom, const Vec3& vRayTo, int32_t iMask) const;

  // The editor grid: whether it shows, and the height of its plane.
  bool m_bGridShown = false;
  float m_fGridHeight = 0.0f;

private:
  btOverlappingPairCache* m_pPairCache = nullptr;
  btCollisionDispatcher* m_pDispatcher = nullptr;
  btBroadphaseInterface* m_pBroadphase = nullptr;
  btCollisionConfiguration* m_pConfiguration = nullptr;
  btCollisionWorld* m_pWorld = nullptr;
  int m_iBalancedLeaves = 0;
  uint64_t m_uRevision = 0;
};

} // namespace plotsmith
