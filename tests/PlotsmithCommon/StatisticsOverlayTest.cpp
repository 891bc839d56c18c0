// The statistics box writes its text again only when something it shows changed; every change of
// a figure or a point is in the text of the frame it happened in, and a box shown again after
// being hidden has its text back.
#include "PlotsmithCommon/StatisticsOverlay.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/GridEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace statistics_overlay_test {

namespace {

// The figures one frame is given, also used to build the expected text. A case changes them
// between the second and third update, so a field left alone must show its value from here.
struct Figures {
  int32_t iFps = 60;
  float fCpuMs = 2.5f, fGpuMs = 0.0f;
};

// Used both to resize the grid and to read the spacing that goes into the expected text, so the
// two cannot come from different grids.
plotsmith::GridEntityType& gridOf(const plotsmith::Plotsmith& core) {
  return *core.m_pEntities->getEntityType<plotsmith::GridEntityType>();
}

// Two updates with equal input bring the overlay to a state where it may keep its text; then one
// thing changes and a third update runs. The kept text must equal what buildText makes from the
// current values, so a change the overlay overlooks shows up as stale text.
TEST(StatisticsOverlayFrames, EveryChangeShownIsInThatFramesText) {
  LogCapture log;
  AssertCapture asserts;
  EditorCamera camera;
  plotsmith::Plotsmith core{camera, false, 0, nullptr};
  struct Case {
    const char* szChange;
    std::function<void(Figures&, EditorCamera&, plotsmith::StatisticsOverlay&)> change;
  };
  // The first case changes nothing and checks that text kept over three equal frames is still
  // right. The core and the camera are shared by all cases, while the overlay and the figures are
  // made anew for each.
  const Case arrCases[] = {
      {"nothing", [](Figures&, EditorCamera&, auto&) {}},
      {"the frames a second", [](Figures& f, EditorCamera&, auto&) { f.iFps = 59; }},
      {"the CPU time", [](Figures& f, EditorCamera&, auto&) { f.fCpuMs = 3.25f; }},
      {"the GPU time", [](Figures& f, EditorCamera&, auto&) { f.fGpuMs = 1.5f; }},
      {"the camera moved", [](Figures&, EditorCamera& c, auto&) { c.m_position = Vec3(4.0f, -7.0f, 12.0f); }},
      {"hidden and shown again",
       [](Figures&, EditorCamera&, plotsmith::StatisticsOverlay& overlay) {
         // Hidden and shown with no update in between, so the overlay sees no hidden frame; the
         // next update must still give the full text.
         overlay.setHidden(true);
         overlay.setHidden(false);
       }},
      {"hidden through a frame and shown again",
       [&core](Figures& f, EditorCamera&, plotsmith::StatisticsOverlay& overlay) {
         // Here an update does run while the box is hidden, with the same figures as before.
         // Nothing differs in the frame after it, so showing the box has to bring the text back by
         // itself.
         overlay.setHidden(true);
         overlay.update(core, f.iFps, f.fCpuMs, f.fGpuMs);
         overlay.setHidden(false);
       }},
      // Last: the grid keeps its size through the cases after.
      {"the grid sized",
       [&core](Figures&, EditorCamera&, auto&) {
         // The grid is changed through its pivot's scale. The expected text asks getSpacing
         // afterwards, so it follows whatever spacing the grid makes of 0.75.
         Transform sized = gridOf(core).getPivotWorldTransform(0);
         sized.setScale(Vec3(0.75f, 0.0f, 0.0f));
         gridOf(core).setPivotWorldTransform(0, sized);
       }},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szChange);
    // The camera outlives a case: after "the camera moved" it would still stand at (4, -7, 12).
    camera.m_position = Vec3(1.0f, 2.0f, 3.0f);
    plotsmith::StatisticsOverlay overlay;
    Figures figures;
    overlay.update(core, figures.iFps, figures.fCpuMs, figures.fGpuMs);
    overlay.update(core, figures.iFps, figures.fCpuMs, figures.fGpuMs);
    c.change(figures, camera, overlay);
    overlay.update(core, figures.iFps, figures.fCpuMs, figures.fGpuMs);
    // Worked out after the last update from the same camera and world, so it is the point that
    // frame should have shown.
    const Vec3 vCursor = plotsmith::StatisticsOverlay::cursorPoint(core, 0.0f, 0.0f);
    EXPECT_EQ(overlay.getText(),
              plotsmith::StatisticsOverlay::buildText(figures.iFps, figures.fCpuMs, figures.fGpuMs,
                                                      camera.m_position, vCursor, gridOf(core).getSpacing()));
  }
}

