// Meshing voxel chunks by regular Transvoxel cells: a solid ball gives a closed surface facing out.
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <utility>

#include "core/io/DirectoryManager.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "terrain/VoxelMesher.h"
#include "terrain/VoxelTerrainWorld.h"

namespace voxel_mesher_test {

using namespace terrain;

namespace {

// Fills voxel fields of 17 samples a side in memory, runs extractCollisionMesh over them with the
// Transvoxel tables from the test data folder, and judges the triangles by topology and geometry
// instead of by stored meshes. ball() and hillside() make the fields; the fixture loads the tables
// first, and CutSurface reuses it for fields that cross the chunk faces. Edges are matched by
// vertex index, so triangles count as joined only when they share vertices. The last two cases are
// about loading the tables and so do without the fixture.
class VoxelMesher : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    // A skip here, like a failed load below, keeps the test body from running, so the bodies can
    // take the tables as loaded.
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    m_sData = szData;
    m_pDirectories = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", m_sData + "/Data");
    ASSERT_TRUE(m_tables.load("$GAME_DATA/Terrain/Transvoxel/tables.json"));
  }
  std::string m_sData;
  std::unique_ptr<DirectoryManager> m_pDirectories;
  TransvoxelTables m_tables;
};

// The fill is 32 on the sphere and changes by 16 per voxel of depth: one voxel inside gives 48,
// one outside 16, and from two voxels outside it stays 0.
std::vector<uint8_t> ball(const Vec3f& centre, float fRadius) {
  std::vector<uint8_t> v(kVoxelChunkBytes);
  // Seventeen samples a side bound 16 cells, so positions run from 0 to 16 with both ends
  // included.
  for (int x = 0; x < 17; ++x)
    for (int y = 0; y < 17; ++y)
      for (int z = 0; z < 17; ++z) {
        const float fInside = fRadius - glm::length(Vec3f(float(x), float(y), float(z)) - centre);
        v[voxelIndex(x, y, z)] = uint8_t(std::clamp(32.0f + fInside * 16.0f, 0.0f, 63.0f));
      }
  return v;
}

TEST_F(VoxelMesher, ASolidBallGivesAClosedSurfaceFacingOutward) {
  // With radius 5.2 the ball spans 2.4 to 13.5 at its widest, clear of the faces at 0 and 16, so
  // no edge may be left open.
  const Vec3f centre(8.3f, 7.6f, 8.1f);
  VoxelMesh mesh;
  ASSERT_TRUE(extractCollisionMesh(m_tables, Vec3f(0.0f), ball(centre, 5.2f).data(), mesh));
  // More than 100 triangles: an empty mesh would pass the edge loops below without checking
  // anything.
  ASSERT_GT(mesh.vecIndices.size(), 300u);
  ASSERT_EQ(mesh.vecIndices.size() % 3, 0u);
  // Closed and consistently wound: every directed edge once, and its reverse once.
  std::map<std::pair<uint16_t, uint16_t>, int> mapEdges;
  for (size_t t = 0; t < mesh.vecIndices.size(); t += 3)
    for (int k = 0; k < 3; ++k)
      ++mapEdges[{mesh.vecIndices[t + size_t(k)], mesh.vecIndices[t + size_t((k + 1) % 3)]}];
  for (const auto& [edge, iCount] : mapEdges) {
    // A count of 2 means two triangles run along the edge in the same direction, so one is wound
    // the wrong way or they overlap.
    ASSERT_EQ(iCount, 1) << edge.first << "-" << edge.second;
    auto it = mapEdges.find({edge.second, edge.first});
    ASSERT_NE(it, mapEdges.end()) << edge.first << "-" << edge.second;
  }
  // Facing out: the enclosed signed volume is the ball's.
  double dVolume = 0.0;
  for (size_t t = 0; t < mesh.vecIndices.size(); t += 3) {
    const Vec3f a = mesh.vecVertices[mesh.vecIndices[t]] - centre,
                b = mesh.vecVertices[mesh.vecIndices[t + 1]] - centre,
                c = mesh.vecVertices[mesh.vecIndices[t + 2]] - centre;
    // Each triangle and the centre span a tetrahedron whose signed volume is positive when the
    // triangle faces away from the centre. A mesh wound inward would sum to about -589 and fail.
    dVolume += double(glm::dot(a, glm::cross(b, c))) / 6.0;
  }
  EXPECT_NEAR(dVolume, 4.0 / 3.0 * 3.14159265 * 5.2 * 5.2 * 5.2, 0.1 * 589.0);
  for (const Vec3f& p : mesh.vecVertices)
    EXPECT_NEAR(glm::length(p - centre), 5.2f, 0.6f);
}

