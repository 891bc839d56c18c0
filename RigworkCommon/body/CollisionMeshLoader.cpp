/*
 * Builds Bullet shapes from the convex hulls that an installed source delivers, or hands back the
 * raw points of the first hull. Both loaders fetch through loadHulls, which fails with an error
 * line while no source is set, so setHullSource has to run before the first load. The mutex guards
 * only the source itself. A failed load ends in a null shape or an empty point list.
 */
#include "body/CollisionMeshLoader.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <cmath>
#include <mutex>

namespace {

std::mutex s_sourceMutex;
CollisionMeshLoader::HullSource s_fnSource;

bool loadHulls(const std::string& sPath, std::vector<CollisionMeshHull>& vecHulls) {
  CollisionMeshLoader::HullSource fnSource;
  {
    std::lock_guard<std::mutex> lock(s_sourceMutex);
    // The source is copied under the lock and called after it is released, so a slow load blocks
    // no other thread, and replacing the source meanwhile does not disturb the call in progress.
    fnSource = s_fnSource;
  }
  if (!fnSource) {
    RW_LOG_ERROR("CollisionMeshLoader: no mesh source to load '", sPath, "' from");
    return false;
  }
  return fnSource(sPath, vecHulls);
}

const btTransform& identity() {
  static const btTransform s_identity = btTransform::getIdentity();
  return s_identity;
}

} // namespace

OwningCompoundShape::~OwningCompoundShape() {
  // Removing by index moves the last child into the freed slot, so walking from the end keeps the
  // remaining indices valid. The pointer is fetched first because its slot is gone after the
  // removal.
  for (int i = getNumChildShapes() - 1; i >= 0; --i) {
    btCollisionShape* pChild = getChildShape(i);
    removeChildShapeByIndex(i);
    delete pChild;
  }
}

namespace CollisionMeshLoader {

void setHullSource(HullSource fnSource) {
  std::lock_guard<std::mutex> lock(s_sourceMutex);
  s_fnSource = std::move(fnSource);
}

bool hasHullSource() {
  std::lock_guard<std::mutex> lock(s_sourceMutex);
  return bool(s_fnSource);
}

std::unique_ptr<btCollisionShape> LoadCollisionShape(const std::string& sPath, const Vec3& offset) {
  // Infinity is refused as well as NaN, but only NaN raises an assert naming the axis; an infinite
  // offset gets just the log line.
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z)) {
    if (std::isnan(offset.x)) RW_ASSERT_TEXT("!isnan( (vOffset).x() )");
    if (std::isnan(offset.y)) RW_ASSERT_TEXT("!isnan( (vOffset).y() )");
    if (std::isnan(offset.z)) RW_ASSERT_TEXT("!isnan( (vOffset).z() )");
    RW_LOG_ERROR("CollisionMeshLoader: collision mesh '", sPath, "' refused: its offset is not finite");
    return nullptr;
  }
  std::vector<CollisionMeshHull> vecHulls;
  if (!loadHulls(sPath, vecHulls)) return nullptr;
  if (vecHulls.empty()) {
    RW_LOG_ERROR("CollisionMeshLoader: Collision mesh '", sPath, "' does not contain any hulls");
    return nullptr;
  }
  std::unique_ptr<OwningCompoundShape> pCompound;
  // A compound exists only for two or more hulls, and a null pCompound marks the single-hull case
  // in the loop below. The arguments turn on Bullet's dynamic AABB tree and reserve room for the
  // children.
  if (vecHulls.size() > 1) pCompound = std::make_unique<OwningCompoundShape>(true, int(vecHulls.size()));
  for (const CollisionMeshHull& hull : vecHulls) {
    std::vector<btScalar> vecPoints;
    vecPoints.reserve(hull.vecPoints.size() * 3);
    for (const Vec3& p : hull.vecPoints) {
      vecPoints.push_back(p.x + offset.x);
      vecPoints.push_back(p.y + offset.y);
      vecPoints.push_back(p.z + offset.z);
    }
    // The scalars are packed three to a point, matching the stride DebugConvexHullShape passes on,
    // while the count is in points: 8 points give 24 scalars and a count of 8. Bullet copies them,
    // so the local vector may go.
    auto pHull = std::make_unique<DebugConvexHullShape>(vecPoints.data(), int(hull.vecPoints.size()), sPath);
    // The margin has to be set before the hull joins the compound, which takes the child's box,
    // margin included, when it is added.
    pHull->setMargin(hull.fMargin);
    if (!pCompound) return pHull;
    // The offset is already in the points, so the child sits at identity. From here the compound
    // owns the raw pointer and deletes it in its destructor.
    pCompound->addChildShape(identity(), pHull.release());
  }
  return pCompound;
}

std::vector<Vec3> LoadFirstCollisionPoints(const std::string& sPath) {
  std::vector<CollisionMeshHull> vecHulls;
  if (!loadHulls(sPath, vecHulls)) return {};
  if (vecHulls.empty()) {
    RW_LOG_ERROR("CollisionMeshLoader: Collision mesh '", sPath, "' dos not contain any hulls");
    return {};
  }
  if (vecHulls.size() > 1)
    RW_LOG_ERROR("CollisionMeshLoader: Collision mesh '", sPath, "' contains ", vecHulls.size(),
                 " hulls but is loaded with LoadFirstCollisionPoints.");
  return vecHulls.front().vecPoints;
}

} // namespace CollisionMeshLoader
