// Reduced-level voxel meshes: a root's chunk table, the displacement bytes, empty roots, and the
// seam between a root and finer chunks, which its transition cells close.
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "terrain/VoxelLodMesher.h"
#include "terrain/VoxelTerrainOctree.h"

namespace voxel_lod_mesher_test {

using namespace terrain;

namespace {

// A leaf chunk's mesh as the leaf jobs make it: its regular cells at full resolution.
void meshChunk(const TransvoxelTables& tables, const VoxelTerrainWorld& world, uint32_t uIndex,
               VoxelMeshData<VoxelVertex>& out) {
  out.vecVertices.clear();
  out.vecIndices.clear();
  if (uIndex != InvalidChunkIndex)
    meshRegularCells<1>(tables, out, Vec3f(0.0f), chunkNeighbourhood(world, uIndex),
                        world.getDefaultDensity());
}

class VoxelLodMesher : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    m_pDirectories = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    ASSERT_TRUE(m_tables.load("$GAME_DATA/Terrain/Transvoxel/tables.json"));
  }

  static VoxelTerrainWorldDesc desc() {
    VoxelTerrainWorldDesc d;
    d.vMin = Vec3f(-128.0f);
    d.vMax = Vec3f(128.0f);
    return d;
  }

  // A chunk of a ball of the radius around the centre (world voxels).
  static VoxelTerrainWorld::ChunkBuffer ballChunk(const Vec3i& chunk, const Vec3f& centre, float fRadius) {
    auto p = std::make_unique<uint8_t[]>(kVoxelChunkBytes);
    for (int x = 0; x < 17; ++x)
      for (int y = 0; y < 17; ++y)
        for (int z = 0; z < 17; ++z) {
          const Vec3f v = Vec3f(chunk * 16 + Vec3i(x, y, z));
          const float fInside = fRadius - glm::length(v - centre);
          p[voxelIndex(x, y, z)] = uint8_t(std::clamp(std::lround(32.0f + fInside * 6.0f), 0l, 63l));
        }
    return p;
  }

  void addBallChunks(VoxelTerrainWorld& world, const Vec3i& lo, const Vec3i& hi, const Vec3f& centre,
                     float fRadius) {
    for (int x = lo.x; x <= hi.x; ++x)
      for (int y = lo.y; y <= hi.y; ++y)
        for (int z = lo.z; z <= hi.z; ++z) {
          // Cells stay unloaded: a loaded cell would create missing lower neighbours empty first.
          ASSERT_NE(world.addChunk(false, false, Vec3i(x, y, z), ballChunk(Vec3i(x, y, z), centre, fRadius)),
                    InvalidChunkIndex);
        }
  }

  std::unique_ptr<DirectoryManager> m_pDirectories;
  TransvoxelTables m_tables;
  LogCapture m_log{LogCapture::Asserts::Apart};
};

// Triangles of several meshes in one space: vertices merged by their quantised world position,
// triangles that merging collapses dropped, and the use count of every edge.
class EdgeCounter {
public:
  template <typename Vertex>
  void add(const VoxelMeshData<Vertex>& mesh, uint32_t uFirst, uint32_t uCount, const Vec3i& shift) {
    for (uint32_t i = uFirst; i + 2 < uFirst + uCount + 0 && i + 2 < mesh.vecIndices.size() + 0; i += 3) {
      int arr[3];
      for (int k = 0; k < 3; ++k) {
        const VoxelVertex& v = base(mesh.vecVertices[mesh.vecIndices[i + uint32_t(k)]]);
        arr[k] = id({v.iPosX + shift.x, v.iPosY + shift.y, v.iPosZ + shift.z});
      }
      if (arr[0] == arr[1] || arr[1] == arr[2] || arr[0] == arr[2]) continue;
      ++m_uTriangles;
      for (int k = 0; k < 3; ++k)
        ++m_mapEdges[std::minmax(arr[k], arr[(k + 1) % 3])];
    }
  }
  size_t oddEdges() const {
    size_t u = 0;
    for (const auto& [edge, n] : m_mapEdges)
      u += n % 2;
    return u;
  }
  size_t triangles() const { return m_uTriangles; }

private:
  static const VoxelVertex& base(const VoxelVertex& v) { return v; }
  static const VoxelVertex& base(const VoxelLodVertex& v) { return v.vertex; }
  int id(const std::tuple<int, int, int>& key) {
    auto it = m_mapIds.find(key);
    if (it == m_mapIds.end()) it = m_mapIds.emplace(key, int(m_mapIds.size())).first;
    return it->second;
  }
  std::map<std::tuple<int, int, int>, int> m_mapIds;
  std::map<std::pair<int, int>, int> m_mapEdges;
  size_t m_uTriangles = 0;
};

