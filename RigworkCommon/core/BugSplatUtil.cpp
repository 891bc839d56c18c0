/*
 * Keeps the latest data the program worked on, so that a crash report can include it. While
 * reporting is active, the setters publish heap records into one slot table under a spin lock. On
 * a crash, onCrash takes that lock, writes log lines from stack buffers and attaches files built
 * from the records. init must run first, since values set before it are dropped and not kept for
 * later.
 */
#include "core/BugSplatUtil.h"

#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "core/io/PathGlobals.h"
#include "core/io/StartupDirectories.h"
#include "core/memory/MemoryManager.h"
#include "platform/crash/CrashReporter.h"
#include "platform/crash/SignalSafe.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// A recorded value: one heap block that is never changed after it is published. Writers build
// the new block outside the lock, swap it in under the lock and free the old one afterwards; the
// crash path holds the lock while it reads, so no block it reads is freed under it.
struct Record {
  // Counts the data alone, without the terminator that makeRecord appends.
  size_t uSize;
  char arrData[1];
};

using crash::SpinLock;

enum Slot { LatestJson, LatestData, LatestLuaDeserialize, CrashWorkFile, CrashFilesFolder, SlotCount };

SpinLock s_lock;
Record* s_arrRecords[SlotCount] = {};
std::unique_ptr<CrashReporter> s_pSender;
std::atomic<bool> s_bActive{false};
long s_iUtcOffsetSeconds = 0; // local time for the crash lines, taken while it is still safe to ask

Record* makeRecord(const void* pData, size_t uSize) {
  if (!pData || uSize == 0) return nullptr;
  // The one byte of arrData inside sizeof(Record) leaves room for the terminator, so uSize bytes
  // can be added without one more.
  auto* pRecord = static_cast<Record*>(RW_LINEAR_ALLOC(sizeof(Record) + uSize));
  if (!pRecord) return nullptr;
  pRecord->uSize = uSize;
  std::memcpy(pRecord->arrData, pData, uSize);
  pRecord->arrData[uSize] = '\0';
  return pRecord;
}

void store(Slot slot, const void* pData, size_t uSize) {
  // Also the switch for a debugged process, where init returns early and nothing gets recorded.
  if (!s_bActive) return;
  Record* pNew = makeRecord(pData, uSize);
  s_lock.lock();
  Record* pOld = s_arrRecords[slot];
  // Empty input or a failed allocation gives null here, which clears the slot: after setLatestJson
  // with empty text, the former JSON is no longer reported.
  s_arrRecords[slot] = pNew;
  s_lock.unlock();
  std::free(pOld);
}

void clearAll() {
  s_lock.lock();
  Record* arrOld[SlotCount];
  for (int i = 0; i < SlotCount; ++i) {
    arrOld[i] = s_arrRecords[i];
    s_arrRecords[i] = nullptr;
  }
  s_lock.unlock();
  for (Record* pOld : arrOld)
    std::free(pOld);
}

// One log line written straight to the log file and stderr, with the console's prefix form.
struct CrashLine {
  char szText[4096];
  size_t uLength = 0;

