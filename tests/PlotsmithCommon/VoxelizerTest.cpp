// The voxeliser: surface cells weighted by the share of their sub-samples behind the mesh, the
// closed inside filled, open meshes left hollow, and the blur changing weights but not cells.
#include "PlotsmithCommon/Voxelizer.h"
#include "VoxelMeshes.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <optional>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

namespace voxelizer_test {

namespace {

using namespace plotsmith;
using namespace voxeltest;

using CellWeights = std::map<std::tuple<int, int, int>, float>;

CellWeights toMap(const std::vector<VoxelSample>& vecSamples) {
  CellWeights map;
  for (const VoxelSample& s : vecSamples)
    map[{s.x, s.y, s.z}] = s.fWeight;
  return map;
}

std::vector<VoxelSample> voxelizeMesh(const std::vector<float>& vecMesh, int32_t iBlur = 0,
                                      const glm::mat4& mTransform = glm::mat4(1.0f)) {
  return Voxelizer::voxelize(vecMesh, Aabb::transform(boundsOf(vecMesh), mTransform), mTransform, iBlur,
                             nullptr);
}

enum class Expect { Outside, Inside, Surface };
struct Probe {
  glm::ivec3 cell;
  Expect expect;
  std::optional<float> fWeight; // the exact surface weight where the geometry fixes it
};
struct ShapeCase {
  std::string sName;
  std::vector<float> vecMesh;
  glm::mat4 mTransform;
  std::vector<Probe> vecProbes;
};

TEST(VoxelizerTest, CubeSphereAndOpenMeshGiveInsideOutsideAndSurfaceCells) {
  // A box from 0.3 to 6.7: each face plane lies 0.2 inside its outer cell layer (cells 0 and 7),
  // so three of a face cell's four sub-sample layers lie in front of it and its weight is 1/4.
  const std::vector<float> kBox = box(glm::vec3(0.3f), glm::vec3(6.7f));
  const std::vector<ShapeCase> kCases = {
      {"cube",
       kBox,
       glm::mat4(1.0f),
       {{{3, 3, 3}, Expect::Inside, {}},
        {{1, 6, 1}, Expect::Inside, {}},
        {{0, 3, 3}, Expect::Surface, 0.25f},
        {{7, 3, 3}, Expect::Surface, 0.25f},
        {{3, 3, 7}, Expect::Surface, 0.25f},
        {{-1, 3, 3}, Expect::Outside, {}},
        {{8, 3, 3}, Expect::Outside, {}},
        {{3, 3, -2}, Expect::Outside, {}}}},
      {"cube moved by its transform",
       kBox,
       glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, -20.0f, 5.0f)),
       {{{13, -17, 8}, Expect::Inside, {}},
        {{10, -17, 8}, Expect::Surface, 0.25f},
        {{3, 3, 3}, Expect::Outside, {}}}},
      {"sphere",
       sphere(glm::vec3(0.0f), 5.0f, 24, 48),
       glm::mat4(1.0f),
       {{{0, 0, 0}, Expect::Inside, {}},
        {{3, 0, 0}, Expect::Inside, {}},
        {{0, -2, 2}, Expect::Inside, {}},
        {{5, 0, 0}, Expect::Surface, {}},
        {{0, 0, -5}, Expect::Surface, {}},
        {{7, 0, 0}, Expect::Outside, {}},
        {{5, 5, 5}, Expect::Outside, {}}}},
      {"open box: the fill runs in through the missing top",
       box(glm::vec3(0.3f), glm::vec3(6.7f), true),
       glm::mat4(1.0f),
       {{{3, 3, 3}, Expect::Outside, {}},
        {{3, 3, 6}, Expect::Outside, {}},
        {{0, 3, 3}, Expect::Surface, 0.25f},
        {{3, 3, 0}, Expect::Surface, 0.25f}}},
      {"open box whose rim lies on the last layer of its bounds",
       box(glm::vec3(0.3f), glm::vec3(6.7f, 6.7f, 7.0f), true),
       glm::mat4(1.0f),
       {{{3, 3, 3}, Expect::Outside, {}},
        {{3, 3, 6}, Expect::Outside, {}},
        {{0, 3, 3}, Expect::Surface, 0.25f}}},
  };
  for (const ShapeCase& c : kCases) {
    SCOPED_TRACE(c.sName);
    const std::vector<VoxelSample> vecSamples = voxelizeMesh(c.vecMesh, 0, c.mTransform);
    EXPECT_TRUE(std::is_sorted(vecSamples.begin(), vecSamples.end(), voxelKeyLess));
    const CellWeights map = toMap(vecSamples);
    EXPECT_EQ(map.size(), vecSamples.size()) << "a cell twice";
    for (const VoxelSample& s : vecSamples) {
      EXPECT_EQ(s.uMaterial, 0);
      EXPECT_GE(s.fWeight, 1.0f / 64.0f);
      EXPECT_LE(s.fWeight, 1.0f);
    }
    for (const Probe& p : c.vecProbes) {
      SCOPED_TRACE(testing::Message() << p.cell.x << " " << p.cell.y << " " << p.cell.z);
      const auto it = map.find({p.cell.x, p.cell.y, p.cell.z});
      if (p.expect == Expect::Outside) {
        EXPECT_EQ(it, map.end());
        continue;
      }
      ASSERT_NE(it, map.end());
      if (p.expect == Expect::Inside) {
        EXPECT_EQ(it->second, 1.0f);
      } else {
        EXPECT_LT(it->second, 1.0f);
        if (p.fWeight) {
          EXPECT_EQ(it->second, *p.fWeight);
        }
      }
    }
  }
}

