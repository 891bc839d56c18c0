// The rules of the gradient and graph editors that hold without a screen: the colour of a gradient
// at a time, finding and sorting nodes, which elements of a preset file become nodes and when a
// preset replaces the edited list, and the angles a turned shape gizmo writes back.
#include "Sparkbench/GradientEditor.h"
#include "Sparkbench/GraphEditor.h"
#include "Sparkbench/ParticleValueForms.h"
#include "Sparkbench/SparkbenchInterface.h"
#include "core/math/Transform.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <sstream>

namespace curve_editor_rules_test {

namespace {

Json::Value parse(const std::string& sText) {
  Json::Value value;
  std::istringstream in(sText);
  std::string sErrors;
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &sErrors)) << sErrors;
  return value;
}

const Color kRed(1.0f, 0.0f, 0.0f, 1.0f);
const Color kBlue(0.0f, 0.0f, 1.0f, 0.5f);

} // namespace

TEST(GradientRules, TheColourAtATimeTakesTheFirstNodeBeforeItBlendsBetweenAndIsClearAfterTheLast) {
  const std::vector<GradientNode> vecNodes = {{0.2f, kRed}, {0.6f, kBlue}};
  struct Case {
    float t;
    Color expected;
  } const arrCases[] = {
      {0.0f, kRed},                           // before the first node: its colour
      {0.2f, kRed},                           // on it
      {0.4f, Color(0.5f, 0.0f, 0.5f, 0.75f)}, // half way
      {0.6f, kBlue},                          // on the last
      {0.61f, Color(0.0f, 0.0f, 0.0f, 0.0f)}, // after it: clear black
  };
  for (const Case& c : arrCases) {
    const Color got = evaluateGradient(vecNodes, c.t);
    EXPECT_NEAR(got.r, c.expected.r, 1e-5f) << c.t;
    EXPECT_NEAR(got.g, c.expected.g, 1e-5f) << c.t;
    EXPECT_NEAR(got.b, c.expected.b, 1e-5f) << c.t;
    EXPECT_NEAR(got.a, c.expected.a, 1e-5f) << c.t;
  }
  EXPECT_EQ(evaluateGradient({}, 0.5f), Color(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST(GradientRules, NodesAreFoundByTimeAndEveryChannelAndSortedByTime) {
  std::vector<GradientNode> vecNodes = {{1.0f, kBlue}, {0.5f, kRed}, {0.0f, kRed}, {0.5f, kBlue}};
  sortGradient(vecNodes);
  for (size_t i = 1; i < vecNodes.size(); ++i)
    EXPECT_LE(vecNodes[i - 1].fTime, vecNodes[i].fTime);
  EXPECT_EQ(vecNodes[size_t(findGradientNode(vecNodes, 0.5f, kBlue))].color, kBlue);
  EXPECT_EQ(findGradientNode(vecNodes, 0.0f, kRed), 0);
  EXPECT_EQ(findGradientNode(vecNodes, 0.0f, Color(1.0f, 0.0f, 0.0f, 0.9f)), -1);
  EXPECT_EQ(findGradientNode(vecNodes, 0.25f, kRed), -1);
}

TEST(GradientRules, APresetKeepsTheElementsWithAColourAndATimeInsideZeroToOne) {
  struct Case {
    const char* szPreset;
    std::vector<GradientNode> expected;
  } const arrCases[] = {
      {R"({"nodes": [{"time": 0, "color": [1, 0, 0, 1]}, {"time": 1, "color": {"r": 0, "g": 0, "b": 1, "a": 0.5}}]})",
       {{0.0f, kRed}, {1.0f, kBlue}}},
      // No colour (even with a good time), a time outside 0..1 or none, not an object: dropped.
      {R"({"nodes": [{"time": 0.5}, {"time": 1.5, "color": [1, 0, 0, 1]}, {"color": [1, 0, 0, 1]}, 3,
                     {"time": 0.25, "color": [1, 0, 0, 1]}]})",
       {{0.25f, kRed}}},
      // File order is kept; the nodes may be an object's members.
      {R"({"nodes": {"b": {"time": 0.9, "color": [1, 0, 0, 1]}, "a": {"time": 0.1, "color": [1, 0, 0, 1]}}})",
       {{0.1f, kRed}, {0.9f, kRed}}},
      {R"({"nodes": "none"})", {}},
      {R"([1, 2])", {}},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(readGradientPreset(parse(c.szPreset)), c.expected) << c.szPreset;
}

TEST(GraphRules, APresetKeepsTheElementsWhoseTimeAndValueBothLieInsideZeroToOne) {
  struct Case {
    const char* szPreset;
    std::vector<GraphNode> expected;
  } const arrCases[] = {
      {R"({"nodes": [{"time": 0, "value": 1}, {"time": 1, "value": 0}]})", {{0.0f, 1.0f}, {1.0f, 0.0f}}},
      {R"({"nodes": [{"time": 0.5, "value": 1.01}, {"time": -0.1, "value": 0.5}, {"value": 0.5}, {"time": 0.5},
                     "x", {"time": 0.3, "value": 0.4}]})",
       {{0.3f, 0.4f}}},
      {R"({"nodes": {"k": {"time": 0.7, "value": 0.2}}})", {{0.7f, 0.2f}}},
      {R"({"type": "graph"})", {}},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(readGraphPreset(parse(c.szPreset)), c.expected) << c.szPreset;
  std::vector<GraphNode> vecNodes = {{0.9f, 0.1f}, {0.1f, 0.5f}, {0.1f, 0.2f}};
  sortGraph(vecNodes);
  EXPECT_EQ(vecNodes.back(), (GraphNode{0.9f, 0.1f}));
  EXPECT_EQ(findGraphNode(vecNodes, 0.1f, 0.2f) >= 0, true);
  EXPECT_EQ(findGraphNode(vecNodes, 0.1f, 0.3f), -1);
}