  CrashLine& add(const char* szText_, size_t uSize) {
    // Text beyond 4095 characters is cut off, so a large JSON record appears in the log only by
    // its beginning.
    for (size_t i = 0; i < uSize && uLength + 1 < sizeof(szText); ++i)
      szText[uLength++] = szText_[i];
    szText[uLength] = '\0';
    return *this;
  }
  CrashLine& add(const char* szText_) { return add(szText_, std::strlen(szText_)); }
  CrashLine& addUnsigned(uint64_t uValue, int iMinDigits = 1) {
    char szDigits[25];
    const size_t uCount = crash::formatUnsigned(uValue, iMinDigits, szDigits);
    return add(szDigits, uCount);
  }
  // "<file name>:<line> ", as every located error line begins.
  CrashLine& location(const char* szFile, int iLine) {
    const char* szName = szFile;
    for (const char* p = szFile; *p; ++p)
      if (*p == '/' || *p == '\\') szName = p + 1;
    return add(szName).add(":").addUnsigned(static_cast<uint64_t>(iLine)).add(" ");
  }
  CrashLine& prefix(const char* szTags) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The second modulo keeps the result in 0 to 86399 when the sum is negative: 1800 s with an
    // offset of -3600 gives -1800, then 84600, printed as 23:30:00.
    const int64_t iDaySeconds =
        ((static_cast<int64_t>(now.tv_sec) + s_iUtcOffsetSeconds) % 86400 + 86400) % 86400;
    addUnsigned(static_cast<uint64_t>(iDaySeconds / 3600), 2).add(":");
    addUnsigned(static_cast<uint64_t>(iDaySeconds / 60 % 60), 2).add(":");
    addUnsigned(static_cast<uint64_t>(iDaySeconds % 60), 2).add(" (");
    addUnsigned(g_uCurrentTick - g_uTickCount + g_uSyncedTicks + 1)
        .add("/")
        .addUnsigned(g_rigworkFrameCounter)
        .add(")");
    return add(szTags);
  }
  void emit() {
    add("\n");
    if (!g_sLogFilePath.empty()) {
      // Without O_CREAT a missing log file is not created; the line then goes to stderr alone.
      const int iFd = open(g_sLogFilePath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (iFd >= 0) {
        CrashReporter::appendText(iFd, szText, uLength);
        close(iFd);
      }
    }
    CrashReporter::appendText(STDERR_FILENO, szText, uLength);
  }
};

size_t availableMemoryMiB() {
  const int iFd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (iFd < 0) return 0;
  char buffer[4096];
  const ssize_t iRead = read(iFd, buffer, sizeof(buffer) - 1);
  close(iFd);
  if (iRead <= 0) return 0;
  buffer[iRead] = '\0';
  const char* szField = std::strstr(buffer, "MemAvailable:");
  if (!szField) return 0;
  // Skips the 13 characters of the field name. The value is in KiB, so 2097152 becomes 2048 MiB;
  // an unreadable file or a missing field gives 0.
  szField += 13;
  while (*szField == ' ')
    ++szField;
  uint64_t uKiB = 0;
  while (*szField >= '0' && *szField <= '9')
    uKiB = uKiB * 10 + static_cast<uint64_t>(*szField++ - '0');
  return static_cast<size_t>((uKiB << 10) >> 20);
}

// folder + "/" + name, in a fixed buffer.
bool joinPath(char* szOut, size_t uSize, const Record* pFolder, const char* szName) {
  const size_t uName = std::strlen(szName);
  // Counts the slash and the terminator even if the folder already ends in a slash: "/a" with
  // "last_data.bin" needs 2 + 1 + 13 + 1 = 17 bytes. "/a" and "/a/" give the same path.
  if (!pFolder || pFolder->uSize + 1 + uName + 1 > uSize) return false;
  std::memcpy(szOut, pFolder->arrData, pFolder->uSize);
  size_t uLength = pFolder->uSize;
  if (uLength == 0 || szOut[uLength - 1] != '/') szOut[uLength++] = '/';
  std::memcpy(szOut + uLength, szName, uName + 1);
  return true;
}

} // namespace

