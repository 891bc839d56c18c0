/*
 * Lets a test count the log lines and failed assertions that appear while a TaskReports object
 * lives. The constructor hooks a console listener and the assertion handler; both store their text
 * through add, and the counting methods read it back under the same mutex. The handler is a plain
 * function, so it finds its object through the static s_pActive, which allows for one live
 * instance at a time.
 */
#pragma once
// Collects what the task classes report: log lines (through a console listener) and assertion
// texts (through the assertion handler). Reports may come from any thread.
#include "core/Assert.h"
#include "core/Console.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TaskReports {
public:
  TaskReports() : m_pConsole(std::make_unique<UTILS::Console>(0u, 0u, 0xFFFFFFFFu)) {
    m_pConsole->m_listener = [this](const std::string& sText, uint32_t) { add(m_vecLines, sText); };
    // Set before the handler is installed, so an assertion arriving right after that already finds
    // its object.
    s_pActive = this;
    m_pfnPrevious = UTILS::setAssertHandler(&TaskReports::onAssert);
  }
  ~TaskReports() {
    UTILS::setAssertHandler(m_pfnPrevious);
    s_pActive = nullptr;
  }

  size_t lineCount(const std::string& sPart) const { return countIn(m_vecLines, sPart); }
  // Compares the whole expression text, whereas lineCount accepts a part of the line.
  size_t assertCount(const std::string& sExpression) const {
    std::lock_guard lock(m_mutex);
    return size_t(std::count(m_vecAsserts.begin(), m_vecAsserts.end(), sExpression));
  }
  size_t assertTotal() const {
    std::lock_guard lock(m_mutex);
    return m_vecAsserts.size();
  }

private:
  static void onAssert(const char* szExpression, const char*, int) {
    if (s_pActive) s_pActive->add(s_pActive->m_vecAsserts, szExpression);
  }
  void add(std::vector<std::string>& vec, const std::string& sText) {
    std::lock_guard lock(m_mutex);
    vec.push_back(sText);
  }
  size_t countIn(const std::vector<std::string>& vec, const std::string& sPart) const {
    std::lock_guard lock(m_mutex);
    return size_t(std::count_if(vec.begin(), vec.end(),
                                [&](const std::string& s) { return s.find(sPart) != std::string::npos; }));
  }

  static inline TaskReports* s_pActive = nullptr;
  std::unique_ptr<UTILS::Console> m_pConsole;
  UTILS::AssertHandler m_pfnPrevious = nullptr;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_vecLines;
  std::vector<std::string> m_vecAsserts;
};
