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
class BufferResource;
class TextureResource;
struct Pipeline;

class ImpostorManager {
public:
  using Work = std::function<void(uint64_t uFrame, rend::Renderer* pRenderer)>;

  void queue(Work work) { m_deqPending.push_back(std::move(work)); }
  size_t getPendingCount() const { return m_deqPending.size(); }
  uint64_t getLastProcessedFrame() const { return m_uLastFrame; }

  // After a successful present: runs the pending work, oldest first, for that frame. While
  // processing is off nothing runs and the work waits.
  void processPending(uint64_t uFrame, rend::Renderer* pRenderer) {
    if (!m_bProcessing) return;
    m_uLastFrame = uFrame;
    while (!m_deqPending.empty()) {
      Work work = std::move(m_deqPending.front());
      m_deqPending.pop_front();
      if (work) work(uFrame, pRenderer);
    }
  }

  // Before a queue draws its impostor items: permutation 1 (G-buffer) and 0 (depth) bind the
  // constant buffer at vertex slot 6, the two impostor textures at pixel slots 0 and 1 and that
  // permutation's pipeline; other permutations bind nothing. False when nothing was bound.
  bool bindForPass(uint32_t uPermutation, rend::Renderer& renderer);

  // Switched off while an editor loads, so that it opens without background impostor work.
  void setProcessing(bool bProcessing) { m_bProcessing = bProcessing; }
  bool isProcessing() const { return m_bProcessing; }

  BufferResource* m_pConstantBuffer = nullptr;
  TextureResource* m_arrTextures[2] = {};
  const Pipeline* m_pGBufferPipeline = nullptr;
  const Pipeline* m_pDepthPipeline = nullptr;

private:
  std::deque<Work> m_deqPending;
  uint64_t m_uLastFrame = 0;
  bool m_bProcessing = true;
};