namespace BugSplatUtil {

void init(const std::string& sDatabase, const std::string& sApplication) {
  if (UTILS::isDebuggerAttached()) return;
  RW_ASSERT(!s_pSender);
  RW_ASSERT(!sApplication.empty());
  RW_ASSERT(!sDatabase.empty());
  // A second call keeps the first sender and its settings.
  if (s_pSender) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // localtime_r is not async-signal-safe, so the offset is fixed here; a later change of daylight
  // saving time does not reach the crash lines.
  s_iUtcOffsetSeconds = local.tm_gmtoff;
  s_pSender =
      std::make_unique<CrashReporter>(sDatabase.c_str(), sApplication.c_str(), RIGWORK_VERSION_STRING, 0x14);
  s_pSender->setCallback(&onCrash);
  // Until the start-up layout names the crash folder, reports go where it will be.
  const std::string& sUserDir = getStartupLocations().sUserDir;
  if (!sUserDir.empty()) s_pSender->setReportRoot((sUserDir + "/Crashes").c_str());
  // Set last, so that values are accepted only once the sender has its callback and report root.
  s_bActive = true;
}

void release() {
  // Lowered first, so that later setter calls turn back before the sender and the records go away.
  s_bActive = false;
  s_pSender.reset();
  clearAll();
}

bool isActive() { return s_bActive; }

void setReportFolder(const std::string& sFolder) {
  if (s_bActive && s_pSender) s_pSender->setReportRoot(sFolder.c_str());
}

void setCrashFilesFolder(const std::string& sFolder) {
  store(CrashFilesFolder, sFolder.data(), sFolder.size());
}

void addCrashReportFile(const std::string& sPath) {
  if (!s_bActive || !s_pSender) return;
  if (!s_pSender->sendAdditionalFile(sPath.c_str())) RW_LOG_WARNING("Crash reports cannot attach ", sPath);
}

void setCrashWorkFile(const std::string& sPath) { store(CrashWorkFile, sPath.data(), sPath.size()); }
void setLatestJson(std::string_view text) { store(LatestJson, text.data(), text.size()); }
void setLatestData(const void* pData, size_t uSize) { store(LatestData, pData, uSize); }
void setLatestLuaDeserialize(std::string_view text) { store(LatestLuaDeserialize, text.data(), text.size()); }

bool onCrash(unsigned uCode, void*, void*) {
  // Held for the whole report: no writer frees a record while it is read. Bounded, because the
  // crashing thread may be the one that holds it.
  const bool bLocked = s_lock.tryLockFor(100000);

  CrashLine().prefix(" ERROR: ").location(__FILE__, __LINE__).add("Bugsplat!").emit();
  CrashLine().prefix(" [System] ").add("Available RAM: ").addUnsigned(availableMemoryMiB()).add(" Mb").emit();
  if (const Record* pLua = s_arrRecords[LatestLuaDeserialize])
    CrashLine().prefix(" [Default] ").add("Latest lua deserialize: ").add(pLua->arrData, pLua->uSize).emit();

  // Other codes get just the log lines above, with no files attached.
  if (uCode == CrashReporter::kExceptionCode) {
    CrashReporter* pSender = CrashReporter::get();
    const Record* pFolder = s_arrRecords[CrashFilesFolder];
    char szPath[CrashReporter::kMaxPath];
    bool bJsonHandled = false;
    if (const Record* pJson = s_arrRecords[LatestJson]) {
      if (pFolder) {
        // Attached only after the whole file was written, so a failed write adds nothing.
        if (joinPath(szPath, sizeof(szPath), pFolder, "last_json.json") &&
            CrashReporter::writeWholeFile(szPath, pJson->arrData, pJson->uSize) && pSender)
          pSender->sendAdditionalFile(szPath);
      } else {
        CrashLine().prefix(" [Default] ").add("Latest json: ").add(pJson->arrData, pJson->uSize).emit();
      }
      // Set whenever a JSON record exists, even if its file could not be written; it rules out the
      // work file below.
      bJsonHandled = true;
    }
    const Record* pData = s_arrRecords[LatestData];
    if (pData && pFolder) {
      if (joinPath(szPath, sizeof(szPath), pFolder, "last_data.bin") &&
          CrashReporter::writeWholeFile(szPath, pData->arrData, pData->uSize) && pSender)
        pSender->sendAdditionalFile(szPath);
    } else if (!bJsonHandled && s_arrRecords[CrashWorkFile] && pSender) {
      pSender->sendAdditionalFile(s_arrRecords[CrashWorkFile]->arrData);
    }
  }
  if (bLocked) s_lock.unlock();
  return false;
}

} // namespace BugSplatUtil

void logMessage(std::string_view prefix, std::string_view text) {
  // Joined without a separator, so the prefix must bring its own trailing space.
  std::string sLine(prefix);
  sLine.append(text);
  UTILS::logText(sLine, UTILS::LogColour::Progress, UTILS::LogFlag::Default);
}
