// The survival HUD's rules for the values its script sets: a bar's fall starts its loss display,
// a rise lifts the bar's history (so the loss bar never shows a gain), health at 0 clears the food
// and water histories, breath shows its panel only below full, a low value blinks once a second,
// and the HUD is active while open whether or not the interface hides it.
#include "Boltvale/hud/SurvivalHudGui.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace survival_hud_test {

namespace {

TEST(SurvivalHud, TheValuesAScriptSetsDriveLossHistoryAndBreath) {
  SurvivalHudGui hud; // no widgets: the rules alone
  struct Row {
    const char* szName;
    const char* szBar;
    int32_t iValue;
    float fFoodLoss;      // food's loss time left after the row
    uint32_t uFoodLowest; // the lowest sample of food's history
    bool bBreath;
  };
  const Row rows[] = {
      {"food falls: its loss shows for two seconds", "Food", 60, 2.0f, 0, false},
      {"food rises: every sample is lifted to it", "Food", 80, 2.0f, 80, false},
      {"health falls to 0: food's history is cleared", "Health", 0, 2.0f, 0, false},
      {"breath at its range less one: no panel", "Breath", 100, 2.0f, 0, false},
      {"breath below it: the panel shows", "Breath", 99, 2.0f, 0, true},
      {"an unknown bar changes nothing", "Stamina", 3, 2.0f, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    hud.setSliderPosition(row.szBar, row.iValue);
    EXPECT_FLOAT_EQ(hud.getFood().fLossTimeLeft, row.fFoodLoss);
    const auto& history = hud.getFood().arrHistory;
    EXPECT_EQ(*std::min_element(history.begin(), history.end()), row.uFoodLowest);
    EXPECT_EQ(hud.isBreathShown(), row.bBreath);
  }
  EXPECT_EQ(hud.getHealth().uLast, 0u);
  EXPECT_EQ(hud.getFood().uLast, 80u);
  EXPECT_EQ(hud.getHealth().uHistory, 4u);
}

TEST(SurvivalHud, ALowValueBlinksOnceASecondAndTheHudIsActiveWhileOpen) {
  struct Row {
    float fPhase, fGreen, fAlpha;
  };
  const Row rows[] = {
      {0.0f, 0.672549f, 0.75f}, {0.25f, 0.345098f, 0.5f}, {0.5f, 0.672549f, 0.75f}, {0.75f, 1.0f, 1.0f}};
  for (const Row& row : rows) {
    float fGreen = 0.0f, fAlpha = 0.0f;
    SurvivalHudGui::blink(row.fPhase, fGreen, fAlpha);
    EXPECT_NEAR(fGreen, row.fGreen, 1e-5f) << row.fPhase;
    EXPECT_NEAR(fAlpha, row.fAlpha, 1e-5f) << row.fPhase;
  }
  SurvivalHudGui hud;
  EXPECT_FALSE(hud.isActive());
  EXPECT_TRUE(hud.open());
  hud.setHidden(true);
  EXPECT_TRUE(hud.isActive()) << "hidden, it stays open";
  EXPECT_TRUE(hud.isOverlapped());
  EXPECT_TRUE(hud.close());
  EXPECT_FALSE(hud.isActive());
}

} // namespace

} // namespace survival_hud_test
