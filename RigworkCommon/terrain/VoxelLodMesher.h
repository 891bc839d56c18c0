#pragma once
// Meshing of voxel chunks at three cell sizes with the Transvoxel algorithm: regular cells of 1, 2
// or 4 voxels (long edges refined down to full resolution), compact vertex records with normals
// and material weights, and the transition cells that join a reduced-level root (2 x 2 x 2 or
// 4 x 4 x 4 chunks) to a finer neighbour across one of its six faces without cracks. A root mesh
// holds its regular triangles first, then the transition triangles of each face, so that the
// renderer draws the regular part with the faces whose neighbours are finer.
//
// Threads: any number of meshers run at once on different meshes; each uses its own thread's
// scratch and reads chunk data through neighbourhood pointers only.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/math/MathTypes.h"
#include "terrain/VoxelMesher.h"
#include "terrain/VoxelTerrainWorld.h"

namespace terrain {

class VoxelTerrainNode;

// The data of a chunk and its 26 neighbours: slot 9a + 3b + c for the x, y, z offset digits (0
// none, 1 plus one, 2 minus one); null where the neighbour does not exist.
using VoxelNeighbourhood = std::array<const uint8_t*, 27>;

// 16 bytes: position in 1/64 voxel, normal as signed normalised shorts, three material weights.
struct VoxelVertex {
  int16_t iPosX, iPosY, iPosZ;
  int16_t iNormalX, iNormalY, iNormalZ;
  uint8_t uWeight0; // materials 0 and 3
  uint8_t uWeight1;
  uint8_t uWeight2;
  uint8_t uSpare;
};
static_assert(sizeof(VoxelVertex) == 16);

// A vertex of a reduced-level root: the vertex, then its displacement bytes (0, x factor, y
// factor, face flags).
struct VoxelLodVertex {
  VoxelVertex vertex;
  uint8_t uZero;
  uint8_t uDisplaceX;
  uint8_t uDisplaceY;
  uint8_t uFaceFlags;
};
static_assert(sizeof(VoxelLodVertex) == 20);

namespace VoxelLodFace {
enum : uint8_t { LowZ = 0x01, LowY = 0x02, LowX = 0x04, HighZ = 0x08, HighY = 0x10, HighX = 0x20 };
}

template <typename Vertex> struct VoxelMeshData {
  std::vector<Vertex> vecVertices;
  std::vector<uint16_t> vecIndices;
};

// The regular part first, then one (index count, first index) range per face, in face order
// (low z, low y, low x, high z, high y, high x).
struct VoxelRootMesh {
  VoxelMeshData<VoxelLodVertex> mesh;
  std::array<std::pair<uint32_t, uint32_t>, 6> arrFaceRanges{};
  uint32_t uRegularIndexCount = 0;
};

constexpr uint16_t kMaxMeshVertices = 65534;

// The density at a position relative to the chunk (coordinates -16 to 32); the default where the
// neighbour is absent.
int readDensity(const VoxelNeighbourhood& hood, int iX, int iY, int iZ, int8_t iDefaultDensity);

// The regular cells of one chunk, cell size ChunkDim (1, 2 or 4). Positions get the chunk offset
// (voxels) added: 0 for a leaf, 16 times the chunk's place in its root for a root.
template <int ChunkDim, typename Vertex>
void meshRegularCells(const TransvoxelTables& tables, VoxelMeshData<Vertex>& mesh, const Vec3f& chunkOffset,
                      const VoxelNeighbourhood& hood, int8_t iDefaultDensity);

// Narrows a crossed edge of a cell of ChunkDim (2 or 4) voxels to the one voxel edge it crosses;
// the endpoints are updated. Returns the crossing's interpolation value on that edge.
template <int ChunkDim>
float refineEdgeCrossing(Vec3i& pA, Vec3i& pB, const VoxelNeighbourhood& hood, int8_t iDefaultDensity);

// The transition cells of one chunk's part of one root face (0-5), ChunkDim 2 or 4.
template <int ChunkDim>
void meshTransitionFace(const TransvoxelTables& tables, int iFace, VoxelMeshData<VoxelLodVertex>& mesh,
                        const Vec3f& chunkOffset, const VoxelNeighbourhood& hood, int8_t iDefaultDensity);

// Entry (x, y, z) of a root's chunk table.
template <int ChunkDim> constexpr int rootChunkSlot(int iX, int iY, int iZ) {
  return (iX * ChunkDim + iY) * ChunkDim + iZ;
}

// The chunk indices of a root node's subtree, in rootChunkSlot order; InvalidChunkIndex where
// no leaf holds a chunk. The subtree is walked depth first with a bounded explicit stack (a root
// of the wrong size is reported and walked all the same).
template <int ChunkDim>
std::array<uint32_t, ChunkDim * ChunkDim * ChunkDim> collectRootChunks(const VoxelTerrainNode& root);
// The same for the root node of the world's octree whose lowest chunk is at the position (chunk
// units); all InvalidChunkIndex when the octree has no such node (no chunk was ever made there).
template <int ChunkDim>
std::array<uint32_t, ChunkDim * ChunkDim * ChunkDim> collectRootChunks(const VoxelTerrainWorld& world,
                                                                       const Vec3i& rootChunk);

// The neighbourhood of a chunk of the world.
VoxelNeighbourhood chunkNeighbourhood(const VoxelTerrainWorld& world, uint32_t uIndex);

// The whole mesh of a root: regular cells of every chunk, then the transition cells of each face.
template <int ChunkDim>
void meshRoot(const TransvoxelTables& tables, const VoxelTerrainWorld& world, const VoxelTerrainNode& root,
              VoxelRootMesh& out);
// The root node at the position (chunk units), as collectRootChunks finds it.
template <int ChunkDim>
void meshRoot(const TransvoxelTables& tables, const VoxelTerrainWorld& world, const Vec3i& rootChunk,
              VoxelRootMesh& out);

// The displacement bytes of a root-local position in a root of ChunkDim (2 or 4).
template <int ChunkDim> void computeLodData(const Vec3f& rootLocal, VoxelLodVertex& vertex);

} // namespace terrain
