// What the editor's decal, grid and character kinds draw, read back from whole frames of the game's
// renderer: a decal of the kind darkens the slab under it and nothing outside its box, the grid's
// lines lie on the slab along whole steps of the grid and nowhere between them, and the preview
// character's "Debug culling" culls the world from its own view (the slab behind it goes) until it
// is switched off.
#include "PlotsmithCommon/CharacterEntityType.h"
#include "PlotsmithCommon/DecalEntityType.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/GridEntityType.h"
#include "renderer/DecalManager.h"
#include "renderer/LineBatch.h"
#include "renderer/RenderableUtil.h"
#include "support/FrameReadBack.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <fstream>

namespace editor_kinds_draw_test {

namespace {

// The tests share one pattern: render the slab alone, bring in the kind under test, render again
// from the same camera and compare the two frames. The slab's top has to stay at z = 0, because
// groundPoint finds a pixel's place by meeting that plane.
class EditorKindsDrawTest : public FrameReadBackFixture {
protected:
  EditorKindsDrawTest() : FrameReadBackFixture(160, 120) {}

  // A fatal failure in the base's SetUp only returns from that function, so it has to be asked for
  // here before m_pStates and m_pResources are used.
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    m_pStates->getDecalManager()->loadDecalSets();
    m_pResources->finishLoadTasks();
    // A flat grey slab, 8 by 8 m, its top at z = 0.
    std::ofstream((m_dir / "slab.rend").string())
        << R"({"smallestVisibleSize": 1, "lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
        "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})";
    auto pSlab = RenderableUtil::loadRenderable("$TEST_DATA/slab.rend", rend::RenderableLoadOptions{0});
    ASSERT_TRUE(pSlab);
    rend::InstanceDataAsset data;
    // The diagonal holds the reciprocals of the instance's scale (8, 8, 0.2) given to addInstance
    // below; change one and the other must follow.
    data.arrInverse = {1.0f / 8.0f, 0, 0, 0, 1.0f / 8.0f, 0, 0, 0, 1.0f / 0.2f};
    data.uColor = 0x808080FFu;
    pSlab->m_bCullInstances = 1;
    pSlab->addInstance(
        Transform(Vec3(0.0f, 0.0f, -0.1f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(8.0f, 8.0f, 0.2f)), data);
    show(std::move(pSlab));
    look(Vec3(0.0f, -4.0f, 3.5f), Vec3(0.0f, 0.0f, 0.0f));
  }
  // gtest destroys the fixture only after TearDown, so kinds left to the destructor would outlive
  // it; a test that made neither resets null pointers, which does nothing.
  void releaseScene() override {
    m_pGrid.reset();
    m_pCharacter.reset();
  }
  uint32_t drawnPixels(const std::vector<Rgba>& vecFrame) const {
    uint32_t uDrawn = 0;
    for (const Rgba& p : vecFrame)
      uDrawn += !isSky(p);
    return uDrawn;
  }
  // Takes the pixel's centre to clip space (row 0 of 120 gives y = 0.992, as rows count
  // downwards), unprojects it at two depths and follows the line through both points to z = 0.
  // With p.z = 3 and q.z = -1, t is 0.75. A line level with the ground would divide by zero, so
  // callers skip sky pixels first.
  Vec3 groundPoint(uint32_t x, uint32_t y) const {
    const glm::mat4 inverse = glm::inverse(glm::mat4(m_projection) * glm::mat4(m_view));
    const float fx = (float(x) + 0.5f) / float(m_uWidth) * 2.0f - 1.0f;
    const float fy = 1.0f - (float(y) + 0.5f) / float(m_uHeight) * 2.0f;
    glm::vec4 a = inverse * glm::vec4(fx, fy, 1.0f, 1.0f), b = inverse * glm::vec4(fx, fy, 0.5f, 1.0f);
    const glm::vec3 p = glm::vec3(a) / a.w, q = glm::vec3(b) / b.w;
    const float t = p.z / (p.z - q.z);
    return Vec3(p + t * (q - p));
  }
  // Allows a difference of 2 in each colour channel and ignores alpha: 10 and 12 are the same, 10
  // and 13 are not.
  static bool same(const Rgba& a, const Rgba& b) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(int(a[size_t(i)]) - int(b[size_t(i)])) > 2) return false;
    return true;
  }

  std::unique_ptr<plotsmith::GridEntityType> m_pGrid;
  std::unique_ptr<plotsmith::CharacterEntityType> m_pCharacter;
};

TEST_F(EditorKindsDrawTest, ADecalOfTheKindMarksTheSlabInsideItsBoxOnly) {
  DecalManager& manager = *m_pStates->getDecalManager();
  ASSERT_GT(manager.m_uDecalsSize, 0u) << m_log.all();
  plotsmith::DecalEntityType decals;
  const int64_t iScorch = decals.getDirectory().indexOf(Uuid::parse("6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4b01"));
  // A negative index must stop the test here, since the cast to uint32_t below would turn it into
  // a huge one.
  ASSERT_GE(iScorch, 0);
  renderFrame();
  const std::vector<Rgba> vecPlain = backBuffer();
  // Scaled by 2 in x and y about the origin, the box covers -1 to 1 on both axes, which the
  // distances in the loop below rely on.
  plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeDecal(
      Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(2.0f, 2.0f, 1.0f)), 0xFFFFFFFFu,
      uint32_t(iScorch), 0, {});
  args.id = 1;
  ASSERT_TRUE(decals.create(args, {}));
  EXPECT_EQ(decals.submitDecals(), 1u);
  renderFrame();
  const std::vector<Rgba> vecDecal = backBuffer();
  uint32_t uMarked = 0, uOutside = 0;
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x) {
      const Rgba &plain = pixel(vecPlain, x, y), &decal = pixel(vecDecal, x, y);
      if (isSky(plain)) continue;
      const Vec3 g = groundPoint(x, y);
      // Only the middle of the box and the ground beyond it are judged. The limit of 1.08 leaves 8
      // cm past the box's edge at 1, so pixels straddling the edge count for neither side. A plain
      // brightness of 100 has to fall below 60 in the middle.
      if (std::hypot(g.x, g.y) < 0.45f) {
        ++uMarked;
        EXPECT_LT(brightness(decal), brightness(plain) * 0.6f) << "marked pixel " << x << ", " << y;
      } else if (std::abs(g.x) > 1.08f || std::abs(g.y) > 1.08f) {
        ++uOutside;
        EXPECT_TRUE(same(plain, decal)) << "pixel outside the box " << x << ", " << y;
      }
    }
  // Without these floors a view that missed the slab would pass, as the loop would have compared
  // nothing.
  EXPECT_GT(uMarked, 60u);
  EXPECT_GT(uOutside, 2000u);
}

