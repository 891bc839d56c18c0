/*
 * Turns log calls into prefixed lines and delivers them to the console output, the log file and a
 * listener. The free functions take the log lock, test the global console pointer and call
 * Console::log, which colours, writes and counts under that lock. Once-only logging goes through a
 * process-wide set of text hashes first. Constructing a Console publishes it and routes assertions
 * here; destroying it undoes both. Both locks are recursive because the free functions hold them
 * while the methods take them again.
 */
#include "core/Console.h"

#include "core/Assert.h"
#include "core/FrameCounterAccess.h"
#include "core/FrameGlobals.h"
#include "core/io/PathGlobals.h"

#include <xxhash.h>

#include <ctime>
#include <mutex>
#include <unordered_set>

namespace UTILS {

Console* g_rigworkConsole = nullptr;

namespace {

// Process globals: the log lock serialises lines, the once lock guards the once-set. The once
// lock is always taken first.
std::recursive_mutex s_logLock;
// Taking the log lock first and then this one could deadlock against a thread inside logTextOnce,
// which holds them the other way round.
std::recursive_mutex s_onceLock;
// Holds hashes, not texts, and outlives any Console: a text logged once stays logged for the
// process even if another console is constructed.
std::unordered_set<uint64_t> s_onceSet;

// One category bit and the text it adds to the prefix. Warning and Error have no row because
// formatPrefix appends them after the tags.
struct FlagTag {
  uint32_t uBit;
  const char* szTag;
};
// Audio (bit 10) is printed after Print (bit 12): the order is fixed, not the bit order.
constexpr FlagTag kTags[] = {
    {LogFlag::Default, " [Default] "}, {LogFlag::Profile, " [Profile] "}, {LogFlag::Resource, " [Resource] "},
    {LogFlag::Shader, " [Shader] "},   {LogFlag::Buffer, " [Buffer] "},   {LogFlag::Render, " [Render] "},
    {LogFlag::Network, " [Network] "}, {LogFlag::System, " [System] "},   {LogFlag::Terrain, " [Terrain] "},
    {LogFlag::World, " [World] "},     {LogFlag::Lua, " [Lua] "},         {LogFlag::Print, " [Print] "},
    {LogFlag::Audio, " [Audio] "},     {LogFlag::UGC, " [UGC] "},         {LogFlag::Steam, " [Steam] "},
};

void consoleAssertHandler(const char* szExpression, const char* szFile, int iLine) {
  std::string sText = "ASSERT: '";
  sText += szExpression;
  sText += "' : ";
  sText += szFile;
  sText += ":";
  sText += std::to_string(iLine);
  logText(sText, LogColour::Error, LogFlag::Error);
}

// Needs a value from 0 to 99: 7 gives "07".
void appendTwoDigits(std::string& sOut, int iValue) {
  sOut += static_cast<char>('0' + iValue / 10);
  sOut += static_cast<char>('0' + iValue % 10);
}

// Invalid sequences become U+FFFD, like the platform conversion the console output goes through.
void appendUtf8(std::string& sOut, char32_t c) {
  // The lead byte carries the length and the top bits, each following byte six more: U+20AC
  // becomes E2 82 AC.
  if (c < 0x80) {
    sOut += static_cast<char>(c);
  } else if (c < 0x800) {
    sOut += static_cast<char>(0xC0 | (c >> 6));
    sOut += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    sOut += static_cast<char>(0xE0 | (c >> 12));
    sOut += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    sOut += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    sOut += static_cast<char>(0xF0 | (c >> 18));
    sOut += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    sOut += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    sOut += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Calls the sink once per code point. The lead byte's top bits give the length, and 0 marks a byte
// that cannot start a sequence. After a bad sequence only one byte is skipped, so a valid
// character right behind it survives: E2 followed by 'A' yields U+FFFD and then 'A'.
template <typename Sink> void decodeUtf8(std::string_view text, Sink&& sink) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int iLength = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    // Also catches a sequence cut off by the end of the text, before its following bytes are read.
    if (iLength == 0 || i + iLength > text.size()) {
      sink(U'\uFFFD');
      ++i;
      continue;
    }
    char32_t c = iLength == 1 ? b0 : iLength == 2 ? (b0 & 0x1F) : iLength == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    bool bValid = true;
    for (int k = 1; k < iLength; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) {
        bValid = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
    }
    // The smallest code point that needs each length, which rejects overlong forms: C0 80 decodes
    // to 0, below 0x80, and so becomes two U+FFFD, one per byte.
    constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!bValid || c < kMin[iLength] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      sink(U'\uFFFD');
      ++i;
      continue;
    }
    sink(c);
    i += iLength;
  }
}

// ANSI colours for the platform's 4-bit text attributes (1 blue, 2 green, 4 red, 8 intensity).
void writeAnsiColour(FILE* pOut, uint16_t uColour) {
  // Red and blue swap places between the two numberings. Colour 12 is 8 + 4, so base 90 plus entry
  // 4, which is 1, gives 91, bright red.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int iBase = (uColour & 8) ? 90 : 30;
  std::fprintf(pOut, "\x1b[%dm", iBase + kAnsi[uColour & 7]);
}

} // namespace