// The point under the cursor follows every change of the picking world or of the cursor's ray, and
// a frame in which neither changed casts no ray.
TEST(StatisticsOverlayFrames, TheCursorPointFollowsThePickingWorld) {
  // Each case runs three frames, with its change between the second and the third, and checks both
  // the text and how many rays the overlay cast. A missed change gives an old point; a needless
  // cast gives too high a count.
  LogCapture log;
  AssertCapture asserts;
  EditorCamera camera;
  plotsmith::Plotsmith core{camera, false, 0, nullptr};
  plotsmith::EditorCollisionWorld& world = core.getCollisionWorld();
  ASSERT_NE(world.readWorld(), nullptr);
  // Bullet takes half extents, so this is a cube 10 units wide. Each case's object points to this
  // one shape, which therefore has to outlive them.
  btBoxShape box(btVector3(5.0f, 5.0f, 5.0f));
  // A place on the cursor's ray, a fraction of the way along it.
  const auto along = [&core](float fPart) {
    Vec3 vFrom(0.0f), vTo(0.0f);
    // The ray is asked for at each call, so a place made after the camera was reset lies on the
    // ray of that camera.
    core.getMouseRay(0.0f, 0.0f, vFrom, vTo);
    const Vec3 v = vFrom + (vTo - vFrom) * fPart;
    return btTransform(btQuaternion::getIdentity(), btVector3(v.x, v.y, v.z));
  };
  // Kept outside the loop because the change that raises the ground reaches it by reference; it is
  // null except in a case that starts with ground.
  std::unique_ptr<plotsmith::EditorTerrainSurface> pGround;
  using Change = std::function<void(btCollisionObject&, plotsmith::StatisticsOverlay&)>;
  // What lies under the cursor before the first update: the box object, nothing at all, or a
  // terrain surface.
  enum class Start { Box, Nothing, Ground };
  struct Case {
    const char* szChange;
    Change change;
    uint32_t uRays; // rays cast over the three frames
    Start start = Start::Box;
  };
  // A count of 1 means the first frame cast and the other two reused its point; 2 means the third
  // frame had to cast again. "A figure" stays at 1, since new text does not need a new point.
  const Case arrCases[] = {
      {"nothing", [](btCollisionObject&, auto&) {}, 1},
      {"a figure", [](btCollisionObject&, auto&) {}, 1},
      {"an object added under the cursor",
       [&](btCollisionObject& object, auto&) { world.addObject(&object, 1, -1); }, 2, Start::Nothing},
      {"the ground raised under the cursor",
       [&](btCollisionObject&, auto&) {
         // The brush is centred on the point under the cursor, so the ground that rises is the
         // ground the ray meets.
         const Vec3 vAt = plotsmith::StatisticsOverlay::cursorPoint(core, 0.0f, 0.0f);
         pGround->adjustHeight(5.0f, plotsmith::BrushStroke{vAt.x, vAt.y, 20.0f, 1.0f, nullptr});
       },
       2, Start::Ground},
      {"the object under the cursor moved",
       [&](btCollisionObject& object, auto&) {
         // Bullet does not follow a changed transform by itself: the object's box in the
         // broadphase stays at the old place until updateSingleAabb, and a ray could miss the
         // object. It goes from 0.02 to 0.05 of the way along the ray.
         object.setWorldTransform(along(0.05f));
         world.getWorld()->updateSingleAabb(&object);
       },
       2},
      {"the object under the cursor removed",
       [&](btCollisionObject& object, auto&) { world.getWorld()->removeCollisionObject(&object); }, 2},
      {"the object's shape changed in place",
       [&](btCollisionObject&, auto&) {
         // Scaling the shape makes no call on the world, so markChanged has to report it. The half
         // extents go from 5 to 15, which moves the face the ray meets.
         box.setLocalScaling(btVector3(3.0f, 3.0f, 3.0f));
         world.markChanged();
       },
       2},
      {"the camera moved", [&](btCollisionObject&, auto&) { camera.m_position += Vec3(0.0f, 0.0f, 0.5f); },
       2},
      {"hidden and shown again",
       [](btCollisionObject&, plotsmith::StatisticsOverlay& overlay) {
         // Neither the world nor the ray changes here, yet a second ray is expected: a box shown
         // again looks its point up afresh.
         overlay.setHidden(true);
         overlay.setHidden(false);
       },
       2},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szChange);
    camera.m_position = Vec3(1.0f, 2.0f, 3.0f);
    // Undoes the scaling by 3 from the shape case, as the shape is shared by all cases.
    box.setLocalScaling(btVector3(1.0f, 1.0f, 1.0f));
    auto pObject = std::make_unique<btCollisionObject>();
    pObject->setCollisionShape(&box);
    pObject->setWorldTransform(along(0.02f));
    if (c.start == Start::Box) world.addObject(pObject.get(), 1, -1);
    if (c.start == Start::Ground) {
      pGround = std::make_unique<plotsmith::EditorTerrainSurface>(&world, nullptr);
      ASSERT_TRUE(pGround->create(64, 64));
      pGround->rebuild();
      // The ground case proves something only if the ray meets the ground before it is raised; a
      // point at the origin would mean it did not.
      ASSERT_NE(plotsmith::StatisticsOverlay::cursorPoint(core, 0.0f, 0.0f), Vec3(0.0f));
    }
    plotsmith::StatisticsOverlay overlay;
    Figures figures;
    overlay.update(core, figures.iFps, figures.fCpuMs, figures.fGpuMs);
    overlay.update(core, figures.iFps, figures.fCpuMs, figures.fGpuMs);
    c.change(*pObject, overlay);
    // Done here because the change functions are handed the object and the overlay but not the
    // figures.
    if (std::string(c.szChange) == "a figure") figures.iFps = 30;
    overlay.update(core, figures.iFps, figures.fCpuMs, figures.fGpuMs);
    const Vec3 vCursor = plotsmith::StatisticsOverlay::cursorPoint(core, 0.0f, 0.0f);
    EXPECT_EQ(overlay.getText(),
              plotsmith::StatisticsOverlay::buildText(figures.iFps, figures.fCpuMs, figures.fGpuMs,
                                                      camera.m_position, vCursor, gridOf(core).getSpacing()));
    // The calls to cursorPoint made by the test itself are not in this count, which belongs to the
    // overlay.
    EXPECT_EQ(overlay.getRayCount(), c.uRays);
    // The world holds a plain pointer, so the object must leave it before it is deleted at the end
    // of the pass. Bullet clears the broadphase handle on removal, so this skips an object that
    // the case already removed and one that was never added.
    if (pObject->getBroadphaseHandle() != nullptr) world.getWorld()->removeCollisionObject(pObject.get());
    // Takes the ground away before the next case, so that its rays meet what that case places and
    // nothing else.
    pGround.reset();
  }
}

} // namespace

} // namespace statistics_overlay_test
