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

// When a screen the player only reads (the main menu, the pause screen) draws. Its frames keep
// their pace, so input, sound and a world under a pause screen run on as before; while the player
// acts on the window (a message within kActiveSeconds) every frame draws. Once the screen rests, a
// frame draws when the whole process's processor time since the last drawn frame began is at most
// kCoreBudget cores of the time since, and at the latest kSlowestInterval after it, so whatever
// moves on the screen keeps moving. A graphics card's frame costs the processor little and draws
// every time; a software rasteriser's (its threads are the process's) draws a few times a second.
class IdleDrawPace {
public:
  static constexpr double kCoreBudget = 0.5;
  static constexpr double kSlowestInterval = 0.25;
  static constexpr double kActiveSeconds = 1.0;

  // The player acted, or the screen was entered, at dNow (seconds).
  void noteActivity(double dNow) { m_dActiveUntil = dNow + kActiveSeconds; }
  bool isResting(double dNow) const { return dNow >= m_dActiveUntil; }
  // Whether the frame starting at dNow, with the process's processor time dCpu (seconds), draws on
  // a resting screen; a frame that draws becomes the one the next is measured from.
  bool shouldDraw(double dNow, double dCpu);
  // Every frame draws (a screen that is not read, or the player is acting).
  void drawn(double dNow, double dCpu) {
    m_dLastDraw = dNow;
    m_dLastCpu = dCpu;
  }

private:
  double m_dActiveUntil = 0.0;
  double m_dLastDraw = -1.0;
  double m_dLastCpu = 0.0;
};

// The processor time of the whole process, every thread, in seconds.
double processCpuSeconds();
