#pragma once
// Monotonic time stamps and the stopwatches built on them. A timer belongs to one thread.
#include <cstdint>

// Nanoseconds of a performance counter reading, exact for any counter frequency.
int64_t counterToNanoseconds(int64_t iCount, int64_t iFrequency);
// The monotonic clock now, in nanoseconds.
int64_t monotonicNanoseconds();
void steadyNow(int64_t& iOutNanoseconds);

class SimpleTimer {
public:
  explicit SimpleTimer(bool bStartNow = false);
  virtual ~SimpleTimer() = default;

  virtual int64_t start();
  // Stops and returns the seconds since the last start.
  virtual float stop();
  // The seconds measured by the last stop.
  virtual float getElapsed();
  // The seconds since start while running, 0 when stopped.
  float peek() const;
  bool isRunning() const { return m_bRunning; }

protected:
  int64_t m_iStartTime = 0;
  bool m_bRunning = false;
  float m_fElapsed = 0.0f;
};

// Adds up many measured intervals (the time spent in one step over many frames).
class SumTimer : public SimpleTimer {
public:
  using SimpleTimer::SimpleTimer;

  float stop() override;
  // The total of the intervals since the last reset (0 before any stop).
  float getElapsed() override;
  void reset();

private:
  double m_dTotal = 0.0;
};

// Averages many measured intervals.
class AvgTimer : public SimpleTimer {
public:
  using SimpleTimer::SimpleTimer;

  float stop() override;
  // The mean of the intervals since the last reset (0 before any stop).
  float getElapsed() override;
  void reset();
  int32_t getCount() const { return m_iCount; }

private:
  double m_dTotal = 0.0;
  int32_t m_iCount = 0;
};
