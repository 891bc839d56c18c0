// The screen's pieces that need no window: the history counter's caption, the file bar's file
// names and the start gradient's texels.
#include "Sparkbench/SparkbenchInterface.h"
#include "Sparkbench/ParticleValueForms.h"

#include <gtest/gtest.h>

namespace sparkbench_interface_test {

namespace {

TEST(SparkbenchInterfaceParts, TheHistoryCounterAndTheFileNamesOfTheFileBar) {
  const struct {
    uint64_t uUndo, uRedo;
    const char* szCaption;
  } arrCounters[] = {{0, 0, " (0)"}, {3, 0, " (3)"}, {2, 1, " (2/3)"}, {3, 2, " (3/5)"}, {0, 4, " (0/4)"}};
  for (const auto& c : arrCounters)
    EXPECT_EQ(SparkbenchInterface::historyCaption(c.uUndo, c.uRedo), c.szCaption)
        << c.uUndo << "/" << c.uRedo;
  const std::pair<const char*, const char*> arrNames[] = {
      {"$GAME_DATA/Particles/menu_campfire.json", "menu_campfire.json"},
      {"$GAME_DATA/Particles/Sub/fire.json", "fire.json"},
      // Only "/" separates: a path with backslashes alone is its own name.
      {"C:\\Particles\\fire.json", "C:\\Particles\\fire.json"},
      {"fire.json", "fire.json"}};
  for (const auto& [szPath, szName] : arrNames)
    EXPECT_EQ(SparkbenchInterface::fileNameOf(szPath), szName) << szPath;
}

TEST(SparkbenchInterfaceParts, AGradientsTexelsBlendTowardTheFirstNodeAtOrAfterThemAndAreClearPastTheLast) {
  const std::vector<GradientNode> vecRedToBlue{{0.0f, Color(1.0f, 0.0f, 0.0f, 1.0f)},
                                               {1.0f, Color(0.0f, 0.0f, 1.0f, 0.0f)}};
  const std::vector<GradientNode> vecLateGreen{{0.5f, Color(0.0f, 1.0f, 0.0f, 1.0f)}};
  using Texel = std::array<uint8_t, 4>; // blue, green, red, alpha
  const struct {
    const std::vector<GradientNode>* pNodes;
    float t;
    Texel expected;
  } arrCases[] = {
      {&vecRedToBlue, 0.0f, {0, 0, 229, 255}},
      {&vecRedToBlue, 0.5f, {114, 0, 114, 127}},
      {&vecRedToBlue, 1.0f, {229, 0, 0, 0}},
      // Before the first node its own colour, unblended; past the last nothing.
      {&vecLateGreen, 0.25f, {0, 229, 0, 255}},
      {&vecLateGreen, 0.5f, {0, 229, 0, 255}},
      {&vecLateGreen, 0.75f, {0, 0, 0, 0}},
  };
  for (const auto& c : arrCases)
    EXPECT_EQ(gradientTexel(*c.pNodes, c.t), c.expected) << c.pNodes->size() << " nodes at " << c.t;
  EXPECT_EQ(gradientTexel({}, 0.0f), (Texel{0, 0, 0, 0}));
}

} // namespace

} // namespace sparkbench_interface_test
