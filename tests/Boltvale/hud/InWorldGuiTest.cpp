// Where a window that hangs in the world shows: the distance with the camera's distance from the
// player partly discounted, the fade band below the render distance, the scale, nothing behind the
// camera plane; the line of sight through the drawn collision world, which only the host itself may
// block; anchors at a shape's bone; and the name tag's text calls that name another widget.
#include "Boltvale/hud/InWorldGuiBase.h"
#include "Boltvale/hud/NameTagGui.h"
#include "Boltvale/hud/QuestPinGui.h"
#include "Resources/Skeleton.h"
#include "support/CharacterRig.h"
#include "support/PhysicsTestWorld.h"

#include <glm/gtc/quaternion.hpp>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace in_world_gui_test {

namespace {

// A camera at `eye` looking along +y, 90 degrees wide, on a 1280 x 720 view.
struct View {
  Mat4 view, projection;
  explicit View(const Vec3& eye)
      : view(glm::lookAt(glm::vec3(eye), glm::vec3(eye) + glm::vec3(0.0f, 1.0f, 0.0f),
                         glm::vec3(0.0f, 0.0f, 1.0f))),
        projection(glm::perspective(glm::radians(90.0f), 1280.0f / 720.0f, 0.1f, 1000.0f)) {}
};

TEST(InWorldGui, PlacementByDistanceFadeScaleAndSide) {
  struct Case {
    const char* szName;
    Vec3 eye, player, anchor;
    float fRenderDistance, fFadeRange;
    bool bOnScreen;
    float fAlpha, fScale;
  };
  const Vec3 o(0.0f);
  const Case arrCases[] = {
      {"near, straight ahead: opaque and full size", o, o, {0, 4, 0}, 100, 10, true, 1.0f, 1.0f},
      {"the camera 10 m behind the player: 20 m counts 13.5",
       {0, -10, 0},
       o,
       {0, 10, 0},
       100,
       10,
       true,
       1.0f,
       0.5f + 1.0f / (0.25f * 13.5f)},
      {"16 m: three quarters of the size", o, o, {0, 16, 0}, 100, 10, true, 1.0f, 0.75f},
      {"at 90 m the fade starts", o, o, {0, 90, 0}, 100, 10, true, 1.0f, 0.5f + 1.0f / 22.5f},
      {"at 95 m half gone", o, o, {0, 95, 0}, 100, 10, true, 0.5f, 0.5f + 1.0f / 23.75f},
      {"beyond the render distance: off", o, o, {0, 100.5f, 0}, 100, 10, false, 0, 0},
      {"behind the camera: off", o, o, {0, -5, 0}, 100, 10, false, 0, 0},
      {"beside the camera, on its plane: off", o, o, {5, 0, 0}, 100, 10, false, 0, 0},
      {"no fade band: opaque up to the end", o, o, {0, 99, 0}, 100, 0, true, 1.0f, 0.5f + 1.0f / 24.75f},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const View view(c.eye);
    InWorldGuiBase::Placement placement;
    EXPECT_EQ(InWorldGuiBase::place(c.anchor, c.player, view.view, view.projection, 1280.0f, 720.0f,
                                    c.fRenderDistance, c.fFadeRange, placement),
              c.bOnScreen);
    EXPECT_EQ(placement.bOnScreen, c.bOnScreen);
    if (!c.bOnScreen) continue;
    EXPECT_NEAR(placement.fAlpha, c.fAlpha, 1e-4f);
    EXPECT_NEAR(placement.fScale, c.fScale, 1e-4f);
    // Straight ahead is the middle of the view.
    EXPECT_NEAR(placement.iScreenX, 640, 1);
    EXPECT_NEAR(placement.iScreenY, 360, 1);
  }
}

TEST(InWorldGui, AnAnchorUpAndRightOfTheMiddleIsThereOnTheScreen) {
  const View view(Vec3(0.0f));
  InWorldGuiBase::Placement placement;
  // 45 degrees to the right on a 90 degree wide view is the right edge; half as far is a quarter.
  ASSERT_TRUE(InWorldGuiBase::place(Vec3(2.0f, 4.0f, 1.0f), Vec3(0.0f), view.view, view.projection, 1280.0f,
                                    720.0f, 100.0f, 10.0f, placement));
  const float fTan = 1.0f / std::tan(glm::radians(45.0f));
  EXPECT_NEAR(placement.iScreenX, int((0.5f * fTan / (1280.0f / 720.0f) + 1.0f) * 640.0f), 1);
  EXPECT_NEAR(placement.iScreenY, int((1.0f - 0.25f * fTan) * 360.0f), 1);
}

TEST(InWorldGui, HostsAndTheNameTagsOwnWidget) {
  NameTagGui tag;
  // Id 0 leaves it without a host and keeps the kind.
  tag.setHostCharacter(7, "");
  EXPECT_EQ(tag.getHostId(), 7);
  tag.setHostCharacter(0, "");
  EXPECT_EQ(tag.getHostId(), -1);
  EXPECT_EQ(tag.getHostKind(), InWorldHost_Character);
  tag.setWorldPosition(Vec3(1.0f, 2.0f, 3.0f), 1);
  EXPECT_EQ(tag.getHostKind(), InWorldHost_WorldPosition);
  EXPECT_TRUE(tag.hostExists());
  EXPECT_TRUE(tag.isOverlapped());
  // Only the text box takes text and font.
  tag.setText("NameTag", "Ignored");
  EXPECT_EQ(tag.getText(), "");
  tag.setText(NameTagGui::kTextWidget, "Wrencher");
  EXPECT_EQ(tag.getText(), "Wrencher");
  tag.setFont("", "Heading");
  EXPECT_EQ(tag.getFontName(), "Default");
  tag.setFont(NameTagGui::kTextWidget, "Heading");
  EXPECT_EQ(tag.getFontName(), "Heading");
  // Open and closed without widgets.
  EXPECT_TRUE(tag.open());
  EXPECT_TRUE(tag.isActive());
  EXPECT_TRUE(tag.close());
  EXPECT_FALSE(tag.isActive());
}

// A wall between the eye and the anchor hides it; the host it hangs on does not; once the wall is
// gone (or ignored, as the local character is) it shows again.
TEST(InWorldGui, OnlyTheHostMayStandInTheLineOfSight) {
  TestScene scene;
  const Vec3 eye(0.0f, 0.0f, 2.0f), anchor(0.0f, 10.0f, 2.0f);
  // The host: a crate whose centre is the anchor, so a sight line always meets it first there.
  const auto pHost = scene.addBody(5, scene.compoundBox(0.5f, 0.5f, 0.5f), at(0, 10, 2), 0.0f, 0);
  const auto pWall = scene.addBody(6, scene.compoundBox(3.0f, 0.1f, 3.0f), at(0, 5, 2), 0.0f, 0);
  scene.frame(1);
  struct Case {
    const char* szName;
    Vec3 anchor;
    const PhysicsProxy* pHost;
    std::set<const btCollisionObject*> setIgnore;
    bool bSeen;
  };
  const Case arrCases[] = {
      {"the wall hides the host", anchor, pHost.get(), {}, false},
      {"the wall hides a world position", Vec3(0.0f, 8.0f, 2.0f), nullptr, {}, false},
      {"beside the wall nothing is in the way", Vec3(8.0f, 10.0f, 2.0f), nullptr, {}, true},
      {"an ignored wall hides nothing",
       anchor,
       pHost.get(),
       {pWall->m_pInterpolatedRaycastCollisionObject},
       true},
      {"behind the ignored wall a world position inside the crate is hidden by the crate",
       anchor,
       nullptr,
       {pWall->m_pInterpolatedRaycastCollisionObject},
       false},
      {"nearer than the wall nothing is in the way", Vec3(0.0f, 3.0f, 2.0f), nullptr, {}, true},
      {"an anchor at the eye is seen", eye, nullptr, {}, true},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(InWorldGuiBase::hasLineOfSight(scene.physics(), eye, c.anchor, c.setIgnore, c.pHost), c.bSeen);
  }
  // Beside the wall, on the host's level: the crate itself is hit and it is the host.
  const auto pSide = scene.addBody(7, scene.compoundBox(0.5f, 0.5f, 0.5f), at(8, 10, 2), 0.0f, 0);
  scene.frame(1);
  EXPECT_TRUE(InWorldGuiBase::hasLineOfSight(scene.physics(), eye, Vec3(8, 10, 2), {}, pSide.get()));
  EXPECT_FALSE(InWorldGuiBase::hasLineOfSight(scene.physics(), eye, Vec3(8, 10, 2), {}, pHost.get()))
      << "another body is no host";
  // The wall goes: the host shows again.
  scene.physics().removeBodyProxyPair(pWall);
  std::erase(scene.m_vecProxies, pWall);
  scene.frame(1);
  EXPECT_TRUE(InWorldGuiBase::hasLineOfSight(scene.physics(), eye, anchor, {}, pHost.get()));
}

// A shape's anchor at its bone: the bone's posed place (quarter metres) turned and moved by the
// shape's frame; an unknown bone or no skeleton gives the shape's origin.
TEST(InWorldGui, AShapesAnchorFollowsItsBoneThroughTheShapesFrame) {
  CharacterRig rig;
  Skeleton skeleton;
  skeleton.setSkeletonResource(rig.resource);
  skeleton.evaluatePose();
  btTransform frame = at(10, 0, 1);
  frame.setRotation(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI)); // the shape's x is the world's y
  const uint32_t uHead = SkeletonResource::hashName("jnt_head");
  const Vec3 head = Vec3(skeleton.getBoneAnimatedTransform(uHead)[3]) * 0.25f;
  ASSERT_GT(glm::length(head), 0.5f) << "the rig's head stands off its root";
  const glm::vec3 turned = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 0, 1)) * glm::vec3(head);
  const Vec3 atHead = InWorldGuiBase::shapeAnchor(frame, &skeleton, uHead);
  EXPECT_NEAR(glm::length(atHead - (Vec3(10, 0, 1) + Vec3(turned))), 0.0f, 1e-4f);
  EXPECT_EQ(InWorldGuiBase::shapeAnchor(frame, &skeleton, SkeletonResource::hashName("no_such_bone")),
            Vec3(10, 0, 1));
  EXPECT_EQ(InWorldGuiBase::shapeAnchor(frame, nullptr, uHead), Vec3(10, 0, 1));
  EXPECT_EQ(InWorldGuiBase::shapeAnchor(frame, &skeleton, 0), Vec3(10, 0, 1));
}

} // namespace

// A pin's size in pixels: its units are those of a 720-pixel-high screen, rounded, halves up.
TEST(InWorldGui, APinsSizeScalesWithTheScreenHeight) {
  struct Row {
    int32_t iWidth, iHeight;
    float fAreaHeight;
    int32_t iPixelsWide, iPixelsHigh;
  };
  const Row rows[] = {{50, 68, 720.0f, 50, 68},
                      {50, 68, 1080.0f, 75, 102},
                      {30, 44, 1080.0f, 45, 66},
                      {68, 98, 900.0f, 85, 123}};
  for (const Row& row : rows) {
    int32_t iWide = 0, iHigh = 0;
    QuestPinGui::pinPixels(row.iWidth, row.iHeight, row.fAreaHeight, iWide, iHigh);
    EXPECT_EQ(iWide, row.iPixelsWide) << row.iWidth << " at " << row.fAreaHeight;
    EXPECT_EQ(iHigh, row.iPixelsHigh) << row.iHeight << " at " << row.fAreaHeight;
  }
  const QuestPinGui pin;
  EXPECT_EQ(pin.getPinLayout(), "$GAME_DATA/Gui/Layouts/Quest/Quest_Partpin.layout");
}

} // namespace in_world_gui_test