// The byte count is enough to reserve, since a code point takes at least one byte.
std::wstring utf8ToWide(std::string_view text) {
  std::wstring result;
  result.reserve(text.size());
  decodeUtf8(text, [&](char32_t c) { result += static_cast<wchar_t>(c); });
  return result;
}

// The listener starts as a function that does nothing. The log path is read here only, so it has
// to be set before construction; an empty one means no log file, and an existing file is
// truncated.
Console::Console(uint32_t uConsoleMask, uint32_t uFileMask, uint32_t uListenerMask)
    : m_uConsoleMask(uConsoleMask), m_uFileMask(uFileMask), m_uListenerMask(uListenerMask),
      m_listener([](const std::string&, uint32_t) {}) {
  g_rigworkConsole = this;
  if (!g_sLogFilePath.empty())
    m_logFile.open(g_sLogFilePath, std::ios::out | std::ios::trunc | std::ios::binary);
  setAssertHandler(&consoleAssertHandler);
}

// The assert handler goes first, so that no new assertion is routed here during teardown. Taking
// the log lock then waits for a line being written by another thread before the pointer is cleared
// and the file closed.
Console::~Console() {
  setAssertHandler(nullptr);
  {
    std::lock_guard<std::recursive_mutex> lock(s_logLock);
    if (g_rigworkConsole == this) g_rigworkConsole = nullptr;
    if (m_logFile.is_open()) {
      m_logFile << "Shutting down...";
      m_logFile.flush();
      m_logFile.close();
    }
  }
}

// Gives for example "12:05:09 (481/9200) [Default] ". Several category bits add several tags.
void Console::formatPrefix(std::string& sOut, uint32_t uFlags) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  appendTwoDigits(sOut, local.tm_hour);
  sOut += ':';
  appendTwoDigits(sOut, local.tm_min);
  sOut += ':';
  appendTwoDigits(sOut, local.tm_sec);
  // The same sum as getRunningTick, but with atomic reads because any thread may log: 100 - 2 + 1
  // + 1 = 100.
  const uint32_t uTick = readFrameCounter(g_uCurrentTick) - readFrameCounter(g_uTickCount) +
                         readFrameCounter(g_uSyncedTicks) + 1;
  sOut += " (";
  sOut += std::to_string(uTick);
  sOut += '/';
  sOut += std::to_string(readFrameCounter(g_rigworkFrameCounter));
  sOut += ')';
  for (const FlagTag& tag : kTags)
    if (uFlags & tag.uBit) sOut += tag.szTag;
  // The mask leaves out the two severity bits, so a line with no category still gets a space
  // before "ERROR: " or its text.
  if ((uFlags & 0x3FFFFFFF) == 0) sOut += ' ';
  if (uFlags & LogFlag::Error) sOut += "ERROR: ";
  if (uFlags & LogFlag::Warning) sOut += "WARNING: ";
}

void Console::setColour(uint16_t uColour) {
  if (m_hConsole) writeAnsiColour(m_hConsole, uColour);
}

