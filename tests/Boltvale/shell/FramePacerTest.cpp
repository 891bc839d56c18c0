#include "Boltvale/shell/FramePacer.h"
#include "core/GameSettings.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace frame_pacer_test {

namespace {

struct FakeClock {
  int64_t iNow = 1'000'000'000;
  FramePacer::Clock clock() {
    return [this] { return iNow; };
  }
  void advance(double dSeconds) { iNow += int64_t(dSeconds * 1e9); }
};

class FramePacing : public testing::Test {
protected:
  TempDir m_dir;
  GameSettings m_settings{(m_dir / "settings.json").string()};
};

TEST_F(FramePacing, IntervalFollowsTheCapWithinItsLimits) {
  EXPECT_DOUBLE_EQ(FramePacer::getFrameInterval(nullptr), 1.0 / 300.0);
  m_settings.m_floatSettings.erase("FrameRateCap");
  EXPECT_DOUBLE_EQ(FramePacer::getFrameInterval(&m_settings), 1.0 / 300.0);
  const std::pair<float, double> arrCases[] = {{0.0f, 1.0 / 300.0},
                                               {-5.0f, 1.0 / 300.0},
                                               {60.0f, 1.0 / 60.0},
                                               {1000.0f, 1.0 / 1000.0},
                                               {5000.0f, 1.0 / 1000.0},
                                               {std::numeric_limits<float>::infinity(), 1.0 / 1000.0},
                                               {std::numeric_limits<float>::quiet_NaN(), 1.0 / 300.0}};
  for (const auto& [fCap, dInterval] : arrCases) {
    m_settings.m_floatSettings["FrameRateCap"] = fCap;
    EXPECT_NEAR(FramePacer::getFrameInterval(&m_settings), dInterval, 1e-12) << fCap;
  }
}

TEST_F(FramePacing, NoFrameBeforeTheIntervalHasPassed) {
  FakeClock clock;
  FramePacer pacer(clock.clock());
  const double dInterval = 1.0 / 60.0;
  double dElapsed = 0.0;
  EXPECT_FALSE(pacer.poll(dInterval, dElapsed));
  clock.advance(0.010);
  EXPECT_FALSE(pacer.poll(dInterval, dElapsed));
  EXPECT_NEAR(dElapsed, 0.010, 1e-9);
  clock.advance(0.007);
  ASSERT_TRUE(pacer.poll(dInterval, dElapsed));
  EXPECT_NEAR(dElapsed, 0.017, 1e-9);
  pacer.frameDone();
  // The next frame is timed from the start of this one.
  EXPECT_FALSE(pacer.poll(dInterval, dElapsed));
  EXPECT_NEAR(dElapsed, 0.0, 1e-12);
}

TEST_F(FramePacing, CapOf5000RunsAtMost1000FramesASecond) {
  m_settings.m_floatSettings["FrameRateCap"] = 5000.0f;
  FakeClock clock;
  FramePacer pacer(clock.clock());
  int iFrames = 0;
  for (int iStep = 0; iStep < 20000; ++iStep) { // one second in 50 us steps
    clock.advance(50e-6);
    double dElapsed = 0.0;
    if (pacer.poll(FramePacer::getFrameInterval(&m_settings), dElapsed)) {
      ++iFrames;
      pacer.frameDone();
    }
  }
  EXPECT_LE(iFrames, 1000);
  EXPECT_GE(iFrames, 990);
}

// The wait between frames sleeps until shortly before the frame is due instead of passing through
// the loop over and over; it never sleeps into the frame's time.
TEST_F(FramePacing, WaitingSleepsUntilShortlyBeforeTheFrameIsDue) {
  const double dInterval = 1.0 / 60.0;
  int64_t iNow = 1'000'000'000;
  int64_t iLastStart = iNow + 20'000; // the clock read of the pacer's first reset
  int64_t iSlept = 0;
  int iSleeps = 0;
  int iSleepsIntoTheFrame = 0;
  // Every clock read costs 20 us, and every sleep ends 30 us late.
  FramePacer pacer([&] { return iNow += 20'000; },
                   [&](int64_t iNs) {
                     ++iSleeps;
                     iSlept += iNs;
                     const int64_t iDue = iLastStart + int64_t(dInterval * 1e9);
                     if (iNow + iNs > iDue - FramePacer::kYieldWindowNs) ++iSleepsIntoTheFrame;
                     iNow += iNs + 30'000;
                   });
  iLastStart = iNow;
  int iFrames = 0;
  int iPasses = 0;
  double dShortest = 1.0;
  const int64_t iEnd = iNow + 1'000'000'000;
  while (iNow < iEnd) {
    ++iPasses;
    double dElapsed = 0.0;
    if (!pacer.poll(dInterval, dElapsed)) {
      pacer.waitForFrame(dInterval);
      continue;
    }
    dShortest = std::min(dShortest, double(iNow - iLastStart) * 1e-9);
    iLastStart = iNow;
    ++iFrames;
    pacer.frameDone();
  }
  EXPECT_GE(iFrames, 58);
  EXPECT_LE(iFrames, 60);
  EXPECT_GE(dShortest, dInterval);
  EXPECT_GE(iSleeps, iFrames);
  EXPECT_LE(iSleeps, iFrames + 1);
  EXPECT_EQ(iSleepsIntoTheFrame, 0);
  // About the whole second slept; the passes are a few per frame, not hundreds.
  EXPECT_GT(iSlept, 900'000'000);
  EXPECT_LT(iPasses, 10 * iFrames);
}

TEST_F(FramePacing, StallIsClampedTo75Milliseconds) {
  FakeClock clock;
  FramePacer pacer(clock.clock());
  clock.advance(2.0);
  double dElapsed = 0.0;
  ASSERT_TRUE(pacer.poll(1.0 / 300.0, dElapsed));
  EXPECT_NEAR(dElapsed, 2.0, 1e-9);
  EXPECT_DOUBLE_EQ(FramePacer::clampFrameTime(dElapsed), 0.075);
  EXPECT_DOUBLE_EQ(FramePacer::clampFrameTime(0.016), 0.016);
}

} // namespace

// A menu is paced by the display's refresh (60 Hz when unknown) unless the cap is lower still.
TEST(MenuFramePacing, NoFasterThanTheDisplayRefreshesNorTheCapAllows) {
  struct Case {
    double dCapInterval;
    int32_t iRefreshRate;
    double dInterval;
  };
  const Case arrCases[] = {{1.0 / 300.0, 60, 1.0 / 60.0}, {1.0 / 300.0, 144, 1.0 / 144.0},
                           {1.0 / 300.0, 0, 1.0 / 60.0},  {1.0 / 300.0, -1, 1.0 / 60.0},
                           {1.0 / 30.0, 60, 1.0 / 30.0},  {1.0 / 1000.0, 240, 1.0 / 240.0},
                           {1.0 / 60.0, 60, 1.0 / 60.0}};
  for (const Case& c : arrCases)
    EXPECT_DOUBLE_EQ(FramePacer::getMenuFrameInterval(c.dCapInterval, c.iRefreshRate), c.dInterval)
        << c.dCapInterval << " " << c.iRefreshRate;
}

} // namespace frame_pacer_test