TEST_F(EditorKindsDrawTest, TheGridsLinesLieOnWholeStepsOfTheGrid) {
  renderFrame();
  const std::vector<Rgba> vecPlain = backBuffer();
  m_pGrid = std::make_unique<plotsmith::GridEntityType>();
  plotsmith::EntityCreateArgs args;
  args.eTypeId = plotsmith::EntityTypeId_Grid;
  ASSERT_TRUE(m_pGrid->create(args, {}));
  // A step of one metre.
  m_pGrid->setPivotWorldTransform(
      0, Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f)));
  // This is the eye position SetUp gives to look, so the grid is laid out for the camera that
  // renders it.
  m_pGrid->followCamera(Vec3(0.0f, -4.0f, 3.5f));
  ASSERT_NE(m_pGrid->getLines(), nullptr) << m_log.all();
  // Two directions, each with kHalfLines lines on either side of a middle one: a value of 10 would
  // make 42.
  EXPECT_EQ(m_pGrid->getLines()->getLineCount(), size_t(2 * (2 * plotsmith::GridEntityType::kHalfLines + 1)));
  renderFrame();
  const std::vector<Rgba> vecGrid = backBuffer();
  uint32_t uOnLines = 0, uChangedOnLines = 0, uBetween = 0;
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x) {
      const Rgba &plain = pixel(vecPlain, x, y), &grid = pixel(vecGrid, x, y);
      if (isSky(plain)) continue;
      const Vec3 g = groundPoint(x, y);
      // Stays half a metre inside the slab's edge at 4.
      if (std::abs(g.x) > 3.5f || std::abs(g.y) > 3.5f) continue;
      // Distance to the nearest line of either direction. The point (1.3, 2.05) is 0.3 and 0.05
      // away, so 0.05 counts, and it falls between the two limits below, where a pixel is not
      // judged.
      const float fToLine = std::min(std::abs(g.x - std::round(g.x)), std::abs(g.y - std::round(g.y)));
      if (fToLine < 0.01f) {
        ++uOnLines;
        uChangedOnLines += !same(plain, grid);
      } else if (fToLine > 0.2f) {
        ++uBetween;
        EXPECT_TRUE(same(plain, grid)) << "pixel between the lines " << x << ", " << y;
      }
    }
  EXPECT_GT(uBetween, 1000u);
  ASSERT_GT(uOnLines, 10u);
  EXPECT_GT(uChangedOnLines * 2, uOnLines) << "most pixels on the lines show them";
  // Hidden with the grid: the frame is the plain one again.
  m_pGrid->destroy(0, false);
  renderFrame();
  const std::vector<Rgba> vecHidden = backBuffer();
  // The whole frame is compared this time, sky included, so a line left anywhere would show.
  uint32_t uDiffering = 0;
  for (size_t i = 0; i < vecHidden.size(); ++i)
    uDiffering += !same(vecHidden[i], vecPlain[i]);
  EXPECT_EQ(uDiffering, 0u);
}

TEST_F(EditorKindsDrawTest, TheCharactersDebugCullingCullsFromItsOwnView) {
  renderFrame();
  // The slab's own pixel count is the measure for both later frames, so it is taken before the
  // character exists.
  const uint32_t uSlab = drawnPixels(backBuffer());
  ASSERT_GT(uSlab, 4000u) << "the slab fills the lower view";
  m_pCharacter = std::make_unique<plotsmith::CharacterEntityType>();
  // Beyond the slab, looking further away from it (its +Z turned to +Y).
  plotsmith::EntityCreateArgs args;
  args.eTypeId = plotsmith::EntityTypeId_Character;
  args.transform = Transform(Vec3(0.0f, 30.0f, 1.0f),
                             glm::angleAxis(-glm::half_pi<float>(), Vec3(1.0f, 0.0f, 0.0f)), Vec3(1.0f));
  ASSERT_TRUE(m_pCharacter->create(args, {}));
  m_pCharacter->m_bDebugCulling = true;
  // The flag is set first and updateView called after it, both here and when switching off; the
  // override is checked after each call. The rendering camera never moves, so lost pixels come
  // from culling alone.
  m_pCharacter->updateView();
  ASSERT_TRUE(m_pStates->getCullingOverride().has_value());
  renderFrame();
  EXPECT_LT(drawnPixels(backBuffer()), uSlab / 10) << "the slab lies behind the character's view";
  m_pCharacter->m_bDebugCulling = false;
  m_pCharacter->updateView();
  EXPECT_FALSE(m_pStates->getCullingOverride().has_value()) << "off in the next frame";
  renderFrame();
  EXPECT_GE(drawnPixels(backBuffer()), uSlab);
}

} // namespace

} // namespace editor_kinds_draw_test
