/*
 * The installed handler is a static function with no object of its own, so it finds the capture to
 * fill through s_pActive. Each capture stores the handler and the pointer it replaced and puts
 * both back, so nested captures must end in reverse order of construction.
 */
#include "support/AssertCapture.h"

#include <algorithm>

AssertCapture::AssertCapture(bool bForward)
    : m_pOuter(s_pActive), m_previous(UTILS::setAssertHandler(&AssertCapture::onAssert)),
      m_bForward(bForward) {
  s_pActive = this;
}

AssertCapture::~AssertCapture() {
  UTILS::setAssertHandler(m_previous);
  s_pActive = m_pOuter;
}

void AssertCapture::onAssert(const char* szExpression, const char* szFile, int iLine) {
  AssertCapture* pActive = s_pActive;
  if (pActive == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(pActive->m_mutex);
    // Copies the text, so the stored report does not depend on the caller's pointer.
    pActive->m_vecTexts.emplace_back(szExpression);
  }
  // Runs after the lock is released, so the earlier handler can query this capture without
  // deadlocking.
  if (pActive->m_bForward && pActive->m_previous) pActive->m_previous(szExpression, szFile, iLine);
}

std::vector<std::string> AssertCapture::texts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_vecTexts;
}

size_t AssertCapture::count(const std::string& sPart) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // With "p != nullptr" reported twice, count("nullptr") gives 2 and exactCount("nullptr") gives
  // 0; an empty fragment matches every report.
  return static_cast<size_t>(std::count_if(m_vecTexts.begin(), m_vecTexts.end(), [&](const std::string& s) {
    return s.find(sPart) != std::string::npos;
  }));
}

size_t AssertCapture::exactCount(const std::string& sExpression) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<size_t>(std::count(m_vecTexts.begin(), m_vecTexts.end(), sExpression));
}

bool AssertCapture::empty() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_vecTexts.empty();
}

void AssertCapture::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_vecTexts.clear();
}