TEST(CurvePresetRules, APresetOfTwoNodesOrMoreReplacesTheListSortedAndFewerChangeNothing) {
  const std::vector<GraphNode> vecBefore = {{0.0f, 0.5f}, {1.0f, 0.5f}};
  struct Case {
    const char* szPreset;
    bool bApplied;
    std::vector<GraphNode> expected;
  } const arrCases[] = {
      {R"({"nodes": [{"time": 1, "value": 0}, {"time": 0, "value": 1}, {"time": 0.5, "value": 0.25}]})",
       true,
       {{0.0f, 1.0f}, {0.5f, 0.25f}, {1.0f, 0.0f}}},
      // One valid node among refused ones, and none: the list stays.
      {R"({"nodes": [{"time": 0.5, "value": 0.5}, {"time": 2, "value": 0.5}]})", false, vecBefore},
      {R"({"nodes": []})", false, vecBefore},
  };
  for (const Case& c : arrCases) {
    std::vector<GraphNode> vecNodes = vecBefore;
    EXPECT_EQ(CurvePresets::apply(readGraphPreset(parse(c.szPreset)), &vecNodes, &sortGraph), c.bApplied)
        << c.szPreset;
    EXPECT_EQ(vecNodes, c.expected) << c.szPreset;
  }
  // Without an edited list nothing is applied.
  EXPECT_FALSE(CurvePresets::apply(std::vector<GradientNode>{{0.0f, kRed}, {1.0f, kBlue}},
                                   static_cast<std::vector<GradientNode>*>(nullptr), &sortGradient));
}

TEST(GizmoRules, TheAnglesOfAGizmoBoundToShapeAnglesAreThoseAnglesAgain) {
  const Vec3 arrAngles[] = {Vec3(0.0f),
                            Vec3(30.0f, 0.0f, 0.0f),
                            Vec3(0.0f, 45.0f, 0.0f),
                            Vec3(0.0f, 0.0f, -120.0f),
                            Vec3(10.0f, -20.0f, 35.0f),
                            Vec3(-170.0f, 60.0f, 90.0f)};
  for (const Vec3& angles : arrAngles) {
    const Vec3 back = gizmoAnglesOf(eulerToQuat(-angles));
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(back[k], angles[k], 1e-2f) << angles.x << " " << angles.y << " " << angles.z;
  }
}

} // namespace curve_editor_rules_test
