// The options menus' tables and the settings they mark: the twelve frame-rate caps in order, the
// six texture filters, and the settings descriptors: the three game settings mark the game group
// and have their defaults; any other name marks no group of its own and has the default 3.
#include "Boltvale/options/DisplayOptionsMenu.h"
#include "Boltvale/options/GraphicsOptionsMenu.h"
#include "core/GameSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace option_tables_test {

namespace {

TEST(OptionTables, TheFrameRateCapsAndTheTextureFiltersInOrder) {
  ASSERT_EQ(g_vecFrameRateLimits.size(), 12u);
  const std::vector<std::pair<std::string, float>> vecCaps = {
      {"Disabled", 0.0f}, {"25", 25.0f},   {"30", 30.0f},   {"60", 60.0f},
      {"80", 80.0f},      {"90", 90.0f},   {"120", 120.0f}, {"144", 144.0f},
      {"165", 165.0f},    {"200", 200.0f}, {"240", 240.0f}, {"300", 300.0f}};
  for (size_t u = 0; u < vecCaps.size(); ++u) {
    EXPECT_EQ(g_vecFrameRateLimits[u].szText, vecCaps[u].first) << u;
    EXPECT_EQ(g_vecFrameRateLimits[u].fValue, vecCaps[u].second) << u;
  }
  EXPECT_EQ(g_vecTextureFilteringNames,
            (std::vector<std::string>{"#{MENU_OPTION_BILINEAR}", "#{MENU_OPTION_TRILINEAR}",
                                      "#{MENU_OPTION_ANISOTROPIC_2X}", "#{MENU_OPTION_ANISOTROPIC_4X}",
                                      "#{MENU_OPTION_ANISOTROPIC_8X}", "#{MENU_OPTION_ANISOTROPIC_16X}"}));
}

TEST(OptionTables, TheThreeGameSettingsBelongToTheGameGroupWithTheirDefaults) {
  const std::pair<const char*, int32_t> arrGame[] = {
      {"PhysicsQuality", 8}, {"Difficulty", 1}, {"Multiplayer", 2}};
  for (const auto& [szName, iDefault] : arrGame) {
    const GameSettings::KeyInfo info = GameSettings::getKeyInfo(szName);
    EXPECT_EQ(info.uFlags, 1u) << szName;
    EXPECT_EQ(info.iDefault, iDefault) << szName;
  }
  EXPECT_EQ(GameSettings::getKeyInfo("FrameRateCap").uFlags, 0u);
  EXPECT_EQ(GameSettings::getKeyInfo("FrameRateCap").iDefault, 3);
  EXPECT_EQ(GameSettings::getKeyInfo("difficulty").uFlags, 0u) << "names are compared exactly";
}

} // namespace

} // namespace option_tables_test
