// Where a window that hangs in the world shows: the distance with the camera's distance from the
// player partly discounted, the fade band below the render distance, the scale, nothing behind the
// camera plane; and the name tag's text calls that name another widget.
#include "Boltvale/InWorldGuiBase.h"
#include "Boltvale/NameTagGui.h"
#include "Boltvale/QuestPinGui.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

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
