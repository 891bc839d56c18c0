/*
 * Times GPU work with a ring of elapsed-time queries: end advances the ring, and collect drains it
 * from the oldest slot. Each successful begin needs an end, and collect must run regularly, since
 * begin refuses once all slots are pending.
 */
#include "platform/gpu/GpuTimer.h"

#include <epoxy/gl.h>

namespace gpu {

FrameTimer::FrameTimer(Device& /*device*/) { glGenQueries(GLsizei(kDepth), m_arrQueries.data()); }

FrameTimer::~FrameTimer() {
  if (m_bOpen) glEndQuery(GL_TIME_ELAPSED);
  glDeleteQueries(GLsizei(kDepth), m_arrQueries.data());
}

bool FrameTimer::begin() {
  if (m_bOpen || m_uPending == kDepth) return false;
  glBeginQuery(GL_TIME_ELAPSED, m_arrQueries[m_uNext]);
  m_bOpen = true;
  return true;
}

void FrameTimer::end() {
  if (!m_bOpen) return;
  glEndQuery(GL_TIME_ELAPSED);
  m_bOpen = false;
  m_uNext = (m_uNext + 1) % kDepth;
  ++m_uPending;
}

std::optional<uint64_t> FrameTimer::collect() {
  std::optional<uint64_t> latest;
  while (m_uPending != 0) {
    // Adding kDepth first keeps the unsigned subtraction from wrapping: with m_uNext 1 and two
    // pending, (1 + 3 - 2) % 3 is slot 2.
    const uint32_t uOldest = (m_uNext + kDepth - m_uPending) % kDepth;
    GLint iAvailable = GL_FALSE;
    glGetQueryObjectiv(m_arrQueries[uOldest], GL_QUERY_RESULT_AVAILABLE, &iAvailable);
    // Queries are answered in the order they were issued: a later one is not asked before it.
    if (iAvailable == GL_FALSE) break;
    GLuint64 uNanoseconds = 0;
    glGetQueryObjectui64v(m_arrQueries[uOldest], GL_QUERY_RESULT, &uNanoseconds);
    latest = uint64_t(uNanoseconds);
    --m_uPending;
  }
  return latest;
}

} // namespace gpu
