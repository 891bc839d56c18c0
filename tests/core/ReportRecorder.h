/*
 * Collects assertion texts and console lines in two lists for as long as a recorder lives. The
 * assert handler is a plain function without state, so it finds the recorder through a static
 * pointer, while the console's listener captures the recorder directly. Both append under one
 * mutex, and readers get copies or counts taken under it, so other threads may go on reporting.
 * Recorders must not overlap, because they share that pointer.
 */
#pragma once
// Records the assertion reports and log lines that a test provokes, so that expected failures can
// be checked by their text instead of being silent.
#include "core/Assert.h"
#include "core/Console.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ReportRecorder {
public:
  ReportRecorder() : m_pConsole(std::make_unique<UTILS::Console>(0, 0, 0xFFFFFFFF)) {
    // Set before the handler is installed, so that an assertion arriving at once finds its
    // recorder.
    s_pActive = this;
    m_previousHandler = UTILS::setAssertHandler(&ReportRecorder::onAssert);
    m_pConsole->m_listener = [this](const std::string& sText, uint32_t) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_vecLogLines.push_back(sText);
    };
  }
  ~ReportRecorder() {
    UTILS::setAssertHandler(m_previousHandler);
    s_pActive = nullptr;
  }
  ReportRecorder(const ReportRecorder&) = delete;
  ReportRecorder& operator=(const ReportRecorder&) = delete;

  std::vector<std::string> asserts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vecAsserts;
  }
  size_t assertCount(const std::string& sText) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return size_t(std::count(m_vecAsserts.begin(), m_vecAsserts.end(), sText));
  }
  size_t logCount(const std::string& sFragment) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return size_t(std::count_if(m_vecLogLines.begin(), m_vecLogLines.end(), [&](const std::string& s) {
      return s.find(sFragment) != std::string::npos;
    }));
  }
  std::vector<std::string> logLines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vecLogLines;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecAsserts.clear();
    m_vecLogLines.clear();
  }

private:
  static void onAssert(const char* szExpression, const char*, int) {
    if (s_pActive == nullptr) return;
    std::lock_guard<std::mutex> lock(s_pActive->m_mutex);
    s_pActive->m_vecAsserts.emplace_back(szExpression);
  }

  static inline ReportRecorder* s_pActive = nullptr;
  UTILS::AssertHandler m_previousHandler = nullptr;
  std::mutex m_mutex;
  std::vector<std::string> m_vecAsserts;
  std::vector<std::string> m_vecLogLines;
  // Declared last and so destroyed first, while the mutex and the lists its listener uses still
  // exist.
  std::unique_ptr<UTILS::Console> m_pConsole;
};
