// The small shared functions of the client: the informational and validation log lines, the render
// state manager's scene lists and the two value makers.
#include "Boltvale/net/ListenServer.h"
#include "core/Console.h"
#include "core/math/MathTypes.h"
#include "effect/ParamValue.h"
#include "renderer/RenderStateManager.h"

#include "support/AssertCapture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace small_functions_test {

namespace {

TEST(SmallFunctions, InformationAndValidationLines) {
  LogCapture log;
  UTILS::logInfo(UTILS::LogColour::Done, "MyGui created successfully");
  // The argument comes back as the line number after the file name, so 97 yields
  // "ListenServer.cpp:97"; the caller passes no message text.
  logSourceError(97);
  const std::vector<LogCapture::Line> vecLines = log.lines();
  // Stops the test here on a wrong count, since the checks below index both entries.
  ASSERT_EQ(vecLines.size(), 2u);
  EXPECT_EQ(vecLines[0].sText, "MyGui created successfully");
  // The Done colour leaves no trace in the flags.
  EXPECT_EQ(vecLines[0].uFlags, UTILS::LogFlag::Default);
  EXPECT_EQ(vecLines[1].sText, "ListenServer.cpp:97 Failed to validate data files");
  EXPECT_EQ(vecLines[1].uFlags, UTILS::LogFlag::Error);
}

TEST(SmallFunctions, RenderableListsExistForTheFourScenesOnly) {
  RenderStateManager renderState;
  AssertCapture asserts;
  for (uint32_t uScene = 0; uScene < 4; ++uScene) {
    ASSERT_NE(renderState.getRenderableList(uScene), nullptr) << uScene;
    // Compares each list with those of the lower scenes, six pairs in all, so no two scenes may
    // share one.
    for (uint32_t uOther = 0; uOther < uScene; ++uOther)
      EXPECT_NE(renderState.getRenderableList(uScene), renderState.getRenderableList(uOther));
  }
  // Has to come before the call with 4, which records an assertion of its own.
  EXPECT_TRUE(asserts.empty());
  EXPECT_EQ(renderState.getRenderableList(4), nullptr);
  EXPECT_EQ(asserts.texts(), std::vector<std::string>{"eScene < Scene_COUNT"});
}

TEST(SmallFunctions, ColourAndEffectValueMakers) {
  EXPECT_EQ(makeColor(0.25f, 0.5f, 0.75f, 1.0), (Color{0.25f, 0.5f, 0.75f, 1.0f}));
  // 0.1 has no exact binary form, so the double differs from 0.1f; equality needs alpha narrowed
  // to float.
  EXPECT_EQ(makeColor(0.0f, 0.0f, 0.0f, 0.1).a, 0.1f);
  const ParamValue value = ParamValue::makeFloat(2.5f);
  EXPECT_EQ(value.getType(), ParamType::Float);
  EXPECT_EQ(value.asFloat(), 2.5f);
}

} // namespace

} // namespace small_functions_test
