// The frame timer: spans of drawn work come back with their GPU time, a frame never waits for a
// result, and a span that finds every query unanswered is not measured (an answered one is never
// overwritten by it).
#include "platform/gpu/GpuTimer.h"
#include "GpuTestFixture.h"

#include <chrono>
#include <optional>
#include <thread>

namespace gpu_timer_test {

namespace {

class GpuTimerTest : public GpuTest {
protected:
  // Enough draws into the target that the GPU needs measurable time.
  void drawWork() {
    context().setVertexShader(m_pVs.get());
    context().setPixelShader(m_pPs.get());
    for (int i = 0; i < 200; ++i)
      context().draw(3, 0);
  }
  // The newest answer; the driver is given a generous time (flushing between tries), since the
  // software rasteriser of a loaded machine may answer long after the work was issued.
  std::optional<uint64_t> waitForAnswer(gpu::FrameTimer& timer) {
    std::optional<uint64_t> latest;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (timer.getPendingCount() != 0 && std::chrono::steady_clock::now() < deadline) {
      if (const std::optional<uint64_t> u = timer.collect()) latest = u;
      context().flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (const std::optional<uint64_t> u = timer.collect()) latest = u;
    return latest;
  }

  void SetUp() override {
    GpuTest::SetUp();
    m_pVs = fullscreenShader();
    m_pPs = pixelShader(kColorPixelShader);
  }
  void TearDown() override {
    m_pVs.reset();
    m_pPs.reset();
    GpuTest::TearDown();
  }

  gpu::VertexShaderPtr m_pVs;
  gpu::PixelShaderPtr m_pPs;
};

TEST_F(GpuTimerTest, ASpanOfDrawsComesBackWithItsGpuTime) {
  gpu::FrameTimer timer(device());
  ASSERT_TRUE(timer.begin());
  EXPECT_FALSE(timer.begin()) << "one span is open at a time";
  drawWork();
  timer.end();
  EXPECT_FALSE(timer.isOpen());
  const std::optional<uint64_t> uNanoseconds = waitForAnswer(timer);
  ASSERT_TRUE(uNanoseconds.has_value());
  EXPECT_GT(*uNanoseconds, 0u);
  EXPECT_FALSE(timer.collect().has_value()) << "an answer is handed out once";
}

TEST_F(GpuTimerTest, AFullRingLeavesTheFrameUnmeasuredUntilAnAnswerIsTaken) {
  gpu::FrameTimer timer(device());
  for (uint32_t i = 0; i < gpu::FrameTimer::kDepth; ++i) {
    ASSERT_TRUE(timer.begin()) << i;
    drawWork();
    timer.end();
  }
  EXPECT_EQ(timer.getPendingCount(), gpu::FrameTimer::kDepth);
  // Every query waits for its answer: the next frame goes unmeasured rather than wait or reuse one.
  EXPECT_FALSE(timer.begin());
  timer.end();
  EXPECT_EQ(timer.getPendingCount(), gpu::FrameTimer::kDepth);
  ASSERT_TRUE(waitForAnswer(timer).has_value());
  EXPECT_EQ(timer.getPendingCount(), 0u);
  EXPECT_TRUE(timer.begin());
  timer.end();
}

} // namespace

} // namespace gpu_timer_test
