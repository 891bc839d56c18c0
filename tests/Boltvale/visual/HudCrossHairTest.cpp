// The crosshair's arms: where the spread puts each arm, and how the spread and the alpha follow
// their targets.
#include "visualization/HudCrossHair.h"

#include <gtest/gtest.h>

namespace hud_cross_hair_test {

namespace {

TEST(HudCrossHair, TheSpreadMovesEachArmFromTheGapToTheEdge) {
  // A 64 x 64 root (centre 32, 32), arms 18 x 4 across and 4 x 18 up, odd ones 5 x 17.
  struct Row {
    int32_t iWidth, iHeight, iGap;
    float fSpread;
    HudCrossHair::Point left, right, top, bottom;
  };
  const Row arrRows[] = {
      // Against the centre at spread 0: the left arm ends where the right one starts.
      {18, 4, 0, 0.0f, {14, 30}, {32, 30}, {30, 14}, {30, 32}},
      // A gap keeps them that far from the centre.
      {18, 4, 3, 0.0f, {11, 30}, {35, 30}, {30, 11}, {30, 35}},
      // Spread 1: at the root's edges.
      {18, 4, 0, 1.0f, {0, 30}, {46, 30}, {30, 0}, {30, 46}},
      // Half way, floored: 14 * 0.5 = 7.
      {18, 4, 0, 0.5f, {7, 30}, {39, 30}, {30, 7}, {30, 39}},
      // Odd sizes centre with the half rounded toward zero; the floor of 15 * 0.3 is 4.
      {17, 5, 0, 0.3f, {11, 30}, {36, 30}, {30, 11}, {30, 36}},
  };
  for (const Row& row : arrRows) {
    const auto left = HudCrossHair::leftArm(32, 32, row.iWidth, row.iHeight, row.iGap, row.fSpread);
    const auto right = HudCrossHair::rightArm(32, 32, row.iWidth, row.iHeight, row.iGap, row.fSpread);
    // The vertical arms are the horizontal ones turned.
    const auto top = HudCrossHair::topArm(32, 32, row.iHeight, row.iWidth, row.iGap, row.fSpread);
    const auto bottom = HudCrossHair::bottomArm(32, 32, row.iHeight, row.iWidth, row.iGap, row.fSpread);
    const std::string s = "spread " + std::to_string(row.fSpread) + " gap " + std::to_string(row.iGap);
    EXPECT_EQ(left.iX, row.left.iX) << s;
    EXPECT_EQ(left.iY, row.left.iY) << s;
    EXPECT_EQ(right.iX, row.right.iX) << s;
    EXPECT_EQ(right.iY, row.right.iY) << s;
    EXPECT_EQ(top.iX, row.top.iX) << s;
    EXPECT_EQ(top.iY, row.top.iY) << s;
    EXPECT_EQ(bottom.iX, row.bottom.iX) << s;
    EXPECT_EQ(bottom.iY, row.bottom.iY) << s;
  }
}

TEST(HudCrossHair, SpreadAndAlphaFollowTheirTargetsAtTheirSpeedsAndStopThere) {
  HudCrossHair cross;
  cross.m_fTargetSpread = 1.0f;
  cross.m_fTargetAlpha = 0.0f;
  cross.update(0.1f);
  EXPECT_FLOAT_EQ(cross.m_fSpread, 0.6f); // 6 a second
  EXPECT_FLOAT_EQ(cross.m_fAlpha, 0.0f);  // 20 a second: there after 0.05 s, not past it
  cross.update(0.1f);
  EXPECT_FLOAT_EQ(cross.m_fSpread, 1.0f);
  // Back without a tool: closed and opaque again.
  cross.m_fTargetSpread = 0.0f;
  cross.m_fTargetAlpha = 1.0f;
  cross.update(0.025f);
  EXPECT_FLOAT_EQ(cross.m_fSpread, 0.85f);
  EXPECT_FLOAT_EQ(cross.m_fAlpha, 0.5f);
}

} // namespace

} // namespace hud_cross_hair_test
