#pragma once
// The impostor manager: work on impostors (flat stand-ins of distant objects) that waits for a
// presented frame. The impostor render system that queues the work comes with the render systems;
// until then the queue holds whatever a caller hands it. Main thread.
#include <cstdint>
#include <deque>
#include <functional>

namespace rend {
class Renderer;
}

class ImpostorManager {
public:
  using Work = std::function<void(uint64_t uFrame, rend::Renderer* pRenderer)>;

  void queue(Work work) { m_deqPending.push_back(std::move(work)); }
  size_t getPendingCount() const { return m_deqPending.size(); }
  uint64_t getLastProcessedFrame() const { return m_uLastFrame; }

  // After a successful present: runs the pending work, oldest first, for that frame.
  void processPending(uint64_t uFrame, rend::Renderer* pRenderer) {
    m_uLastFrame = uFrame;
    while (!m_deqPending.empty()) {
      Work work = std::move(m_deqPending.front());
      m_deqPending.pop_front();
      if (work) work(uFrame, pRenderer);
    }
  }

private:
  std::deque<Work> m_deqPending;
  uint64_t m_uLastFrame = 0;
};
