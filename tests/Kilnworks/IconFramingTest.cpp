// The square frames fitted around item icons, and the points of creations they are fitted to.
#include "Kilnworks/IconFraming.h"
#include "Kilnworks/IconFramingPoints.h"
#include "Kilnworks/ShapeIconProcess.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "request/BlueprintVisuals.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "support/ShippedData.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace icon_framing_test {

namespace {

// The eight corners of a box of cells (grid units) from lo to hi.
std::vector<float> boxCorners(const Vec3& lo, const Vec3& hi) {
  std::vector<float> vec;
  for (int i = 0; i < 8; ++i)
    vec.insert(vec.end(), {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
  return vec;
}

// The picture bounds of points as the icon camera sees them, worked out from the camera's own
// axes (the view is a rigid look-at, so a point's view x and y are its offsets along them).
struct Bounds {
  float fMinX = 1e30f, fMaxX = -1e30f, fMinY = 1e30f, fMaxY = -1e30f;
};
Bounds viewBounds(const std::vector<float>& vecPoints, const glm::mat3& turn) {
  const glm::vec3 eye(-37.688915f, -37.688915f, 52.764484f);
  const glm::vec3 forward = glm::normalize(glm::vec3(0.5f, 0.5f, -0.7f) - eye);
  const glm::vec3 right = glm::normalize(glm::cross(forward, glm::vec3(0.0f, 0.0f, 1.0f)));
  const glm::vec3 up = glm::cross(right, forward);
  Bounds b;
  for (size_t i = 0; i + 2 < vecPoints.size(); i += 3) {
    const glm::vec3 p = turn * (glm::vec3(vecPoints[i], vecPoints[i + 1], vecPoints[i + 2]) * 0.25f) - eye;
    const float x = glm::dot(p, right), y = glm::dot(p, up);
    b.fMinX = std::min(b.fMinX, x);
    b.fMaxX = std::max(b.fMaxX, x);
    b.fMinY = std::min(b.fMinY, y);
    b.fMaxY = std::max(b.fMaxY, y);
  }
  return b;
}

// Every rule a fitted frame keeps: square, centred on the subject's projected bounds, the longer
// side plus 5 % of it on each side.
void expectFrameFits(const ItemIconUtil::IconFrame& f, const Bounds& b, const std::string& sWhat) {
  const float fLonger = std::max(b.fMaxX - b.fMinX, b.fMaxY - b.fMinY);
  const float fTolerance = 1e-4f + 1e-4f * fLonger;
  EXPECT_NEAR(f.fRight - f.fLeft, f.fTop - f.fBottom, fTolerance) << sWhat;
  EXPECT_NEAR(f.fRight - f.fLeft, fLonger * 1.1f, fTolerance) << sWhat;
  EXPECT_NEAR((f.fLeft + f.fRight) / 2.0f, (b.fMinX + b.fMaxX) / 2.0f, fTolerance) << sWhat;
  EXPECT_NEAR((f.fBottom + f.fTop) / 2.0f, (b.fMinY + b.fMaxY) / 2.0f, fTolerance) << sWhat;
  EXPECT_LE(f.fLeft, b.fMinX + fTolerance) << sWhat;
  EXPECT_GE(f.fRight, b.fMaxX - fTolerance) << sWhat;
  EXPECT_LE(f.fBottom, b.fMinY + fTolerance) << sWhat;
  EXPECT_GE(f.fTop, b.fMaxY - fTolerance) << sWhat;
}

struct BoxCase {
  const char* szName;
  Vec3 lo, hi; // grid units
};

class IconFrameOfBox : public testing::TestWithParam<BoxCase> {};

TEST_P(IconFrameOfBox, IsTheSquareAroundItsPictureWithAFivePercentMargin) {
  const BoxCase& c = GetParam();
  const std::vector<float> vecPoints = boxCorners(c.lo, c.hi);
  const ItemIconUtil::IconFrame frame =
      ItemIconUtil::fitIconFrame(vecPoints, Mat4::identity, ShapeIconProcess::iconView());
  expectFrameFits(frame, viewBounds(vecPoints, glm::mat3(1.0f)), c.szName);
  // The projection is that frame's orthographic one: the box's picture lies inside [-1, 1].
  const Mat4 projection =
      ItemIconUtil::fitIconProjection(vecPoints, Mat4::identity, ShapeIconProcess::iconView());
  for (size_t i = 0; i < vecPoints.size(); i += 3) {
    const glm::vec4 clip =
        glm::mat4(projection) * glm::mat4(ShapeIconProcess::iconView()) *
        glm::vec4(glm::vec3(vecPoints[i], vecPoints[i + 1], vecPoints[i + 2]) * 0.25f, 1.0f);
    EXPECT_LE(std::fabs(clip.x), 1.0f / 1.1f + 1e-4f) << c.szName;
    EXPECT_LE(std::fabs(clip.y), 1.0f / 1.1f + 1e-4f) << c.szName;
    EXPECT_GT(clip.z, 0.0f) << c.szName; // between the near and the far plane (reversed depth)
    EXPECT_LT(clip.z, 1.0f) << c.szName;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, IconFrameOfBox,
    testing::Values(BoxCase{"cube", Vec3(-1.0f, -1.0f, 0.0f), Vec3(1.0f, 1.0f, 2.0f)},
                    BoxCase{"flat plate", Vec3(-4.0f, -4.0f, 0.0f), Vec3(4.0f, 4.0f, 0.1f)},
                    BoxCase{"long beam", Vec3(-0.5f, -12.0f, 0.0f), Vec3(0.5f, 12.0f, 1.0f)},
                    BoxCase{"tall post", Vec3(-0.5f, -0.5f, 0.0f), Vec3(0.5f, 0.5f, 16.0f)},
                    BoxCase{"tiny bolt", Vec3(-0.02f, -0.02f, 0.0f), Vec3(0.02f, 0.02f, 0.03f)},
                    BoxCase{"off centre", Vec3(3.0f, 5.0f, 1.0f), Vec3(4.0f, 9.0f, 2.0f)}),
    NameField<&BoxCase::szName>());

TEST(IconFrame, OfEqualExtentsFollowsTheVerticalRule) {
  // A view that looks straight down the z axis sees a square's x and y extents equal: the frame's
  // bottom and top are then the bounds' own, left and right are centred.
  const Mat4 view(glm::lookAtRH(glm::vec3(0.0f, 0.0f, 10.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
  const std::vector<float> vecPoints =
      boxCorners(Vec3(0.0f, 0.0f, 0.0f), Vec3(4.0f, 4.0f, 0.0f)); // 1 m square
  const ItemIconUtil::IconFrame f = ItemIconUtil::fitIconFrame(vecPoints, Mat4::identity, view);
  EXPECT_NEAR(f.fBottom, 0.0f - 0.05f, 1e-5f);
  EXPECT_NEAR(f.fTop, 1.0f + 0.05f, 1e-5f);
  EXPECT_NEAR(f.fLeft, -0.05f, 1e-5f);
  EXPECT_NEAR(f.fRight, 1.05f, 1e-5f);
}

TEST(IconFrame, TurnsWithTheModel) {
  const std::vector<float> vecPoints = boxCorners(Vec3(-0.5f, -12.0f, 0.0f), Vec3(0.5f, 12.0f, 1.0f));
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 0.9f, glm::vec3(0.0f, 0.0f, 1.0f));
  const ItemIconUtil::IconFrame f =
      ItemIconUtil::fitIconFrame(vecPoints, Mat4(turn), ShapeIconProcess::iconView());
  expectFrameFits(f, viewBounds(vecPoints, glm::mat3(turn)), "turned beam");
}

TEST(IconFrame, WithoutPointsOrExtentIsFiniteAndHoldsThePoint) {
  const Mat4 view = ShapeIconProcess::iconView();
  const ItemIconUtil::IconFrame empty = ItemIconUtil::fitIconFrame({}, Mat4::identity, view);
  EXPECT_FLOAT_EQ(empty.fRight - empty.fLeft, 1.0f);
  const Mat4 projection = ItemIconUtil::fitIconProjection({2.0f, 2.0f, 2.0f}, Mat4::identity, view);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_TRUE(std::isfinite(projection[c][r]));
  const glm::vec4 clip = glm::mat4(projection) * glm::mat4(view) * glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
  EXPECT_LE(std::fabs(clip.x), 1.0f);
  EXPECT_LE(std::fabs(clip.y), 1.0f);
}

TEST(IconFrame, OfEveryShippedShapeKeepsTheRules) {
  LogCapture log;
  DirectoryManager directories;
  ASSERT_TRUE(addShippedDataRoots());
  ShapeManager shapes;
  shapes.loadGameShapeSets();
  shapes.loadSurvivalShapeSets();
  shapes.loadChallengeShapeSets();
  ASSERT_GT(shapes.getDefinitionCount(), 40u);
  size_t uFramed = 0;
  for (const auto& [uuid, definition] : shapes.m_shapeMap) {
    // The shape's cell box about its centre, turned as its icon turns it.
    const Vec3i cells = shapes.getShapeCellSize(uuid);
    const Vec3 size(std::max(cells.x, 1), std::max(cells.y, 1), std::max(cells.z, 1));
    const std::vector<float> vecPoints = boxCorners(-size * 0.5f, size * 0.5f);
    const glm::mat4 turn = glm::mat4_cast(glm::quat(definition.m_previewRotation));
    const ItemIconUtil::IconFrame f =
        ItemIconUtil::fitIconFrame(vecPoints, Mat4(turn), ShapeIconProcess::iconView());
    expectFrameFits(f, viewBounds(vecPoints, glm::mat3(turn)), definition.m_name);
    ++uFramed;
  }
  EXPECT_EQ(uFramed, shapes.getDefinitionCount());
}

TEST(IconFrame, OfBlocksAndSlantsIsTheFixedSquare) {
  const Mat4 projection = ShapeIconProcess::blockProjection();
  // The 2 x 2 x 2 block of an icon, centred on the origin, fills it with the margin of a fitted frame.
  const Vec3 lo(ShapeIconProcess::kBlockCell);
  const std::vector<float> vecPoints = boxCorners(lo, lo + Vec3(2.0f));
  float fMaxX = 0.0f, fMaxY = 0.0f;
  for (size_t i = 0; i < vecPoints.size(); i += 3) {
    const glm::vec4 clip =
        glm::mat4(projection) * glm::mat4(ShapeIconProcess::iconView()) *
        glm::vec4(glm::vec3(vecPoints[i], vecPoints[i + 1], vecPoints[i + 2]) * 0.25f, 1.0f);
    fMaxX = std::max(fMaxX, std::fabs(clip.x));
    fMaxY = std::max(fMaxY, std::fabs(clip.y));
  }
  EXPECT_LT(fMaxX, 1.0f);
  EXPECT_NEAR(fMaxY, 1.0f / 1.1f, 1e-3f);
}

// Creation points: each part's mesh points where it sits, in grid units.
struct CreationCase {
  const char* szName;
  uint32_t uFlags;
  Vec3 position; // metres
  Quat rotation;
  std::vector<float> vecMesh;
  std::vector<float> vecExpected;
};

class CreationPoints : public testing::TestWithParam<CreationCase> {};

TEST_P(CreationPoints, PlaceEachPartsMeshWhereItSits) {
  const CreationCase& c = GetParam();
  BlueprintVisuals creation;
  creation.vecBodies.resize(1);
  BlueprintPartVisual part;
  part.uuid = Uuid::fromString("11111111-2222-4333-8444-555555555555");
  part.position = c.position;
  part.rotation = c.rotation;
  creation.vecBodies[0].vecParts.push_back(part);
  ShapePointSource shapes;
  shapes.fnFlags = [&](const Uuid&) { return c.uFlags; };
  shapes.fnPoints = [&](const Uuid&) { return c.vecMesh; };
  const std::vector<float> vecPoints = collectCreationPoints(creation, shapes);
  ASSERT_EQ(vecPoints.size(), c.vecExpected.size()) << c.szName;
  for (size_t i = 0; i < vecPoints.size(); ++i)
    EXPECT_NEAR(vecPoints[i], c.vecExpected[i], 1e-5f) << c.szName << " at " << i;
}

const Quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);
const Quat kQuarterAboutZ(0.70710677f, 0.0f, 0.0f, 0.70710677f);

INSTANTIATE_TEST_SUITE_P(
    Cases, CreationPoints,
    testing::Values(
        CreationCase{"part one metre along x",
                     ShapeFlag::BoxCollision,
                     Vec3(1, 0, 0),
                     kIdentity,
                     {0, 0, 0},
                     {4, 0, 0}},
        CreationCase{"mesh point one metre along x",
                     ShapeFlag::HullCollision,
                     Vec3(0),
                     kIdentity,
                     {4, 0, 0},
                     {4, 0, 0}},
        CreationCase{"turned part",
                     ShapeFlag::CylinderCollision,
                     Vec3(0, 0, 0.5f),
                     kQuarterAboutZ,
                     {4, 0, 0, 0, 0, 4},
                     {0, 4, 2, 0, 0, 6}},
        CreationCase{
            "bearing", ShapeFlag::Joint | ShapeFlag::Bearing, Vec3(0), kIdentity, {1, 2, 3}, {1, 2, 3}},
        CreationCase{"plain block", ShapeFlag::Block, Vec3(1, 1, 1), kIdentity, {1, 2, 3}, {}},
        CreationCase{"unknown shape", 0, Vec3(1, 1, 1), kIdentity, {1, 2, 3}, {}}),
    NameField<&CreationCase::szName>());

TEST(CreationPointsOfShippedKit, OfBlocksOnlyAreNone) {
  LogCapture log;
  DirectoryManager directories;
  ASSERT_TRUE(addShippedDataRoots());
  ShapeManager shapes;
  shapes.loadGameShapeSets();
  const Uuid* pKit = nullptr;
  for (const auto& [uuid, definition] : shapes.m_shapeMap)
    if (definition.m_uFlags & ShapeFlag::Blueprint) pKit = &uuid;
  ASSERT_NE(pKit, nullptr);
  const KitBlueprint kit = shapes.getKitBlueprint(*pKit);
  ASSERT_TRUE(kit.bValid);
  Json::Value root;
  ASSERT_TRUE(loadJsonFile(kit.sPath, root));
  BlueprintVisuals creation;
  ASSERT_TRUE(readBlueprintVisuals(root, creation));
  ASSERT_FALSE(creation.vecBodies.empty());
  // The shipped frame kit is made of blocks: they give no points (its icon is framed by its cells).
  ShapePointSource source;
  source.fnFlags = [&](const Uuid& uuid) { return shapes.getShapeFlags(uuid); };
  source.fnPoints = [](const Uuid&) { return std::vector<float>{0.0f, 0.0f, 0.0f}; };
  EXPECT_TRUE(collectCreationPoints(creation, source).empty());
  EXPECT_LT(creation.minCell.x, creation.maxCell.x);
}

} // namespace

} // namespace icon_framing_test
