#pragma once
// A console whose listener keeps every line (errors, warnings, progress and assertions), so a
// test can check what was reported. Lines may arrive from any thread.
#include "core/Console.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LogCapture {
public:
  LogCapture() : m_pConsole(std::make_unique<UTILS::Console>(0u, 0u, 0xFFFFFFFFu)) {
    m_pConsole->m_listener = [this](const std::string& sText, uint32_t uFlags) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_vecLines.push_back({sText, uFlags});
    };
  }

  struct Line {
    std::string sText;
    uint32_t uFlags;
  };

  bool contains(const std::string& sPart) const { return count(sPart) > 0; }
  size_t count(const std::string& sPart) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_vecLines.begin(), m_vecLines.end(), [&](const Line& line) {
      return line.sText.find(sPart) != std::string::npos;
    }));
  }
  // The first line that contains the fragment, or the empty text.
  std::string find(const std::string& sPart) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Line& line : m_vecLines)
      if (line.sText.find(sPart) != std::string::npos) return line.sText;
    return {};
  }
  size_t errorCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_vecLines.begin(), m_vecLines.end(), [](const Line& line) {
      return (line.uFlags & UTILS::LogFlag::Error) != 0;
    }));
  }
  size_t size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vecLines.size();
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecLines.clear();
  }
  std::vector<Line> lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vecLines;
  }

private:
  mutable std::mutex m_mutex;
  std::vector<Line> m_vecLines;
  std::unique_ptr<UTILS::Console> m_pConsole;
};
