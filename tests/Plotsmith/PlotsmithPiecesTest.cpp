// The Plotsmith program's small pieces without a window: the field of view it reads from its
// settings, the statistics box's text, the frame loop's one-second averages and the GUI folders.
#include "Plotsmith/PlotsmithGuiAdditions.h"
#include "Plotsmith/PlotsmithOptions.h"
#include "Plotsmith/PlotsmithStandalone.h"
#include "PlotsmithCommon/StatisticsOverlay.h"
#include "core/io/PathGlobals.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plotsmith_pieces_test {

namespace {

// One settings text and the whole degrees expected from it. The text also labels a failure and
// names the case, so it must not be null.
struct FovCase {
  const char* szText;
  int32_t iFov;
};

class PlotsmithFieldOfView : public testing::TestWithParam<FovCase> {};

// The value is cut down, not rounded (90.9 gives 90), and held to the range: 30 gives 45 and 200
// gives 120. A missing key, a value that is no number, broken JSON or a root that is no object
// gives 45. The 1e300 cases lie far outside int32_t, where a conversion ahead of the limiting
// would be undefined.
TEST_P(PlotsmithFieldOfView, IsAWholeNumberOfDegreesWithin45To120) {
  EXPECT_EQ(plotsmith_program::fieldOfViewFromSettings(GetParam().szText), GetParam().iFov)
      << GetParam().szText;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlotsmithFieldOfView,
                         testing::Values(FovCase{R"({"FOV": 30})", 45}, FovCase{R"({"FOV": 200})", 120},
                                         FovCase{R"({"FOV": 90.9})", 90}, FovCase{R"({"FOV": 60})", 60},
                                         FovCase{R"({"Other": 70})", 45}, FovCase{R"({"FOV": "wide"})", 45},
                                         FovCase{R"({"FOV": 1e300})", 120}, FovCase{R"({"FOV": -1e300})", 45},
                                         FovCase{"", 45}, FovCase{"not json", 45}, FovCase{"[90]", 45}),
                         namedBy([](const FovCase& c) {
                           // Tests the first character, not the pointer: the empty text gets a
                           // word of its own.
                           return std::string("Text ") + (*c.szText ? c.szText : "empty");
                         }));

// Leading zeros don't count as digits and trailing ones are dropped: 1234.5678f becomes 1235,
// 0.001234f stays whole and 10.0f becomes 10. Without a grid the text ends in a line break, with
// one it ends right after the spacing.
TEST(PlotsmithStatisticsText, ShowsEveryNumberWithFourSignificantDigits) {
  EXPECT_EQ(plotsmith::StatisticsOverlay::buildText(61, 3.14159f, 0.5f, Vec3(1234.5678f, -2.0f, 0.001234f),
                                                    Vec3(10.0f, 20.5f, 0.0f), std::nullopt),
            "FPS: 61\nRendering Time CPU 3.142\nRendering Time GPU 0.5\n\nCamera Position 1235 -2 0.001234\n"
            "Cursor Position 10 20.5 0\n");
  // Before the first full second every figure is 0; with a grid its spacing ends the text.
  EXPECT_EQ(plotsmith::StatisticsOverlay::buildText(0, 0.0f, 0.0f, Vec3(0.0f), Vec3(0.0f), 0.25f),
            "FPS: 0\nRendering Time CPU 0\nRendering Time GPU 0\n\nCamera Position 0 0 0\n"
            "Cursor Position 0 0 0\nGrid Spacing 0.25");
}

TEST(PlotsmithStatisticsText, HiddenTheBoxIsEmpty) {
  plotsmith::StatisticsOverlay overlay;
  overlay.setHidden(true);
  EXPECT_TRUE(overlay.isHidden());
  EXPECT_TRUE(overlay.getText().empty());
  EXPECT_EQ(overlay.getRayCount(), 0u);
}

TEST(PlotsmithFrameStatistics, ShowsTheAveragesOfEachFullSecondOnly) {
  FrameStatistics statistics;
  // Four frames of 0.2 s add up to 0.8 s.
  for (int i = 0; i < 4; ++i) {
    statistics.beginFrame(0.2f);
    statistics.addRenderTimes(2.0f, 1.0f);
  }
  // Less than a second so far: nothing shown yet.
  EXPECT_EQ(statistics.iShownFps, 0);
  EXPECT_EQ(statistics.fShownCpuMs, 0.0f);
  // Brings the sum to 1.05 s, far enough past the second that float rounding can't decide the
  // outcome.
  statistics.beginFrame(0.25f);
  // Five frames in 1.05 s are about 4.76 a second, yet the figure shown is 5.
  EXPECT_EQ(statistics.iShownFps, 5);
  // The fifth frame's own times are not in yet: the four before it over five frames.
  EXPECT_FLOAT_EQ(statistics.fShownCpuMs, 8.0f / 5.0f);
  EXPECT_FLOAT_EQ(statistics.fShownGpuMs, 4.0f / 5.0f);
  // Both sums restart from zero: the 0.05 s beyond the second is dropped, not carried into the
  // next.
  EXPECT_EQ(statistics.uFrames, 0u);
  EXPECT_EQ(statistics.fSeconds, 0.0f);
}

TEST(PlotsmithGuiFolders, AreTheCommonOnesThenTheTileFolders) {
  std::vector<GuiAdditionsInterface::ResourceLocation> vecCommon, vecOwn;
  CommonGuiAdditions().getResourceLocations(vecCommon);
  // The path is a global shared with other tests, so it is put back before the first ASSERT, which
  // would leave the function early on failure.
  const std::string sTiles = g_sTilesPath;
  g_sTilesPath = "/home/user/Tiles";
  PlotsmithGuiAdditions().getResourceLocations(vecOwn);
  g_sTilesPath = sTiles;
  // Must stop the test on a mismatch, as the loops below index vecOwn up to this size.
  ASSERT_EQ(vecOwn.size(), vecCommon.size() + 4);
  for (size_t i = 0; i < vecCommon.size(); ++i) {
    EXPECT_EQ(vecOwn[i].sPath, vecCommon[i].sPath);
    EXPECT_EQ(vecOwn[i].bRecursive, vecCommon[i].bRecursive);
  }
  // Path and whether subfolders are included, compared by position, so the order counts too.
  const std::vector<std::pair<std::string, bool>> vecTiles = {
      {"$GAME_DATA/Terrain/Tiles/ClassicCreativeTiles", false},
      {"$GAME_DATA/Terrain/Tiles/CreativeTiles", false},
      {"$SURVIVAL_DATA/Terrain/Tiles", true},
      {"/home/user/Tiles", true}};
  for (size_t i = 0; i < vecTiles.size(); ++i) {
    EXPECT_EQ(vecOwn[vecCommon.size() + i].sPath, vecTiles[i].first);
    EXPECT_EQ(vecOwn[vecCommon.size() + i].bRecursive, vecTiles[i].second);
  }
}

TEST(PlotsmithOptions, TakeTheirValuesAndTheBatchRunsHidden) {
  cxxopts::Options options = plotsmith_program::makeOptions();
  const std::vector<std::string> vecArguments = {"--ugc", "0b2c5a1e-0000-4000-8000-000000000001", "--process",
                                                 "list.txt"};
  std::vector<const char*> vecArgv = {"./Plotsmith.exe"};
  // By reference, because vecArgv only borrows the characters: pointers into a loop copy would
  // dangle by the time parse reads them.
  for (const std::string& s : vecArguments)
    vecArgv.push_back(s.c_str());
  const cxxopts::ParseResult result = options.parse(int(vecArgv.size()), vecArgv.data());
  EXPECT_EQ(result["process"].as<std::string>(), "list.txt");
  EXPECT_EQ(result.count("open"), 0u);
  EXPECT_TRUE(plotsmith_program::makeBootstrapSettings(true).hiddenWindow);
  const BootstrapSettings settings = plotsmith_program::makeBootstrapSettings(false);
  EXPECT_FALSE(settings.hiddenWindow);
  EXPECT_TRUE(settings.startMaximised);
  EXPECT_FALSE(settings.guiFitsWindow);
  EXPECT_FALSE(settings.checkGameVersion);
  EXPECT_EQ(settings.windowTitle, "Plotsmith");
  // The cast gives null both for missing additions and for ones of another type, so one check
  // covers both.
  EXPECT_NE(dynamic_cast<PlotsmithGuiAdditions*>(settings.guiAdditions.get()), nullptr);
}

} // namespace

} // namespace plotsmith_pieces_test
