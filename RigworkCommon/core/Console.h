#pragma once
// The one console of the process: formats every line (time, tick/frame counters, category tags,
// severity) and hands it to the developer console window, the log file and a listener, each
// chosen by its own mask. Any thread may log.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace UTILS {

namespace LogFlag {
enum : uint32_t {
  Default = 0x1,
  Profile = 0x2,
  Resource = 0x4,
  Shader = 0x8,
  Buffer = 0x10,
  Render = 0x20,
  Network = 0x40,
  System = 0x80,
  Terrain = 0x100,
  World = 0x200,
  Audio = 0x400,
  Lua = 0x800,
  Print = 0x1000,
  UGC = 0x2000,
  Steam = 0x4000,
  Warning = 0x40000000,
  Error = 0x80000000,
};
} // namespace LogFlag

// Console text attributes used by convention.
namespace LogColour {
enum : uint16_t { Progress = 7, Done = 10, Error = 12, Warning = 14 };
}

class Console {
public:
  using Listener = std::function<void(const std::string& sText, uint32_t uFlags)>;

  // The masks the game runs with.
  static constexpr uint32_t kGameConsoleMask = 0xFFFFFFEF;
  static constexpr uint32_t kGameFileMask = 0xFFFFEFE1;
  static constexpr uint32_t kGameListenerMask = 0x80007800;

  Console(uint32_t uConsoleMask, uint32_t uFileMask, uint32_t uListenerMask);
  virtual ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  virtual void log(std::string_view text, uint16_t uColour, uint32_t uFlags);
  // Logs a text the first time the process sees it; true when it logged.
  virtual bool logOnce(std::string_view text, uint16_t uColour, uint32_t uFlags);

  // Appends the line prefix for these flags (reads the clock each call).
  static void formatPrefix(std::string& sOut, uint32_t uFlags);

  uint32_t getWarningCount() const { return m_uWarningCount; }
  uint32_t getErrorCount() const { return m_uErrorCount; }

  uint32_t m_uConsoleMask;
  uint32_t m_uFileMask;
  uint32_t m_uListenerMask;
  FILE* m_hConsole = nullptr;    // the developer console's output, set by the main object
  uint8_t m_bConsoleEnabled = 0; // console sink and colours only while 1
  uint8_t m_bConsoleAllocated = 0;
  Listener m_listener;

private:
  void writeLine(std::string_view text, uint32_t uFlags);
  void setColour(uint16_t uColour);

  std::ofstream m_logFile;
  uint32_t m_uWarningCount = 0;
  uint32_t m_uErrorCount = 0;
};

// The process console; null before it is constructed and again once it is destroyed, so that
// late logging is dropped instead of touching a dead object.
extern Console* g_rigworkConsole;

// UTF-8 to UTF-32 text with invalid sequences replaced by U+FFFD (the wide text of this platform).
std::wstring utf8ToWide(std::string_view text);

// Null-safe entry points for the whole program.
void logText(std::string_view text, uint16_t uColour, uint32_t uFlags);
bool logTextOnce(std::string_view text, uint16_t uColour, uint32_t uFlags);
// "<file name>:<line> <text>" as an error (colour 12, flags Error) or warning (14, Warning).
void logError(const char* szFile, int iLine, std::string_view text);
// An informational line in the given console colour (white 7 for progress, green 10 for completed
// steps), category Default.
void logInfo(int32_t iColour, std::string_view text);
void logWarning(const char* szFile, int iLine, std::string_view text);
std::string sourcePrefix(const char* szFile, int iLine);

} // namespace UTILS
