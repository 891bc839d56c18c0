// The box ghosts: a box keeps one ghost of its size in the pool, moves it with the box (its corner
// where the turned box's lowest corner is, a centimetre out), makes a new one when its size or the shown
// world changes, and gives it back when the box goes; the removal box of the hub shows through box 0.
#include "visualization/BlockBoxVisualization.h"
#include "visualization/BlueprintVisualizationManager.h"
#include "visualization/Visualization.h"

#include "support/LogCapture.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace block_box_visualization_test {

namespace {

void expectNear(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(BlockBox, OneGhostFollowsTheBoxAndANewOneComesWithANewSizeOrWorld) {
  BlueprintVisualizationManager pool;
  BlockBoxVisualization box;
  box.bEnabled = true;
  box.size = Vec3i(4, 2, 1);
  box.position = Vec3(10.0f, 0.0f, 2.0f);
  box.rotation = glm::angleAxis(glm::radians(90.0f), Vec3(0.0f, 0.0f, 1.0f));
  box.uStyle = 6;
  box.update(true, pool, 1);
  pool.update(1);
  const uint32_t uFirst = box.getHandle();
  const BlueprintVisualization* pGhost = pool.get(uFirst);
  ASSERT_NE(pGhost, nullptr);
  EXPECT_EQ(pGhost->getWorldId(), 1);
  EXPECT_EQ(box.getShownSize(), Vec3i(4, 2, 1));
  // A metre along x and half a metre along y, grown by a centimetre on each side and turned a
  // quarter about z: the corner lies half the turned grown extent (-0.52, 1.02, 0.27) back from the
  // centre.
  expectNear(pGhost->getPosition(), Vec3(10.26f, -0.51f, 1.865f));
  expectNear(pGhost->getScale(), Vec3(1.02f, 1.04f, 1.08f));
  EXPECT_EQ(pGhost->getPendingSet().uStyle, 6);
  EXPECT_EQ(pGhost->getPendingSet().uQueueMask, 0xC00000000ull) << "the placement queues";

  struct Row {
    const char* szWhat;
    Vec3i size;
    Vec3 position;
    int16_t iWorld;
    bool bNewGhost;
  } const rows[] = {
      {"moved: the same ghost", Vec3i(4, 2, 1), Vec3(0.0f, 0.0f, 0.0f), 1, false},
      {"a new size: a new ghost", Vec3i(4, 3, 1), Vec3(0.0f, 0.0f, 0.0f), 1, true},
      {"another shown world: a new ghost", Vec3i(4, 3, 1), Vec3(0.0f, 0.0f, 0.0f), 2, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    const uint32_t uBefore = box.getHandle();
    box.size = row.size;
    box.position = row.position;
    box.update(true, pool, row.iWorld);
    pool.update(row.iWorld);
    ASSERT_NE(pool.get(box.getHandle()), nullptr);
    EXPECT_EQ(box.getHandle() != uBefore, row.bNewGhost);
    EXPECT_EQ(pool.get(uBefore) == nullptr, row.bNewGhost) << "the old ghost went back to the pool";
    EXPECT_EQ(pool.get(box.getHandle())->getWorldId(), row.iWorld);
  }

  // Gone with the box, and with a frame that shows no boxes; back when shown again.
  for (const bool bHideByFrame : {false, true}) {
    SCOPED_TRACE(bHideByFrame ? "a frame without boxes" : "the box disabled");
    const uint32_t uShown = box.getHandle();
    box.bEnabled = bHideByFrame;
    box.update(!bHideByFrame, pool, 2);
    pool.update(2);
    EXPECT_EQ(box.getHandle(), BlockBoxVisualization::kNoHandle);
    EXPECT_EQ(pool.get(uShown), nullptr);
    box.bEnabled = true;
    box.update(true, pool, 2);
    pool.update(2);
    EXPECT_NE(pool.get(box.getHandle()), nullptr);
  }
}

TEST(BlockBox, TheRemovalBoxShowsAsTheFirstBoxInRed) {
  Visualization visualization;
  visualization.setWorld(1);
  const BlockBoxVisualization& box = visualization.getBox(Visualization::kRemovalBox);
  visualization.update(0.0);
  EXPECT_EQ(box.getHandle(), BlockBoxVisualization::kNoHandle) << "no drag, no box";
  Mat4 transform = Mat4::identity;
  transform[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
  visualization.setRemovalBox(1, 7, Vec3i(2, 1, 1), transform);
  visualization.update(0.0);
  const BlueprintVisualization* pGhost = visualization.getBlueprints().get(box.getHandle());
  ASSERT_NE(pGhost, nullptr);
  expectNear(pGhost->getPosition(), Vec3(0.74f, 1.865f, 2.865f));
  EXPECT_EQ(pGhost->getPendingSet().uStyle, 6);
  // Overlays off take it away; the end of the drag too.
  visualization.setOverlaysVisible(false);
  visualization.update(0.0);
  EXPECT_EQ(box.getHandle(), BlockBoxVisualization::kNoHandle);
  visualization.setOverlaysVisible(true);
  visualization.update(0.0);
  EXPECT_NE(box.getHandle(), BlockBoxVisualization::kNoHandle);
  visualization.clearRemovalBox();
  visualization.update(0.0);
  EXPECT_EQ(box.getHandle(), BlockBoxVisualization::kNoHandle);
}

TEST(BlockBox, EachOfThePaintToolsBoxesShowsAsItsOwnGhostInItsStyle) {
  struct Row {
    Visualization::ToolBoxSlot eSlot;
    uint8_t uStyle;
  } const rows[] = {{Visualization::HoverBox, 4},
                    {Visualization::PaintBox, 5},
                    {Visualization::EraseBox, 5},
                    {Visualization::DeniedPaintBox, 6},
                    {Visualization::SpareBox, 6}};
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.eSlot));
    Visualization visualization;
    visualization.setWorld(1);
    Visualization::ToolBoxState state;
    state.bShown = true;
    state.size = Vec3i(3, 1, 2);
    state.position = Vec3(1.0f, 2.0f, 3.0f);
    visualization.setToolBox(row.eSlot, state);
    visualization.update(0.0);
    for (size_t u = 0; u < Visualization::kBoxCount; ++u) {
      const BlockBoxVisualization& box = visualization.getBox(u);
      const bool bThisSlot = u == Visualization::kRemovalBox + 1 + row.eSlot;
      EXPECT_EQ(box.getHandle() != BlockBoxVisualization::kNoHandle, bThisSlot) << "box " << u;
      if (!bThisSlot) continue;
      const BlueprintVisualization* pGhost = visualization.getBlueprints().get(box.getHandle());
      ASSERT_NE(pGhost, nullptr);
      EXPECT_EQ(pGhost->getPendingSet().uStyle, row.uStyle);
      EXPECT_EQ(box.getShownSize(), Vec3i(3, 1, 2));
    }
    // Hidden by the tool: its ghost goes.
    state.bShown = false;
    visualization.setToolBox(row.eSlot, state);
    visualization.update(0.0);
    EXPECT_EQ(visualization.getBox(1 + row.eSlot).getHandle(), BlockBoxVisualization::kNoHandle);
  }
}

// A frame's block markers are bounded: the one past the bound is refused and logged once for the
// frame, the bound's worth are drawn, and the next frame takes markers again.
TEST(BlockBox, AFramesBlockMarkersAreBoundedAndTheDropIsLoggedOncePerFrame) {
  LogCapture log;
  Visualization visualization;
  visualization.setWorld(1);
  Visualization::BlockRequest request;
  for (size_t u = 0; u < Visualization::kMaxBlockRequests; ++u)
    ASSERT_TRUE(visualization.addBlockRequest(request));
  EXPECT_FALSE(visualization.addBlockRequest(request));
  EXPECT_FALSE(visualization.addBlockRequest(request));
  EXPECT_EQ(log.count("Too many block visualizations in one frame"), 1u);
  visualization.update(0.0);
  EXPECT_EQ(visualization.getBlockBoxes().size(), Visualization::kMaxBlockRequests);
  EXPECT_TRUE(visualization.addBlockRequest(request));
  for (size_t u = 1; u <= Visualization::kMaxBlockRequests; ++u)
    visualization.addBlockRequest(request);
  EXPECT_EQ(log.count("Too many block visualizations in one frame"), 2u) << "logged again in a later frame";
  // A frame of one marker keeps one ghost and gives the others back.
  visualization.update(0.0);
  request.bInvalid = true;
  visualization.addBlockRequest(request);
  visualization.update(0.0);
  ASSERT_EQ(visualization.getBlockBoxes().size(), 1u);
  const BlueprintVisualization* pGhost =
      visualization.getBlueprints().get(visualization.getBlockBoxes()[0].getHandle());
  ASSERT_NE(pGhost, nullptr);
  EXPECT_EQ(pGhost->getPendingSet().uStyle, Visualization::kBlockStyleInvalid);
  size_t uLive = 0;
  for (size_t u = 0; u < visualization.getBlueprints().getSlotCount(); ++u)
    uLive += visualization.getBlueprints().get(uint32_t(u)) != nullptr ? 1 : 0;
  EXPECT_EQ(uLive, 1u) << "only the one marker's ghost is left in the pool";
}

} // namespace

} // namespace block_box_visualization_test
