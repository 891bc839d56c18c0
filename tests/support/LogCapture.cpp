/*
 * Records what a console logs and answers questions about it. The listener set in the constructor
 * appends each message with its flags, and the queries scan that list from oldest to newest. Both
 * sides take m_mutex, so messages may arrive from other threads, and results are returned as
 * copies that later messages don't change.
 */
#include "support/LogCapture.h"

#include <algorithm>

LogCapture::LogCapture(Asserts eAsserts)
    : m_pConsole(std::make_unique<UTILS::Console>(0u, 0u, 0xFFFFFFFFu)),
      m_asserts(eAsserts == Asserts::AsLines) {
  // The listener captures this, so it must not be called once the capture is gone.
  m_pConsole->m_listener = [this](const std::string& sText, uint32_t uFlags) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecLines.push_back({sText, uFlags});
  };
}

LogCapture::~LogCapture() = default;

// Counts lines, not occurrences: a line holding the text twice adds one.
size_t LogCapture::count(const std::string& sPart) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<size_t>(std::count_if(m_vecLines.begin(), m_vecLines.end(), [&](const Line& line) {
    return line.sText.find(sPart) != std::string::npos;
  }));
}

// The earliest match, or an empty string when there is none.
std::string LogCapture::find(const std::string& sPart) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Line& line : m_vecLines)
    if (line.sText.find(sPart) != std::string::npos) return line.sText;
  return {};
}

size_t LogCapture::errorCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<size_t>(std::count_if(m_vecLines.begin(), m_vecLines.end(), [](const Line& line) {
    return (line.uFlags & UTILS::LogFlag::Error) != 0;
  }));
}

size_t LogCapture::errorOrWarningCount(const std::string& sPart) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A line carrying both flags still counts once.
  return static_cast<size_t>(std::count_if(m_vecLines.begin(), m_vecLines.end(), [&](const Line& line) {
    return (line.uFlags & (UTILS::LogFlag::Error | UTILS::LogFlag::Warning)) != 0 &&
           line.sText.find(sPart) != std::string::npos;
  }));
}

// One shared bit is enough for a match; a mask of 0 matches nothing.
std::vector<std::string> LogCapture::textsFlagged(uint32_t uFlags) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> vec;
  for (const Line& line : m_vecLines)
    if (line.uFlags & uFlags) vec.push_back(line.sText);
  return vec;
}

// Takes no lock itself, since textsFlagged locks the mutex and it can't be locked twice by one
// thread.
std::vector<std::string> LogCapture::errors() const { return textsFlagged(UTILS::LogFlag::Error); }

std::vector<std::string> LogCapture::warnings() const { return textsFlagged(UTILS::LogFlag::Warning); }

size_t LogCapture::size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_vecLines.size();
}

std::vector<LogCapture::Line> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_vecLines;
}

std::vector<std::string> LogCapture::texts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> vec;
  vec.reserve(m_vecLines.size());
  for (const Line& line : m_vecLines)
    vec.push_back(line.sText);
  return vec;
}

std::string LogCapture::all() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string s;
  for (const Line& line : m_vecLines)
    s += line.sText + "\n";
  return s;
}

// The lock ends before the asserts are cleared, so the two are not one step: a line logged in
// between stays.
void LogCapture::clear() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecLines.clear();
  }
  m_asserts.clear();
}