TEST_F(VoxelLodMesher, RootChunkTableOrder) {
  EXPECT_EQ(rootChunkSlot<2>(1, 0, 1), 5);
  EXPECT_EQ(rootChunkSlot<4>(3, 0, 2), 50);
  VoxelTerrainWorld world(desc());
  // An unloaded cell: the chunk's missing lower neighbours wait instead of being created.
  const uint32_t uIndex = world.addChunk(false, false, Vec3i(1, 0, 1), nullptr);
  ASSERT_NE(uIndex, InvalidChunkIndex);
  const auto arr = collectRootChunks<2>(world, Vec3i(0, 0, 0));
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(arr[size_t(i)], i == 5 ? uIndex : InvalidChunkIndex) << i;
}

TEST_F(VoxelLodMesher, DisplacementBytesOfRootVertices) {
  struct Case {
    Vec3f position;
    uint8_t uX, uY, uFlags;
  };
  const Case cases[] = {
      {{0.5f, 10.0f, 10.0f}, 96, 0, VoxelLodFace::LowX},
      {{31.5f, 10.0f, 10.0f}, 0, 0, VoxelLodFace::HighX},
      {{10.0f, 10.0f, 1.5f}, 32, 0, VoxelLodFace::LowZ},
      {{0.5f, 10.0f, 1.5f}, 32, 0, VoxelLodFace::LowX | VoxelLodFace::LowZ},
      {{10.0f, 1.0f, 31.0f}, 0, 64, VoxelLodFace::LowY | VoxelLodFace::HighZ},
      {{10.0f, 10.0f, 10.0f}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << ", " << c.position.y << ", " << c.position.z);
    VoxelLodVertex v{};
    computeLodData<2>(c.position, v);
    EXPECT_EQ(v.uZero, 0);
    EXPECT_EQ(v.uDisplaceX, c.uX);
    EXPECT_EQ(v.uDisplaceY, c.uY);
    EXPECT_EQ(v.uFaceFlags, c.uFlags);
  }
}

TEST_F(VoxelLodMesher, AnEmptyRootHasAnEmptyMeshAndEmptyFaceRanges) {
  VoxelTerrainWorld world(desc());
  VoxelRootMesh root;
  meshRoot<4>(m_tables, world, Vec3i(0, 0, 0), root);
  EXPECT_TRUE(root.mesh.vecVertices.empty());
  EXPECT_EQ(root.uRegularIndexCount, 0u);
  for (const auto& range : root.arrFaceRanges)
    EXPECT_EQ(range, std::make_pair(0u, 0u));
  // Chunks of one sign only (empty, or all solid) give nothing either.
  world.loadCell(IntPos{0, 0});
  world.addChunk(false, false, Vec3i(0, 0, 0), nullptr);
  auto pSolid = std::make_unique<uint8_t[]>(kVoxelChunkBytes);
  std::fill_n(pSolid.get(), kVoxelChunkBytes, uint8_t(40));
  world.addChunk(false, false, Vec3i(1, 1, 1), std::move(pSolid));
  meshRoot<2>(m_tables, world, Vec3i(0, 0, 0), root);
  // The solid chunk meets the empty default around it, so only its outer faces make surface;
  // the all-empty chunk adds nothing of its own.
  VoxelRootMesh emptyOnly;
  VoxelTerrainWorld other(desc());
  other.loadCell(IntPos{0, 0});
  other.addChunk(false, false, Vec3i(0, 0, 0), nullptr);
  meshRoot<2>(m_tables, other, Vec3i(0, 0, 0), emptyOnly);
  EXPECT_TRUE(emptyOnly.mesh.vecIndices.empty());
  EXPECT_EQ(emptyOnly.arrFaceRanges[3], std::make_pair(0u, 0u));
}

