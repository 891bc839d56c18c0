#pragma once
// Meshing of voxel chunks by the regular cells of the Transvoxel algorithm: every cell of 2 x 2 x 2
// voxels whose corners differ in sign gets the triangles of its case class, with one vertex per
// crossed edge shared by the cells around it. The tables are data
// ("$GAME_DATA/Terrain/Transvoxel/tables.json"), loaded once.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/MathTypes.h"

namespace terrain {

struct TransvoxelTables {
  std::vector<uint8_t> vecRegularCellClass;                   // 256
  std::vector<uint8_t> vecRegularGeometryCounts;              // 16
  std::vector<std::vector<uint8_t>> vecRegularVertexIndex;    // 16 x 15
  std::vector<std::vector<uint16_t>> vecRegularVertexData;    // 256 x 12
  std::vector<uint8_t> vecTransitionCellClass;                // 512 (bit 7: inverted winding)
  std::vector<uint8_t> vecTransitionGeometryCounts;           // 56
  std::vector<std::vector<uint8_t>> vecTransitionVertexIndex; // 56 x 36
  std::vector<uint8_t> vecTransitionCornerData;               // 13
  std::vector<std::vector<uint16_t>> vecTransitionVertexData; // 512 x 12

  // Reads the tables; false (logged) when the file is missing or any table is malformed.
  bool load(const std::string& sPath);
};

// The tables read from the default path on first use once the game data root is known; null
// before that root is registered and when they could not be read.
const TransvoxelTables* getTransvoxelTables();

struct VoxelMesh {
  std::vector<Vec3f> vecVertices; // the origin added
  std::vector<uint16_t> vecIndices;
};

// The collision surface of a chunk at full resolution: its 16 x 16 x 16 regular cells (voxels 0 to
// 16 on each axis, the apron included), the origin (metres) added to every vertex. The surface lies
// where density - 32 changes sign; triangles face away from the solid side; every crossed edge is
// one vertex (the calling thread's scratch table), so the mesh is closed wherever it does not meet
// the chunk's faces. False when the tables are malformed or the mesh would pass 65,535 vertices.
bool extractCollisionMesh(const TransvoxelTables& tables, const Vec3f& origin, const uint8_t* pVoxels,
                          VoxelMesh& out);

} // namespace terrain
