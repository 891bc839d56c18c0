#pragma once
// Frame pacing of the main loop: a frame runs when the time since the last frame start reaches
// 1 / "FrameRateCap" (300 when missing, not positive or not a number; at most 1000), and its time step is
// clamped so that a stall does not become one huge step. Between frames the thread sleeps until
// shortly before the next one is due and yields only for that last stretch, so a waiting loop
// leaves its core free. The clock and the sleep are injectable for tests.
#include <cstdint>
#include <functional>

class GameSettings;

class FramePacer {
public:
  using Clock = std::function<int64_t()>;     // nanoseconds, monotonic
  using Sleep = std::function<void(int64_t)>; // sleeps about the given nanoseconds

  static constexpr double kDefaultCap = 300.0;
  static constexpr double kMaxCap = 1000.0;
  static constexpr double kMaxFrameTime = 0.075;

  // The stretch before a frame is due that is yielded through instead of slept: sleeps end late
  // by up to about this much on a loaded machine.
  static constexpr int64_t kYieldWindowNs = 250'000;

  explicit FramePacer(Clock clock = {}, Sleep sleep = {});

  // The frame interval in seconds for the settings (null: no settings, the default cap).
  static double getFrameInterval(const GameSettings* pSettings);
  // A menu a player reads needs no more frames than the display shows: the cap's interval, made no
  // shorter than one refresh of the display (60 Hz when the display does not say).
  static double getMenuFrameInterval(double dCapInterval, int32_t iRefreshRate) {
    const double dRefresh = 1.0 / double(iRefreshRate > 0 ? iRefreshRate : kUnknownRefreshRate);
    return dCapInterval > dRefresh ? dCapInterval : dRefresh;
  }
  static constexpr int32_t kUnknownRefreshRate = 60;
  static double clampFrameTime(double dElapsed) {
    return dElapsed < kMaxFrameTime ? dElapsed : kMaxFrameTime;
  }

  // Starts pacing from now.
  void reset();
  // Reads the clock; true when a frame is due, with the seconds since the last frame start.
  bool poll(double dInterval, double& dElapsed);
  // The frame that poll allowed has run: it becomes the last frame start.
  void frameDone() { m_iLast = m_iNow; }
  // Waits towards the next frame after a poll that allowed none: sleeps until kYieldWindowNs
  // before it is due, or yields once when it is closer than that.
  void waitForFrame(double dInterval);

private:
  Clock m_clock;
  Sleep m_sleep;
  int64_t m_iLast = 0;
  int64_t m_iNow = 0;
};