// Runs under the log lock that log holds. The console gets text with invalid UTF-8 replaced, the
// file gets the bytes as they came, and the listener gets the text without a prefix.
void Console::writeLine(std::string_view text, uint32_t uFlags) {
  if (m_bConsoleEnabled && m_hConsole && (uFlags & m_uConsoleMask)) {
    std::string sLine;
    formatPrefix(sLine, uFlags);
    std::string sClean;
    sClean.reserve(sLine.size() + text.size());
    decodeUtf8(sLine, [&](char32_t c) { appendUtf8(sClean, c); });
    decodeUtf8(text, [&](char32_t c) { appendUtf8(sClean, c); });
    std::fwrite(sClean.data(), 1, sClean.size(), m_hConsole);
    std::fwrite("\n", 1, 1, m_hConsole);
  }
  if ((uFlags & m_uFileMask) && m_logFile.is_open()) {
    std::string sLine;
    sLine.reserve(32 + text.size());
    formatPrefix(sLine, uFlags);
    sLine.append(text);
    sLine += '\n';
    m_logFile.write(sLine.data(), static_cast<std::streamsize>(sLine.size()));
    // Flushed line by line, so that lines already logged are not left in the stream's buffer if
    // the process dies.
    m_logFile.flush();
  }
  // The listener runs with the log lock held; it may log again from this thread only because the
  // lock is recursive.
  if ((uFlags & m_uListenerMask) && m_listener) m_listener(std::string(text), uFlags);
}

void Console::log(std::string_view text, uint16_t uColour, uint32_t uFlags) {
  std::lock_guard<std::recursive_mutex> lock(s_logLock);
  if (m_bConsoleEnabled) setColour(uColour);
  writeLine(text, uFlags);
  if (m_bConsoleEnabled) {
    setColour(LogColour::Progress);
    if (m_hConsole) std::fflush(m_hConsole);
  }
  // Counted whatever the masks let through, so the counts can exceed the lines seen in a sink.
  if (uFlags & LogFlag::Warning) ++m_uWarningCount;
  if (uFlags & LogFlag::Error) ++m_uErrorCount;
}

// Only the text decides: the same text with another colour or flag counts as a repeat. It is
// recorded even when the masks keep it out of the sinks.
bool Console::logOnce(std::string_view text, uint16_t uColour, uint32_t uFlags) {
  std::lock_guard<std::recursive_mutex> lock(s_onceLock);
  const uint64_t uHash = text.empty() ? 0 : XXH3_64bits(text.data(), text.size());
  if (!s_onceSet.insert(uHash).second) return false;
  log(text, uColour, uFlags);
  return true;
}

// The lock covers both the pointer test and the call, so the console's destructor cannot clear the
// pointer between them.
void logText(std::string_view text, uint16_t uColour, uint32_t uFlags) {
  std::lock_guard<std::recursive_mutex> lock(s_logLock);
  if (g_rigworkConsole) g_rigworkConsole->log(text, uColour, uFlags);
}

// Without a console nothing enters the set, so the text can still be logged once a console exists.
bool logTextOnce(std::string_view text, uint16_t uColour, uint32_t uFlags) {
  std::lock_guard<std::recursive_mutex> onceLock(s_onceLock);
  std::lock_guard<std::recursive_mutex> lock(s_logLock);
  return g_rigworkConsole ? g_rigworkConsole->logOnce(text, uColour, uFlags) : false;
}

// Cuts at the last slash of either kind: "core/io/File.cpp" and 12 give "File.cpp:12 ". A null
// file name gives ":12 ".
std::string sourcePrefix(const char* szFile, int iLine) {
  std::string_view file(szFile ? szFile : "");
  const size_t uSlash = file.find_last_of("/\\");
  if (uSlash != std::string_view::npos) file.remove_prefix(uSlash + 1);
  std::string sOut(file);
  sOut += ':';
  sOut += std::to_string(iLine);
  sOut += ' ';
  return sOut;
}

void logError(const char* szFile, int iLine, std::string_view text) {
  logText(sourcePrefix(szFile, iLine).append(text), LogColour::Error, LogFlag::Error);
}

void logInfo(int32_t iColour, std::string_view text) { logText(text, uint16_t(iColour), LogFlag::Default); }

void logWarning(const char* szFile, int iLine, std::string_view text) {
  logText(sourcePrefix(szFile, iLine).append(text), LogColour::Warning, LogFlag::Warning);
}

} // namespace UTILS