TEST(VoxelizerTest, ClosedCubeHasEveryInnerCellSolid) {
  const CellWeights map = toMap(voxelizeMesh(box(glm::vec3(0.3f), glm::vec3(6.7f))));
  // Cells 1..6 on each axis solid, the 8 x 8 x 8 block less its inner 6^3 as the surface shell.
  EXPECT_EQ(map.size(), size_t(8 * 8 * 8));
  for (const auto& [cell, fWeight] : map) {
    const auto [x, y, z] = cell;
    const bool bInner = x >= 1 && x <= 6 && y >= 1 && y <= 6 && z >= 1 && z <= 6;
    EXPECT_EQ(fWeight == 1.0f, bInner) << x << " " << y << " " << z;
  }
}

TEST(VoxelizerTest, TriangleInPlaneSetsOnlyTheSubSampleLayerInFrontOfIt) {
  std::vector<float> vecTri;
  addTriangle(vecTri, {-3.0f, -3.0f, 0.2f}, {3.0f, -3.0f, 0.2f}, {0.0f, 3.0f, 0.2f});
  const std::vector<glm::vec3> vecWorld = {{-3.0f, -3.0f, 0.2f}, {3.0f, -3.0f, 0.2f}, {0.0f, 3.0f, 0.2f}};
  const Voxelizer::SurfaceMap map = Voxelizer::voxelizeTriangles(vecWorld, nullptr);
  const auto it = map.find(Voxelizer::CellKey{0, 0, 0});
  ASSERT_NE(it, map.end());
  EXPECT_EQ(std::popcount(it->second), 16);
  for (int i = 0; i < 16; ++i) // the layer iz = 3 of every (ix, iy)
    EXPECT_TRUE(it->second & (uint64_t(1) << (16 * (i / 4) + 4 * (i % 4) + 3)));
  // An open sheet: nothing is filled, the cell keeps its surface weight.
  const CellWeights weights = toMap(voxelizeMesh(vecTri));
  EXPECT_EQ(weights.at({0, 0, 0}), 0.75f);
  EXPECT_EQ(weights.count({0, 0, 1}), 0u);
  EXPECT_EQ(weights.count({0, 0, -1}), 0u);
}

