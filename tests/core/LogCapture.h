#pragma once
// A console for the length of a test that keeps every line it is given, for checking messages.
#include "core/Console.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LogCapture {
public:
  struct Line {
    std::string sText;
    uint32_t uFlags;
  };

  LogCapture() : m_pConsole(std::make_unique<UTILS::Console>(0, 0, 0xFFFFFFFF)) {
    m_pConsole->m_listener = [this](const std::string& sText, uint32_t uFlags) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_vecLines.push_back({sText, uFlags});
    };
  }

  std::vector<Line> lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vecLines;
  }
  // Lines whose text contains the fragment.
  size_t count(const std::string& sFragment) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_vecLines.begin(), m_vecLines.end(), [&](const Line& line) {
      return line.sText.find(sFragment) != std::string::npos;
    }));
  }
  std::string find(const std::string& sFragment) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Line& line : m_vecLines)
      if (line.sText.find(sFragment) != std::string::npos) return line.sText;
    return {};
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vecLines.size();
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecLines.clear();
  }

private:
  std::mutex m_mutex;
  std::vector<Line> m_vecLines;
  std::unique_ptr<UTILS::Console> m_pConsole;
};