TEST_F(VoxelMesher, AllSolidOrAllEmptyChunksGiveNoTriangles) {
  VoxelMesh mesh;
  std::vector<uint8_t> vecSolid(kVoxelChunkBytes, 63), vecEmpty(kVoxelChunkBytes, 0);
  // Success does not depend on finding a surface: with all samples on one side of the threshold
  // the call still returns true.
  ASSERT_TRUE(extractCollisionMesh(m_tables, Vec3f(0.0f), vecSolid.data(), mesh));
  EXPECT_TRUE(mesh.vecIndices.empty());
  ASSERT_TRUE(extractCollisionMesh(m_tables, Vec3f(0.0f), vecEmpty.data(), mesh));
  EXPECT_TRUE(mesh.vecIndices.empty());
}

// A fill of exactly 32 is solid, for the collision as for the drawn surface: ground filled at 32
// up to z = 8 collides, its surface flat at z = 8 and facing up.
TEST_F(VoxelMesher, AFillOfExactly32IsSolid) {
  std::vector<uint8_t> v(kVoxelChunkBytes, 0);
  for (int x = 0; x < 17; ++x)
    for (int y = 0; y < 17; ++y)
      for (int z = 0; z <= 8; ++z)
        v[voxelIndex(x, y, z)] = 32;
  VoxelMesh mesh;
  ASSERT_TRUE(extractCollisionMesh(m_tables, Vec3f(0.0f), v.data(), mesh));
  // Two triangles for each of the 16 by 16 cell columns is the least that covers the plane; more
  // are accepted.
  ASSERT_GE(mesh.vecIndices.size(), 16u * 16u * 2u * 3u);
  for (const Vec3f& p : mesh.vecVertices)
    ASSERT_EQ(p.z, 8.0f);
  double dArea = 0.0;
  for (size_t t = 0; t < mesh.vecIndices.size(); t += 3) {
    const Vec3f a = mesh.vecVertices[mesh.vecIndices[t]], b = mesh.vecVertices[mesh.vecIndices[t + 1]],
                c = mesh.vecVertices[mesh.vecIndices[t + 2]];
    // This is twice the triangle's area, signed by the way it faces. Zero is allowed, since a
    // triangle may collapse when its vertices fall on the same sample.
    const float fUp = glm::cross(b - a, c - a).z;
    ASSERT_GE(fUp, 0.0f) << "facing up";
    dArea += double(fUp) / 2.0;
  }
  // No term is negative, so a hole would lower the sum below 16 * 16 and an overlap would raise
  // it.
  EXPECT_NEAR(dArea, 256.0, 1e-3);
}

// Ground below a sloped height, cut by every face of the chunk.
std::vector<uint8_t> hillside() {
  std::vector<uint8_t> v(kVoxelChunkBytes);
  for (int x = 0; x < 17; ++x)
    for (int y = 0; y < 17; ++y)
      for (int z = 0; z < 17; ++z) {
        const float fHeight = 6.0f + 0.4f * float(x) + 0.25f * float(y);
        // The fill changes by 20 per voxel of height: at x = y = 0 it is 52 at z = 5, 32 at z = 6
        // and 12 at z = 7. At x = y = 16 the height is 16.4, above the chunk's top.
        v[voxelIndex(x, y, z)] = uint8_t(std::clamp(32.0f + (fHeight - float(z)) * 20.0f, 0.0f, 63.0f));
      }
  return v;
}

struct CutSurfaceCase {
  const char* szName;
  // A plain function pointer, so the field is built only when its case runs; lambdas without
  // captures convert to it.
  std::vector<uint8_t> (*make)();
};

class CutSurface : public VoxelMesher, public testing::WithParamInterface<CutSurfaceCase> {};

// A surface that leaves the chunk is open only along the chunk's faces: the crossings on the low
// faces, which no earlier cell of the chunk owns, are shared by the cells around them like any other.
TEST_P(CutSurface, OpenOnlyAlongTheChunkFaces) {
  // Whole numbers that floats hold exactly, so taking the origin off again leaves face vertices at
  // exactly 0 or 16, as onOneFace needs.
  const Vec3f origin(-32.0f, 48.0f, 16.0f);
  VoxelMesh mesh;
  ASSERT_TRUE(extractCollisionMesh(m_tables, origin, GetParam().make().data(), mesh));
  ASSERT_GT(mesh.vecIndices.size(), 30u);
  std::map<std::pair<uint16_t, uint16_t>, int> mapEdges;
  for (size_t t = 0; t < mesh.vecIndices.size(); t += 3)
    for (int k = 0; k < 3; ++k)
      ++mapEdges[{mesh.vecIndices[t + size_t(k)], mesh.vecIndices[t + size_t((k + 1) % 3)]}];
  // Both ends must lie in the same plane. An edge from the x = 0 face to the y = 0 face runs
  // through the chunk's inside and is not excused.
  auto onOneFace = [&](uint16_t a, uint16_t b) {
    const Vec3f pa = mesh.vecVertices[a] - origin, pb = mesh.vecVertices[b] - origin;
    for (int i = 0; i < 3; ++i)
      for (float fPlane : {0.0f, 16.0f})
        if (pa[i] == fPlane && pb[i] == fPlane) return true;
    return false;
  };
  for (const auto& [edge, iCount] : mapEdges) {
    ASSERT_EQ(iCount, 1) << edge.first << "-" << edge.second;
    if (!mapEdges.count({edge.second, edge.first})) {
      ASSERT_TRUE(onOneFace(edge.first, edge.second)) << edge.first << "-" << edge.second;
    }
  }
  for (const Vec3f& p : mesh.vecVertices)
    for (int i = 0; i < 3; ++i) {
      ASSERT_GE(p[i] - origin[i], 0.0f);
      ASSERT_LE(p[i] - origin[i], 16.0f);
    }
}

