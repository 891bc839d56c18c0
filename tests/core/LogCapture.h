#pragma once
// A console whose listener keeps every line (errors, warnings, progress and assertions), so a
// test can check what was reported.
#include "core/Console.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class LogCapture {
public:
  LogCapture() : m_pConsole(std::make_unique<UTILS::Console>(0u, 0u, 0xFFFFFFFFu)) {
    m_pConsole->m_listener = [this](const std::string& sText, uint32_t uFlags) {
      m_vecLines.push_back({sText, uFlags});
    };
  }

  struct Line {
    std::string sText;
    uint32_t uFlags;
  };

  bool contains(const std::string& sPart) const {
    return std::any_of(m_vecLines.begin(), m_vecLines.end(),
                       [&](const Line& line) { return line.sText.find(sPart) != std::string::npos; });
  }
  size_t count(const std::string& sPart) const {
    return static_cast<size_t>(std::count_if(m_vecLines.begin(), m_vecLines.end(), [&](const Line& line) {
      return line.sText.find(sPart) != std::string::npos;
    }));
  }
  size_t errorCount() const {
    return static_cast<size_t>(std::count_if(m_vecLines.begin(), m_vecLines.end(), [](const Line& line) {
      return (line.uFlags & UTILS::LogFlag::Error) != 0;
    }));
  }
  void clear() { m_vecLines.clear(); }
  const std::vector<Line>& lines() const { return m_vecLines; }

private:
  std::unique_ptr<UTILS::Console> m_pConsole;
  std::vector<Line> m_vecLines;
};
