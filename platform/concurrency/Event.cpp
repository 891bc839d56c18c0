#include "platform/concurrency/Event.h"

#include <chrono>

namespace concurrency {

Event::Event(Reset eReset, bool bInitiallySet)
    : m_bSignalled(bInitiallySet), m_bAutoReset(eReset == Reset::Auto) {}

Event::~Event() = default;

void Event::set() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSignalled = true;
  }
  m_cv.notify_all();
}

void Event::reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bSignalled = false;
}

bool Event::isSet() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bSignalled;
}

size_t Event::wait(unsigned uTimeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (uTimeoutMs == kInfinite) {
    m_cv.wait(lock, [this] { return m_bSignalled; });
  } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(uTimeoutMs), [this] { return m_bSignalled; })) {
    return kWaitTimeout;
  }
  if (m_bAutoReset) m_bSignalled = false;
  return 0;
}

size_t Event::waitForMultiple(Event* const* ppEvents, size_t uCount, bool bWaitAll, unsigned uTimeoutMs) {
  (void)bWaitAll;
  for (size_t i = 0; i < uCount; ++i) {
    if (ppEvents[i]->wait(uTimeoutMs) == kWaitTimeout) return kWaitTimeout;
  }
  return 0;
}

} // namespace concurrency
