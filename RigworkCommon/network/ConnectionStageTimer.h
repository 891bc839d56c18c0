#pragma once
// The time-outs of the join sequence: each stage (waiting for the game information, for the
// initialisation data, for the join acceptance) may last 60 seconds of wall-clock time. The play
// state starts a stage, checks it every frame and stops it when the stage's message arrived.
#include <chrono>
#include <functional>

class ConnectionStageTimer {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kStageLimit{60};

  // The clock is replaceable for tests.
  explicit ConnectionStageTimer(std::function<Clock::time_point()> now = &Clock::now)
      : m_now(std::move(now)) {}

  void start() {
    m_bRunning = true;
    m_started = m_now();
  }
  void stop() { m_bRunning = false; }
  bool isRunning() const { return m_bRunning; }
  // Logs "Timeout exception triggered" and throws ConnectionTimeoutException once a running stage
  // has lasted the limit.
  void check() const;

private:
  std::function<Clock::time_point()> m_now;
  Clock::time_point m_started{};
  bool m_bRunning = false;
};