TEST(VoxelizerTest, BlurChangesWeightsButNeverTheCellSet) {
  LogCapture log(LogCapture::Asserts::Apart);
  const std::vector<float> kCube = box(glm::vec3(0.3f), glm::vec3(12.7f));
  const std::vector<VoxelSample> vecPlain = voxelizeMesh(kCube, 0);
  for (int32_t iBlur : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(iBlur);
    const std::vector<VoxelSample> vecBlurred = voxelizeMesh(kCube, iBlur);
    ASSERT_EQ(vecBlurred.size(), vecPlain.size());
    bool bChanged = false;
    for (size_t i = 0; i < vecPlain.size(); ++i) {
      EXPECT_TRUE(voxelKeyEqual(vecBlurred[i], vecPlain[i]));
      bChanged |= vecBlurred[i].fWeight != vecPlain[i].fWeight;
    }
    EXPECT_TRUE(bChanged);
    // The centre lies deeper than any kernel reaches: its neighbours are all solid.
    EXPECT_NEAR(toMap(vecBlurred).at({6, 6, 6}), 1.0f, 1e-5f);
    // Next to the surface the weight drops below solid.
    EXPECT_LT(toMap(vecBlurred).at({1, 6, 6}), 1.0f);
  }
  EXPECT_TRUE(log.asserts().empty());
  // No smoothing for 0, a negative mode or one past the table (that one reported).
  for (int32_t iBlur : {-1, 0, 6}) {
    SCOPED_TRACE(iBlur);
    EXPECT_EQ(voxelizeMesh(kCube, iBlur), vecPlain);
  }
  EXPECT_EQ(log.assertCount("s_kernels.size()"), 1u);
}

TEST(VoxelizerTest, DegenerateCancelledAndMisboundedInput) {
  const std::vector<float> kCube = box(glm::vec3(0.3f), glm::vec3(6.7f));
  // Every vertex at one point: every triangle is skipped.
  const std::vector<float> vecPoint(9 * 4, 2.5f);
  EXPECT_TRUE(voxelizeMesh(vecPoint).empty());
  EXPECT_TRUE(Voxelizer::voxelize({}, Aabb{}, glm::mat4(1.0f), 0, nullptr).empty());
  // A cancelled call gives nothing.
  Voxelizer::CancelFlag bCancel{true};
  EXPECT_TRUE(Voxelizer::voxelize(kCube, boundsOf(kCube), glm::mat4(1.0f), 0, &bCancel).empty());
  // Bounds that miss the mesh: the grid still covers every touched cell.
  const Aabb tiny = Aabb::fromMinMax(glm::vec3(0.0f), glm::vec3(0.5f));
  EXPECT_EQ(Voxelizer::voxelize(kCube, tiny, glm::mat4(1.0f), 0, nullptr), voxelizeMesh(kCube));
  EXPECT_EQ(Voxelizer::voxelize(kCube, Aabb{}, glm::mat4(1.0f), 0, nullptr), voxelizeMesh(kCube));
}

TEST(VoxelizerTest, TriangleBoxOverlapTable) {
  struct Case {
    const char* szName;
    Voxelizer::Triangle tri;
    bool bOverlap;
  };
  const glm::vec3 kHalf(0.5f);
  const Case kCases[] = {
      {"through the centre", {{{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}}, true},
      {"above the box", {{{-1, -1, 0.6f}, {1, -1, 0.6f}, {0, 1, 0.6f}}}, false},
      {"touching the top face", {{{-1, -1, 0.5f}, {1, -1, 0.5f}, {0, 1, 0.5f}}}, true},
      {"inside, small", {{{0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}}}, true},
      {"beside a corner, separated by an edge axis",
       {{{0.9f, 0.2f, 0}, {0.2f, 0.9f, 0}, {0.9f, 0.9f, 0}}},
       false},
      {"tilted plane missing the box", {{{2, 0, -2}, {0, 2, -2}, {0, 0, -1.2f}}}, false},
      {"long sliver crossing", {{{-5, 0.1f, 0.1f}, {5, 0.1f, 0.1f}, {5, 0.11f, 0.1f}}}, true},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(Voxelizer::triBoxOverlap(glm::vec3(0.0f), kHalf, c.tri), c.bOverlap) << c.szName;
}

} // namespace

} // namespace voxelizer_test