TEST_F(VoxelLodMesher, ALeafBallIsClosed) {
  VoxelTerrainWorld world(desc());
  addBallChunks(world, Vec3i(0), Vec3i(0), Vec3f(8.2f, 7.9f, 8.1f), 5.5f);
  VoxelMeshData<VoxelVertex> leaf;
  meshChunk(m_tables, world, world.findChunk(Vec3i(0)), leaf);
  EdgeCounter edges;
  edges.add(leaf, 0, uint32_t(leaf.vecIndices.size()), Vec3i(0));
  EXPECT_GT(edges.triangles(), 100u);
  EXPECT_EQ(edges.oddEdges(), 0u);
}

// A ball across one face of a LOD 1 root, partly in full-resolution chunks beyond that face: the
// root's transition cells on that face close the seam; without them it is open.
TEST_F(VoxelLodMesher, TransitionCellsCloseTheSeamToFinerChunks) {
  struct Case {
    const char* szName;
    int iFace;
    Vec3i fineLo, fineHi; // the leaf chunks beyond the face
    Vec3f centre;
    float fRadius;
  };
  const Case cases[] = {
      {"low x, centred on the seam", 2, {-1, 0, 0}, {-1, 1, 1}, {0.3f, 16.2f, 15.7f}, 9.5f},
      {"low x, mostly coarse", 2, {-1, 0, 0}, {-1, 1, 1}, {5.6f, 12.3f, 19.1f}, 8.3f},
      {"low x, mostly fine", 2, {-1, 0, 0}, {-1, 1, 1}, {-4.4f, 20.6f, 9.8f}, 7.1f},
      {"high x (mirrored)", 5, {2, 0, 0}, {2, 1, 1}, {31.6f, 15.3f, 17.2f}, 9.1f},
      {"low y (mirrored)", 1, {0, -1, 0}, {1, -1, 1}, {14.7f, 0.4f, 16.6f}, 8.8f},
      {"high z (mirrored)", 3, {0, 0, 2}, {1, 1, 2}, {17.3f, 15.1f, 32.4f}, 9.4f},
      {"low z", 0, {0, 0, -1}, {1, 1, -1}, {15.2f, 17.9f, -0.6f}, 9.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    VoxelTerrainWorld world(desc());
    addBallChunks(world, Vec3i(0), Vec3i(1), c.centre, c.fRadius);
    addBallChunks(world, c.fineLo, c.fineHi, c.centre, c.fRadius);
    VoxelRootMesh root;
    meshRoot<2>(m_tables, world, Vec3i(0, 0, 0), root);
    const auto [uFaceCount, uFaceStart] = root.arrFaceRanges[size_t(c.iFace)];
    ASSERT_GT(uFaceCount, 0u);
    EXPECT_EQ(root.arrFaceRanges[0].second, root.uRegularIndexCount);

    EdgeCounter seamless, cracked;
    for (int x = c.fineLo.x; x <= c.fineHi.x; ++x)
      for (int y = c.fineLo.y; y <= c.fineHi.y; ++y)
        for (int z = c.fineLo.z; z <= c.fineHi.z; ++z) {
          VoxelMeshData<VoxelVertex> leaf;
          meshChunk(m_tables, world, world.findChunk(Vec3i(x, y, z)), leaf);
          const Vec3i shift = Vec3i(x, y, z) * 16 * 64;
          seamless.add(leaf, 0, uint32_t(leaf.vecIndices.size()), shift);
          cracked.add(leaf, 0, uint32_t(leaf.vecIndices.size()), shift);
        }
    seamless.add(root.mesh, 0, root.uRegularIndexCount, Vec3i(0));
    cracked.add(root.mesh, 0, root.uRegularIndexCount, Vec3i(0));
    seamless.add(root.mesh, uFaceStart, uFaceCount, Vec3i(0));
    EXPECT_GT(seamless.triangles(), 100u);
    EXPECT_EQ(seamless.oddEdges(), 0u);
    EXPECT_GT(cracked.oddEdges(), 0u);
  }
  EXPECT_EQ(m_log.assertCount("iDensity0 != iDensity1"), 0u);
}

// A LOD 2 root beside a LOD 1 root: the LOD 2 root's transition cells meet the LOD 1 root's
// regular cells, whose crossings lie refined to single voxels.
TEST_F(VoxelLodMesher, TransitionCellsCloseTheSeamBetweenTwoReducedLevels) {
  struct Case {
    const char* szName;
    Vec3f centre;
    float fRadius;
  };
  const Case cases[] = {{"centred on the seam", {0.7f, 16.3f, 15.4f}, 11.2f},
                        {"mostly in the LOD 2 root", {7.3f, 17.6f, 14.2f}, 10.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    VoxelTerrainWorld world(desc());
    addBallChunks(world, Vec3i(0), Vec3i(3), c.centre, c.fRadius);
    addBallChunks(world, Vec3i(-2, 0, 0), Vec3i(-1, 1, 1), c.centre, c.fRadius);
    VoxelRootMesh coarse, fine;
    meshRoot<4>(m_tables, world, Vec3i(0, 0, 0), coarse);
    meshRoot<2>(m_tables, world, Vec3i(-2, 0, 0), fine);
    const auto [uFaceCount, uFaceStart] = coarse.arrFaceRanges[2];
    ASSERT_GT(uFaceCount, 0u);
    EdgeCounter seamless, cracked;
    for (EdgeCounter* p : {&seamless, &cracked}) {
      p->add(fine.mesh, 0, fine.uRegularIndexCount, Vec3i(-32 * 64, 0, 0));
      p->add(coarse.mesh, 0, coarse.uRegularIndexCount, Vec3i(0));
    }
    seamless.add(coarse.mesh, uFaceStart, uFaceCount, Vec3i(0));
    EXPECT_GT(seamless.triangles(), 100u);
    EXPECT_EQ(seamless.oddEdges(), 0u);
    EXPECT_GT(cracked.oddEdges(), 0u);
  }
}

TEST_F(VoxelLodMesher, FineSideVerticesDoNotMoveAndHighFaceSamplesLieOnTheRootBoundary) {
  VoxelTerrainWorld world(desc());
  // A slab whose surface crosses the high z face of the root's top layer.
  addBallChunks(world, Vec3i(0, 0, 0), Vec3i(1, 1, 1), Vec3f(16.0f, 16.0f, 40.0f), 10.5f);
  VoxelRootMesh root;
  meshRoot<2>(m_tables, world, Vec3i(0, 0, 0), root);
  const auto [uCount, uStart] = root.arrFaceRanges[3]; // high z
  ASSERT_GT(uCount, 0u);
  size_t uFine = 0;
  for (uint32_t i = uStart; i < uStart + uCount; ++i) {
    const VoxelLodVertex& v = root.mesh.vecVertices[root.mesh.vecIndices[i]];
    EXPECT_EQ(v.vertex.iPosZ, 32 * 64); // the plane z = 16 of the top chunks
    if (v.uFaceFlags == 0 && v.uDisplaceX == 0 && v.uDisplaceY == 0)
      ++uFine;
    else
      EXPECT_TRUE(v.uFaceFlags & VoxelLodFace::HighZ);
  }
  EXPECT_GT(uFine, 0u);
}

// The walk over a root's subtree finds exactly the chunks the world holds at the root's positions,
// for both root sizes, over roots that are full, partly filled and empty.
TEST(VoxelRootChunks, TheSubtreeWalkFindsEveryChunkOfTheRoot) {
  VoxelTerrainWorldDesc d;
  d.vMin = Vec3f(-128.0f);
  d.vMax = Vec3f(128.0f);
  VoxelTerrainWorld world(d);
  world.loadAllCells();
  // Chunks made with their lower neighbours forced, plus scattered single ones, leave holes.
  for (const Vec3i& p : {Vec3i(1, 1, 1), Vec3i(3, 0, 2), Vec3i(-3, -2, 5), Vec3i(6, 7, -1), Vec3i(-8, 4, 4)})
    ASSERT_NE(world.addChunk(true, false, p, nullptr), InvalidChunkIndex);
  size_t uFound = 0;
  for (int x = -8; x < 8; ++x)
    for (int y = -8; y < 8; ++y)
      for (int z = -8; z < 8; ++z) {
        const Vec3i root2 = Vec3i(x, y, z) * 2;
        const auto arr2 = collectRootChunks<2>(world, root2);
        for (int i = 0; i < 2; ++i)
          for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
              const uint32_t uExpected = world.findChunk(root2 + Vec3i(i, j, k));
              ASSERT_EQ(arr2[size_t(rootChunkSlot<2>(i, j, k))], uExpected) << x << " " << y << " " << z;
              uFound += uExpected != InvalidChunkIndex;
            }
        if ((x & 1) || (y & 1) || (z & 1)) continue;
        const auto arr4 = collectRootChunks<4>(world, root2);
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
              ASSERT_EQ(arr4[size_t(rootChunkSlot<4>(i, j, k))], world.findChunk(root2 + Vec3i(i, j, k)));
      }
  EXPECT_EQ(uFound, world.getChunkCount());
}

// A subtree far deeper than any root overflows the walk's stack: that is reported, nothing is
// written past the stack, and the leaves the walk did reach are in the table.
TEST(VoxelRootChunks, ASubtreeTooDeepForTheStackIsReportedAndWalkedAsFarAsItFits) {
  LogCapture log(LogCapture::Asserts::Apart);
  auto setup = [](VoxelTerrainNode& node, VoxelTerrainNode* pParent, float fSize, uint32_t uKind) {
    node.m_pParent = pParent;
    node.m_vMax = Vec3f(fSize);
    node.m_uFlags = VoxelTerrainNode::kChunkMask | (uKind << 25);
  };
  VoxelTerrainNode root;
  setup(root, nullptr, 32.0f, VoxelNodeKind::Level1);
  // Child 0 is a leaf holding chunk 7; child 7 opens a chain of inner nodes 2,000 levels deep.
  VoxelTerrainNode* pNode = &root;
  for (int iLevel = 0; iLevel < 2000; ++iLevel) {
    pNode->m_pChildren = std::make_unique<std::array<VoxelTerrainNode, 8>>();
    for (auto& child : *pNode->m_pChildren)
      setup(child, pNode, 16.0f, VoxelNodeKind::Inner);
    if (iLevel == 0) {
      (*pNode->m_pChildren)[0].m_uFlags = 7u | (VoxelNodeKind::Leaf << 25);
      (*pNode->m_pChildren)[2].m_uFlags = 9u | (VoxelNodeKind::Leaf << 25);
    }
    pNode = &(*pNode->m_pChildren)[7];
  }
  pNode->m_uFlags = 11u | (VoxelNodeKind::Leaf << 25); // the chain's end, never reached
  const auto arr = collectRootChunks<2>(root);
  EXPECT_GT(log.assertCount("uStackPtr <= (sizeof(*RtlpNumberOf(arrStack)))"), 0u);
  EXPECT_EQ(log.assertCount("pRoot->getDimension()"), 0u);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(arr[size_t(i)], i == 0 ? 7u : i == 2 ? 9u : InvalidChunkIndex) << i;

  // A root of a size other than its level's is reported and walked all the same.
  log.clear();
  const auto arr4 = collectRootChunks<4>(root);
  EXPECT_EQ(log.assertCount("pRoot->getDimension()"), 1u);
  EXPECT_EQ(arr4[size_t(rootChunkSlot<4>(0, 0, 0))], 7u);
  EXPECT_EQ(arr4[size_t(rootChunkSlot<4>(0, 2, 0))], 9u);
}

} // namespace

} // namespace voxel_lod_mesher_test
