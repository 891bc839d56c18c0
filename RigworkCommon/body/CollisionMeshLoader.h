#pragma once
// Physics shapes from the convex hulls of mesh files (characters, debris, terrain assets, hull
// parts that name a collision mesh): one convex hull shape per hull, gathered into a compound that
// owns them when there are several. The meshes come from a hull source that the resource side
// installs (this layer does not read files); nothing is cached here.
//
// Threads: any thread the hull source may be called from; the source is set at start-up.
#include "core/math/MathTypes.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A convex hull that carries a name (what debug drawing and serialisation show).
class DebugConvexHullShape : public btConvexHullShape {
public:
  DebugConvexHullShape(const btScalar* pPoints, int iCount, std::string sName)
      : btConvexHullShape(pPoints, iCount, sizeof(btScalar) * 3), m_sName(std::move(sName)) {}
  explicit DebugConvexHullShape(std::string sName) : m_sName(std::move(sName)) {}
  const char* getName() const override { return m_sName.c_str(); }

private:
  std::string m_sName;
};

// A compound that deletes its children with itself, the last first. Its children must not be
// shared (never pooled shapes).
class OwningCompoundShape : public btCompoundShape {
public:
  using btCompoundShape::btCompoundShape;
  ~OwningCompoundShape() override;
};

// One hull of a mesh: its points (metres) and its collision margin.
struct CollisionMeshHull {
  std::vector<Vec3> vecPoints;
  float fMargin = 0.04f;
};

namespace CollisionMeshLoader {

// The hulls of a mesh path; false when the mesh does not load (the source reports why).
using HullSource = std::function<bool(const std::string& sPath, std::vector<CollisionMeshHull>& vecOut)>;
void setHullSource(HullSource fnSource);
bool hasHullSource();

// The mesh's hulls as one physics shape, every point moved by offset: a named convex hull for a
// single hull, an owning compound of them for several. Null when the mesh does not load, holds no
// hull (logged), or the offset is not finite (logged: no such point may reach the physics).
std::unique_ptr<btCollisionShape> LoadCollisionShape(const std::string& sPath, const Vec3& offset);
// The points of the first hull as stored; empty when the mesh does not load or holds no hull. A
// mesh of several hulls is logged and gives its first.
std::vector<Vec3> LoadFirstCollisionPoints(const std::string& sPath);

} // namespace CollisionMeshLoader
