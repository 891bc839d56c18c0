#pragma once
// A console whose listener keeps every line with its flags (errors, warnings, progress), and the
// failed assertions, so a test can check what was reported. Lines may arrive from any thread.
#include "core/Console.h"
#include "support/AssertCapture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LogCapture {
public:
  // How a failed assertion shows while the capture lives. Either way asserts() keeps it.
  enum class Asserts {
    AsLines, // also as the console reports it: an "ASSERT: ..." error line
    Apart,   // only in asserts(); the lines hold just what the code logged
  };
  explicit LogCapture(Asserts eAsserts = Asserts::AsLines);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    std::string sText;
    uint32_t uFlags;
  };

  // Lines that contain the fragment.
  size_t count(const std::string& sPart) const;
  bool contains(const std::string& sPart) const { return count(sPart) != 0; }
  // The first line that contains the fragment, or the empty text.
  std::string find(const std::string& sPart) const;
  size_t errorCount() const;
  // Lines logged as an error or a warning that contain the fragment (every such line for the empty
  // text).
  size_t errorOrWarningCount(const std::string& sPart = {}) const;
  bool warned(const std::string& sPart) const { return errorOrWarningCount(sPart) != 0; }
  // The texts of the lines logged as errors, and of those logged as warnings.
  std::vector<std::string> errors() const;
  std::vector<std::string> warnings() const;
  // The texts of the lines logged with any of the flags.
  std::vector<std::string> textsFlagged(uint32_t uFlags) const;
  size_t size() const;
  std::vector<Line> lines() const;
  std::vector<std::string> texts() const;
  // Every line, each ended by a newline: for a failure message.
  std::string all() const;

  std::vector<std::string> asserts() const { return m_asserts.texts(); }
  // Failed assertions whose expression contains the fragment.
  size_t assertCount(const std::string& sPart) const { return m_asserts.count(sPart); }
  bool asserted(const std::string& sPart) const { return assertCount(sPart) != 0; }
  // Failed assertions whose expression is exactly the text.
  size_t exactAssertCount(const std::string& sExpression) const { return m_asserts.exactCount(sExpression); }

  // Forgets the lines and the assertions so far.
  void clear();

private:
  mutable std::mutex m_mutex;
  std::vector<Line> m_vecLines;
  std::unique_ptr<UTILS::Console> m_pConsole;
  AssertCapture m_asserts; // after the console, whose own assertion handler it may forward to
};
