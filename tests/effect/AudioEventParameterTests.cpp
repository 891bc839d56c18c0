// An audio event's parameters as game code sets them: averaged over the window a user put under the
// name, queued once per name with the latest value until the audio side takes them.
#include "effect/AudioEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audio_event_parameter_tests {

namespace {

TEST(AudioEventParameters, AWindowAveragesTheLastValuesGivenAndOthersPassUnchanged) {
  struct Case {
    const char* szName;
    uint32_t uWindow; // 0: no window put
    std::vector<float> vecSet;
    float fExpected;
  };
  const Case arrCases[] = {
      {"one value into ten zeros", 10, {5.0f}, 0.5f},
      {"two values into ten zeros", 10, {5.0f, 5.0f}, 1.0f},
      {"ten values fill the window", 10, std::vector<float>(10, 5.0f), 5.0f},
      {"older values leave the window", 2, {1.0f, 3.0f, 9.0f}, 6.0f},
      {"a window of none holds one sample", 0, {4.0f, 8.0f}, 8.0f},
      {"no window", 99, {4.0f, 7.0f}, 7.0f},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    AudioEvent event(AudioEvent::kEveryWorld, false);
    if (c.uWindow != 99) event.addSmoothingWindow("velocity", c.uWindow);
    for (float f : c.vecSet)
      event.setParameter("velocity", f);
    EXPECT_FLOAT_EQ(event.getParameter("velocity"), c.fExpected);
    EXPECT_TRUE(event.requests().bChanged);
  }
}

TEST(AudioEventParameters, ASecondValueBeforeTheAudioSideTakesThemReplacesTheFirst) {
  AudioEvent event(AudioEvent::kEveryWorld, false);
  EXPECT_FALSE(event.requests().bChanged);
  event.setParameter("pitch", 0.5f);
  event.setParameter("volume", 0.25f);
  event.setParameter("pitch", 2.0f);
  EXPECT_FLOAT_EQ(event.getParameter("pitch"), 2.0f);
  EXPECT_FLOAT_EQ(event.getParameter("volume"), 0.25f);
  EXPECT_FLOAT_EQ(event.getParameter("never set"), 0.0f);
}

} // namespace

} // namespace audio_event_parameter_tests
