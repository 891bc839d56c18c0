// The full-window fades over time: in, hold and out again, and fades of no length, which end at
// once instead of leaving the screen black.
#include "Boltvale/menus/LoadingScreen.h"

#include <gtest/gtest.h>

namespace screen_fade_test {

namespace {

struct Case {
  const char* szName;
  bool bFadeIn;
  float fDuration;
  float fHold;
  // Alpha after each of the updates below.
  std::vector<std::pair<float, float>> vecAfter; // (seconds since the start, alpha)
};

TEST(ScreenFade, AlphaFollowsTheFadeAndAFadeOfNoLengthEndsAtOnce) {
  const std::vector<Case> vecCases = {
      {"fade out over a second", false, 1.0f, 0.0f, {{0.5f, 0.5f}, {1.0f, 0.0f}, {2.0f, 0.0f}}},
      {"fade out of no length", false, 0.0f, 0.0f, {{0.02f, 0.0f}, {1.0f, 0.0f}}},
      {"fade in, hold, fade out",
       true,
       1.0f,
       3.0f,
       {{0.5f, 0.5f}, {1.0f, 1.0f}, {3.0f, 1.0f}, {3.5f, 1.0f}, {4.5f, 0.0f}}},
      {"fade in of no length holds black, then clears",
       true,
       0.0f,
       1.0f,
       {{0.02f, 1.0f}, {0.9f, 1.0f}, {1.1f, 1.0f}, {1.2f, 0.0f}}},
      {"negative length counts as none", false, -3.0f, 0.0f, {{0.02f, 0.0f}}},
  };
  for (const Case& c : vecCases) {
    SCOPED_TRACE(c.szName);
    ScreenFade fade("linear", 0.45f, 4.0f);
    if (c.bFadeIn)
      fade.fadeIn(c.fDuration, c.fHold);
    else
      fade.fadeOut(c.fDuration);
    float fTime = 0.0f;
    for (const auto& [fAt, fAlpha] : c.vecAfter) {
      fade.update(fAt - fTime);
      fTime = fAt;
      EXPECT_NEAR(fade.m_fAlpha, fAlpha, 1e-4f) << "at " << fAt << " s";
    }
  }
}

} // namespace

} // namespace screen_fade_test