// Which frames of a resting menu screen draw: a frame the processor can afford within the budget
// draws every time (a graphics card's), a costly one (a software rasteriser's) only when the time
// since the last drawn frame pays for it or the slowest interval is up, and every frame draws
// while the player acts.
TEST(IdleDrawPacing, ARestingScreenDrawsAsItsProcessorTimeAllowsAndEveryFrameWhileThePlayerActs) {
  struct Case {
    const char* szName;
    double dCpuPerDrawn; // processor seconds a drawn frame costs
    bool bActing;        // the player acted on every frame
    int iExpectedDrawn;  // of 60 frames 1/50 s apart after the first
  };
  const Case arrCases[] = {
      {"cheap frames draw every time", 0.004, false, 60},
      {"a frame of 0.095 s draws every 0.2 s", 0.095, false, 6},
      {"a frame of 0.5 s draws at the slowest interval", 0.5, false, 4},
      {"a costly frame draws every time while the player acts", 0.5, true, 60},
  };
  for (const Case& c : arrCases) {
    IdleDrawPace pace;
    double dNow = 10.0, dCpu = 0.0;
    ASSERT_TRUE(pace.shouldDraw(dNow, dCpu)) << c.szName; // the first frame always draws
    dCpu += c.dCpuPerDrawn;
    int iDrawn = 0;
    for (int i = 1; i <= 60; ++i) {
      dNow = 10.0 + i / 50.0;
      if (c.bActing) pace.noteActivity(dNow);
      if (!pace.shouldDraw(dNow, dCpu)) continue;
      ++iDrawn;
      dCpu += c.dCpuPerDrawn;
    }
    EXPECT_EQ(iDrawn, c.iExpectedDrawn) << c.szName;
  }
  // Entering or acting holds every frame for the active second, then the screen rests.
  IdleDrawPace pace;
  pace.noteActivity(5.0);
  EXPECT_FALSE(pace.isResting(5.0 + IdleDrawPace::kActiveSeconds - 0.01));
  EXPECT_TRUE(pace.isResting(5.0 + IdleDrawPace::kActiveSeconds));
}