// The first ball crosses all three low faces. The second spans z from 1 to 15, so it leaves only
// through the high x and high y faces.
INSTANTIATE_TEST_SUITE_P(Fields, CutSurface,
                         testing::Values(CutSurfaceCase{"BallThroughTheLowFaces",
                                                        [] { return ball(Vec3f(0.5f, 1.2f, 0.8f), 9.0f); }},
                                         CutSurfaceCase{"BallThroughTheHighFaces",
                                                        [] { return ball(Vec3f(15.5f, 15.2f, 8.0f), 7.0f); }},
                                         CutSurfaceCase{"Hillside", hillside}),
                         NameField<&CutSurfaceCase::szName>());

// Each worker extracts with its own reuse table: meshes made on several threads at once are those
// made on one.
TEST_F(VoxelMesher, ThreadsExtractingAtOnceGetTheSameMeshes) {
  const std::vector<std::vector<uint8_t>> vecFields = {ball(Vec3f(8.3f, 7.6f, 8.1f), 5.2f), hillside(),
                                                       ball(Vec3f(0.5f, 1.2f, 0.8f), 9.0f)};
  std::vector<VoxelMesh> vecExpected(vecFields.size());
  for (size_t i = 0; i < vecFields.size(); ++i)
    ASSERT_TRUE(extractCollisionMesh(m_tables, Vec3f(0.0f), vecFields[i].data(), vecExpected[i]));
  // One slot per thread, so no two threads write the same element; the counts are read only after
  // the joins.
  std::vector<int> vecMismatches(4, 0);
  std::vector<std::thread> vecThreads;
  for (size_t t = 0; t < vecMismatches.size(); ++t)
    vecThreads.emplace_back([&, t] {
      // The mesh is reused for all 60 extractions, so anything left over from the previous field
      // would show as a mismatch.
      VoxelMesh mesh;
      for (size_t k = 0; k < 60; ++k) {
        // The thread number shifts the start: thread 0 takes fields 0, 1, 2 and thread 1 takes 1,
        // 2, 0, so different fields are in work side by side.
        const size_t i = (k + t) % vecFields.size();
        extractCollisionMesh(m_tables, Vec3f(0.0f), vecFields[i].data(), mesh);
        if (mesh.vecIndices != vecExpected[i].vecIndices || mesh.vecVertices != vecExpected[i].vecVertices)
          ++vecMismatches[t];
      }
    });
  for (std::thread& thread : vecThreads)
    thread.join();
  EXPECT_EQ(vecMismatches, std::vector<int>(4, 0));
}

TEST(TransvoxelTablesLoad, MalformedTablesAreRefused) {
  LogCapture log(LogCapture::Asserts::Apart);
  TempDir dir;
  writeAll(dir.path() / "t.json", R"({ "regularCellClass" : [ 1, 2 ] })");
  TransvoxelTables tables;
  EXPECT_FALSE(tables.load((dir.path() / "t.json").string()));
  EXPECT_FALSE(tables.load((dir.path() / "missing.json").string()));
  // Each refused load, the malformed file and the missing one, logs exactly one error.
  EXPECT_EQ(log.errorCount(), 2u);
}

// Under CTest each test runs in its own process, so this one sees the tables unread.
TEST(TransvoxelTablesLoad, AskedBeforeTheDataRootIsKnownTheyStillLoadOnceItIs) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  DirectoryManager directories;
  // Asking too early gives null, and that failure must not be remembered, or the second request
  // below would fail too.
  EXPECT_EQ(getTransvoxelTables(), nullptr);
  ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
  const TransvoxelTables* pTables = getTransvoxelTables();
  ASSERT_NE(pTables, nullptr);
  // One entry for each solid or empty combination of a cell's eight corners, 2 to the power of 8.
  EXPECT_EQ(pTables->vecRegularCellClass.size(), 256u);
  EXPECT_EQ(getTransvoxelTables(), pTables);
}

} // namespace

} // namespace voxel_mesher_test
