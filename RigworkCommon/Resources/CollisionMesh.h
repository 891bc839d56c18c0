#pragma once
// Collision meshes: the convex hulls of a mesh file read through the data paths and the file
// cache. Each mesh of the file is one hull. Loading may run on any thread; the result is immutable.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CollisionHull {
  std::vector<Vec3> m_vecVertices;    // positions as stored in the file
  std::vector<uint32_t> m_vecIndices; // triangles, three indices each into m_vecVertices
};

struct CollisionMesh {
  std::vector<CollisionHull> m_vecHulls;
};

namespace CollisionMeshes {

// The hulls of a data path ("$GAME_DATA/Mesh/cube.mesh"); null, with an error line naming the
// file, when the path leaves its data root, the file is missing or empty, or its contents are not
// a mesh with finite vertices and valid faces. While the file cache holds the file's text, a
// later load of the same path gives the mesh read the first time instead of reading it again.
std::shared_ptr<const CollisionMesh> load(const std::string& sPath);

// The points of the first hull; empty (with an error line) when the mesh does not load or holds
// no hull. A mesh with several hulls logs an error and still gives the first one's points.
std::vector<Vec3> loadFirstCollisionPoints(const std::string& sPath);

using PointsLoader = std::function<std::vector<Vec3>(const std::string&)>;

// Hands the first-hull loader to the managers that need it (the shape database's "col" hulls,
// the debris collision meshes). Taking sinks keeps this library free of those managers.
void installPointsLoader(const std::vector<std::function<void(PointsLoader)>>& vecSinks);

} // namespace CollisionMeshes
