/*
 * Writes a crash report folder when the process gets a fatal signal, ends through std::terminate
 * or asks for a report itself. One active reporter fills the fixed storage in s_state and installs
 * the handlers; later calls change that storage under its spin lock. All three triggers meet in
 * writeReportFolder, which makes the folder, writes the backtrace, runs the callback, copies the
 * registered files and writes the description last. The two crash paths then end the process
 * through the default signal action, while a requested report returns to its caller. A report root
 * must be set first, or no folder is made.
 */
#include "platform/crash/CrashReporter.h"
#include "platform/crash/SignalSafe.h"

#include <cxxabi.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <typeinfo>

namespace {

using crash::SpinLock;

// All state lives in fixed storage so that the crash path never allocates.
struct State {
  SpinLock lock;
  char szDatabase[256] = {};
  char szApplication[256] = {};
  char szVersion[128] = {};
  // Empty until setReportRoot is called, and writeReportFolder gives up while it is empty. Neither
  // the constructor nor the destructor clears it, so a root set through one reporter still holds
  // for the next.
  char szRoot[CrashReporter::kMaxPath] = {};
  // Entries below uFileCount are in use. Each is a complete path, since sendAdditionalFile refuses
  // one that would be cut.
  char arrFiles[CrashReporter::kMaxFiles][CrashReporter::kMaxPath] = {};
  size_t uFileCount = 0;
  char szDataFile[CrashReporter::kMaxPath] = {};
  CrashReporter::Callback callback = nullptr;
};

State s_state;
// The active reporter, or null. Setters compare it with this, so a reporter that lost the race in
// the constructor changes nothing.
std::atomic<CrashReporter*> s_pReporter{nullptr};
// Set by the first crash path to arrive and cleared only when a new reporter is installed, so a
// crash during the report does not start a second one.
std::atomic<bool> s_bCrashing{false};
std::terminate_handler s_previousTerminate = nullptr;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Runs parallel to kSignals: the same index holds the action that was in place before the
// reporter, for the destructor to put back.
struct sigaction s_previousActions[sizeof(kSignals) / sizeof(kSignals[0])];

// The alternate stack lets the handler run after a stack overflow on the installing thread.
alignas(16) char s_arrAltStack[64 * 1024];

// Copies at most uSize - 1 characters and terminates the result; a longer text is cut silently.
// Null input gives an empty string, and a size of 0 writes nothing at all. Returns the length
// copied, not the length of the input.
size_t copyText(char* szOut, size_t uSize, const char* szIn) {
  if (uSize == 0) return 0;
  size_t i = 0;
  for (; szIn && szIn[i] && i + 1 < uSize; ++i)
    szOut[i] = szIn[i];
  szOut[i] = '\0';
  return i;
}

// Appends to a fixed buffer, always terminated; false when it did not fit.
struct TextBuffer {
  char* szData;
  size_t uSize;
  size_t uLength = 0;
  bool bOverflow = false;

  // The capacity must be at least 1, because the terminator is written straight away.
  TextBuffer(char* szOut, size_t uCapacity) : szData(szOut), uSize(uCapacity) { szData[0] = '\0'; }
  TextBuffer& add(const char* szText) {
    for (size_t i = 0; szText[i]; ++i) {
      // One byte stays reserved for the terminator: with uSize 4, adding "abcd" leaves "abc" and
      // sets bOverflow. The flag stays set for later calls.
      if (uLength + 1 >= uSize) {
        bOverflow = true;
        break;
      }
      szData[uLength++] = szText[i];
    }
    szData[uLength] = '\0';
    return *this;
  }
  TextBuffer& addUnsigned(uint64_t uValue, int iMinDigits = 1) {
    char szText[25];
    crash::formatUnsigned(uValue, iMinDigits, szText);
    return add(szText);
  }
  // Gives a fixed width of 16 digits with the highest four bits first: the shift runs from 60 down
  // to 0. Prefix, digits and terminator make the 19 bytes.
  TextBuffer& addHex(uint64_t uValue) {
    char szText[19] = "0x";
    for (int i = 0; i < 16; ++i)
      szText[2 + i] = "0123456789abcdef"[(uValue >> (60 - 4 * i)) & 0xF];
    szText[18] = '\0';
    return add(szText);
  }
};

const char* signalName(int iSignal) {
  switch (iSignal) {
  case SIGSEGV:
    return "SIGSEGV";
  case SIGBUS:
    return "SIGBUS";
  case SIGFPE:
    return "SIGFPE";
  case SIGILL:
    return "SIGILL";
  case SIGABRT:
    return "SIGABRT";
  default:
    return "signal";
  }
}

// "YYYYMMDD-HHMMSS" in UTC from the epoch seconds (civil-from-days, no library call).
void appendUtcStamp(TextBuffer& out, int64_t iSeconds) {
  int64_t iDays = iSeconds / 86400;
  int64_t iRest = iSeconds % 86400;
  // Moves day 0 to 1 March of year 0, so that a leap day is the last day of its counted year and
  // needs no special case. Times before the epoch are not provided for, as % would give a negative
  // rest.
  iDays += 719468;
  // An era is 400 years, or 146097 days, after which the calendar repeats. Traced for day 11016:
  // the shifted day is 730484, era 4, day of era 146096, year of era 399, day of year 365, month
  // index 11, which comes out as 20000229.
  const int64_t iEra = iDays / 146097;
  const int64_t iDayOfEra = iDays - iEra * 146097;
  const int64_t iYearOfEra = (iDayOfEra - iDayOfEra / 1460 + iDayOfEra / 36524 - iDayOfEra / 146096) / 365;
  const int64_t iDayOfYear = iDayOfEra - (365 * iYearOfEra + iYearOfEra / 4 - iYearOfEra / 100);
  // Month index 0 is March and 11 is February. The 153 days are those of five months in a row from
  // March, which lets integer division find the month without a table.
  const int64_t iMonthIndex = (5 * iDayOfYear + 2) / 153;
  const int64_t iDay = iDayOfYear - (153 * iMonthIndex + 2) / 5 + 1;
  const int64_t iMonth = iMonthIndex < 10 ? iMonthIndex + 3 : iMonthIndex - 9;
  // January and February close a counted year that began the March before, so they belong to the
  // next calendar year: 399 + 4 * 400 + 1 = 2000 in the example above.
  const int64_t iYear = iYearOfEra + iEra * 400 + (iMonth <= 2 ? 1 : 0);
  out.addUnsigned(static_cast<uint64_t>(iYear), 4).addUnsigned(static_cast<uint64_t>(iMonth), 2);
  out.addUnsigned(static_cast<uint64_t>(iDay), 2).add("-");
  out.addUnsigned(static_cast<uint64_t>(iRest / 3600), 2)
      .addUnsigned(static_cast<uint64_t>(iRest / 60 % 60), 2);
  out.addUnsigned(static_cast<uint64_t>(iRest % 60), 2);
}

// Creates every missing level by cutting the copy at each slash in turn: "/a/b" makes "/a", then
// "/a/b". Starting at index 1 skips the root slash, and running up to uLength includes the
// terminator, which stands for the last level. A level that exists already is accepted.
bool makeDirectories(const char* szPath) {
  char szPartial[CrashReporter::kMaxPath];
  const size_t uLength = copyText(szPartial, sizeof(szPartial), szPath);
  if (uLength == 0) return false;
  for (size_t i = 1; i <= uLength; ++i) {
    if (szPartial[i] != '/' && szPartial[i] != '\0') continue;
    const char cSaved = szPartial[i];
    szPartial[i] = '\0';
    if (mkdir(szPartial, 0755) != 0 && errno != EEXIST) return false;
    szPartial[i] = cSaved;
  }
  return true;
}

// Returns a pointer into szPath, not a copy. A path that ends in a slash gives an empty name.
const char* baseName(const char* szPath) {
  const char* szBase = szPath;
  for (const char* p = szPath; *p; ++p)
    if (*p == '/') szBase = p + 1;
  return szBase;
}

bool copyFile(const char* szFrom, const char* szTo) {
  const int iIn = open(szFrom, O_RDONLY | O_CLOEXEC);
  if (iIn < 0) return false;
  // O_EXCL makes the copy fail when the name is taken, and writeReportFolder relies on that to
  // notice two files of one name. Without it the second file would replace the first.
  const int iOut = open(szTo, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (iOut < 0) {
    close(iIn);
    return false;
  }
  char buffer[8192];
  bool bOk = true;
  for (;;) {
    const ssize_t iRead = read(iIn, buffer, sizeof(buffer));
    if (iRead == 0) break;
    if (iRead < 0) {
      if (errno == EINTR) continue;
      bOk = false;
      break;
    }
    ssize_t iDone = 0;
    while (iDone < iRead) {
      // A write may take fewer bytes than asked, so the rest is offered again from iDone. A
      // failure part way leaves the partial copy in place.
      const ssize_t iWritten = write(iOut, buffer + iDone, static_cast<size_t>(iRead - iDone));
      if (iWritten < 0 && errno == EINTR) continue;
      if (iWritten <= 0) {
        bOk = false;
        break;
      }
      iDone += iWritten;
    }
    if (!bOk) break;
  }
  close(iIn);
  close(iOut);
  return bOk;
}

// The whole report; safe to run in a signal handler.
bool writeReportFolder(const char* szCause, int iSignal, siginfo_t* pInfo, void* pContext, char* szFolderOut,
                       size_t uFolderSize) {
  char szRoot[CrashReporter::kMaxPath];
  // The crashed thread may itself have held the lock, so an unbounded wait could hang here. When
  // the time runs out the report goes on without the lock, and bLocked keeps it from releasing one
  // it does not own.
  const bool bLocked = s_state.lock.tryLockFor(100000);
  copyText(szRoot, sizeof(szRoot), s_state.szRoot);
  if (bLocked) s_state.lock.unlock();
  if (szRoot[0] == '\0' || !makeDirectories(szRoot)) return false;

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char szFolder[CrashReporter::kMaxPath];
  TextBuffer folder(szFolder, sizeof(szFolder));
  folder.add(szRoot).add("/").add(s_state.szApplication[0] ? s_state.szApplication : "crash").add("-");
  appendUtcStamp(folder, now.tv_sec);
  folder.add("-").addUnsigned(static_cast<uint64_t>(getpid()));
  // A second report in the same second of the same process gets a number.
  const size_t uBaseLength = folder.uLength;
  // The plain name is tried first, then the suffixes "-1" to "-101"; any error other than an
  // existing name ends the report. Resetting uLength to the base length replaces the old suffix
  // instead of adding to it. A name that was cut cannot be made unique, hence the overflow test.
  for (unsigned uAttempt = 0; mkdir(szFolder, 0755) != 0; ++uAttempt) {
    if (errno != EEXIST || uAttempt > 100 || folder.bOverflow) return false;
    folder.uLength = uBaseLength;
    folder.szData[uBaseLength] = '\0';
    folder.add("-").addUnsigned(uAttempt + 1);
  }
  // Filled only once the folder exists; on the earlier failures the caller's buffer is left as it
  // was.
  if (szFolderOut) copyText(szFolderOut, uFolderSize, szFolder);

  char szFile[CrashReporter::kMaxPath];
  {
    TextBuffer path(szFile, sizeof(szFile));
    path.add(szFolder).add("/backtrace.txt");
    const int iFd = open(szFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (iFd >= 0) {
      CrashReporter::appendText(iFd, "Cause: ");
      CrashReporter::appendText(iFd, szCause);
      CrashReporter::appendText(iFd, "\n");
      // A requested report and one from std::terminate pass no signal information, so they get the
      // cause and the stack only.
      if (pInfo) {
        char szLine[128];
        TextBuffer line(szLine, sizeof(szLine));
        line.add("Signal: ")
            .addUnsigned(static_cast<uint64_t>(iSignal))
            .add(" (")
            .add(signalName(iSignal))
            .add(")\n");
        line.add("Fault address: ").addHex(reinterpret_cast<uintptr_t>(pInfo->si_addr)).add("\n");
        CrashReporter::appendText(iFd, szLine);
      }
      CrashReporter::appendText(iFd, "\n");
      void* arrFrames[128];
      const int iFrames = backtrace(arrFrames, 128);
      backtrace_symbols_fd(arrFrames, iFrames, iFd);
      close(iFd);
    }
  }

  // Runs after the backtrace is on disk, so a callback that crashes does not cost the stack. It
  // also runs before the lock is taken and the file count is read: files it adds through
  // sendAdditionalFile are still copied, and that call does not wait for a lock held here.
  if (s_state.callback) s_state.callback(CrashReporter::kExceptionCode, pInfo, pContext);

  const bool bFilesLocked = s_state.lock.tryLockFor(100000);
  const size_t uFiles = s_state.uFileCount;
  for (size_t i = 0; i < uFiles; ++i) {
    const char* szSource = s_state.arrFiles[i];
    TextBuffer path(szFile, sizeof(szFile));
    path.add(szFolder).add("/").add(baseName(szSource));
    if (!copyFile(szSource, szFile)) {
      // Two files of one name: number the second.
      TextBuffer numbered(szFile, sizeof(szFile));
      // The index in the list makes the name unique: "/a/log.txt" at 0 and "/b/log.txt" at 1
      // become "log.txt" and "1-log.txt". Any other copy failure comes here too and is simply
      // tried once more; the report goes on whatever the result.
      numbered.add(szFolder).add("/").addUnsigned(i).add("-").add(baseName(szSource));
      copyFile(szSource, szFile);
    }
  }
  if (s_state.szDataFile[0] != '\0') {
    TextBuffer path(szFile, sizeof(szFile));
    path.add(szFolder).add("/").add(baseName(s_state.szDataFile));
    copyFile(s_state.szDataFile, szFile);
  }

  {
    TextBuffer path(szFile, sizeof(szFile));
    path.add(szFolder).add("/description.txt");
    const int iFd = open(szFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (iFd >= 0) {
      char szLine[1024];
      struct Field {
        const char* szName;
        const char* szValue;
      };
      const Field fields[] = {{"Application: ", s_state.szApplication},
                              {"Database: ", s_state.szDatabase},
                              {"Version: ", s_state.szVersion},
                              {"Cause: ", szCause}};
      for (const Field& field : fields) {
        CrashReporter::appendText(iFd, field.szName);
        CrashReporter::appendText(iFd, field.szValue);
        CrashReporter::appendText(iFd, "\n");
      }
      TextBuffer line(szLine, sizeof(szLine));
      line.add("Process: ").addUnsigned(static_cast<uint64_t>(getpid())).add("\nTime (UTC): ");
      appendUtcStamp(line, now.tv_sec);
      line.add("\nAttached files:\n");
      CrashReporter::appendText(iFd, szLine);
      for (size_t i = 0; i < uFiles; ++i) {
        CrashReporter::appendText(iFd, "  ");
        CrashReporter::appendText(iFd, s_state.arrFiles[i]);
        CrashReporter::appendText(iFd, "\n");
      }
      if (s_state.szDataFile[0] != '\0') {
        CrashReporter::appendText(iFd, "Data file: ");
        CrashReporter::appendText(iFd, s_state.szDataFile);
        CrashReporter::appendText(iFd, "\n");
      }
      close(iFd);
    }
  }
  if (bFilesLocked) s_state.lock.unlock();
  // True says that the folder was made, not that every file in it was written in full.
  return true;
}

void restoreSignalHandlers() {
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i)
    sigaction(kSignals[i], &s_previousActions[i], nullptr);
}

void onSignal(int iSignal, siginfo_t* pInfo, void* pContext) {
  if (s_bCrashing.exchange(true)) {
    // Another thread is writing the report (or this one crashed inside it): wait for it to end
    // the process; a crash inside the report itself falls through to the default action.
    const timespec pause{0, 10 * 1000 * 1000};
    // 500 pauses of 10 ms give the other report about 5 seconds before this thread ends the
    // process.
    for (int i = 0; i < 500; ++i)
      nanosleep(&pause, nullptr);
  } else {
    char szCause[64];
    TextBuffer cause(szCause, sizeof(szCause));
    cause.add("fatal signal ").add(signalName(iSignal));
    char szFolder[CrashReporter::kMaxPath] = {};
    writeReportFolder(szCause, iSignal, pInfo, pContext, szFolder, sizeof(szFolder));
    // The standard error stream gets the cause and the stack too: a report folder inside a
    // temporary directory (a test's) is gone with it, the output of the run is not.
    CrashReporter::appendText(STDERR_FILENO, "Crash: ");
    CrashReporter::appendText(STDERR_FILENO, szCause);
    CrashReporter::appendText(STDERR_FILENO, ", report in ");
    CrashReporter::appendText(STDERR_FILENO, szFolder[0] != '\0' ? szFolder : "(none)");
    CrashReporter::appendText(STDERR_FILENO, "\n");
    void* arrFrames[128];
    const int iFrames = backtrace(arrFrames, 128);
    backtrace_symbols_fd(arrFrames, iFrames, STDERR_FILENO);
  }
  // The signal is blocked while its own handler runs, so the raised one stays pending and is
  // delivered on return, now with the default action. The process thus ends with the original
  // signal as its status.
  signal(iSignal, SIG_DFL);
  raise(iSignal);
}

[[noreturn]] void onTerminate() {
  if (!s_bCrashing.exchange(true)) {
    // Not a signal context, but the process is broken all the same: stay with fixed buffers.
    char szCause[1024];
    TextBuffer cause(szCause, sizeof(szCause));
    cause.add("std::terminate");
    // A null type means that no exception is being handled; a bare throw would then call
    // std::terminate again. The name is the mangled one, as the ABI gives it.
    if (std::type_info* pType = abi::__cxa_current_exception_type()) {
      cause.add(", uncaught exception of type ").add(pType->name());
      try {
        // Rethrowing is the way to reach what() of the current exception. Exceptions of other
        // types land in the empty handler and are reported by type alone.
        throw;
      } catch (const std::exception& exception) {
        cause.add(": ").add(exception.what());
      } catch (...) {
      }
    }
    writeReportFolder(szCause, SIGABRT, nullptr, nullptr, nullptr, 0);
  }
  // With onSignal still installed, abort would enter it, find s_bCrashing set and sleep through
  // the full wait before the process ended.
  signal(SIGABRT, SIG_DFL);
  std::abort();
}

} // namespace

CrashReporter::CrashReporter(const char* szDatabase, const char* szApplication, const char* szVersion,
                             uint32_t) {
  CrashReporter* pExpected = nullptr;
  if (!s_pReporter.compare_exchange_strong(pExpected, this)) return; // one at a time; this one stays inert
  s_state.lock.lock();
  copyText(s_state.szDatabase, sizeof(s_state.szDatabase), szDatabase);
  copyText(s_state.szApplication, sizeof(s_state.szApplication), szApplication);
  copyText(s_state.szVersion, sizeof(s_state.szVersion), szVersion);
  s_state.uFileCount = 0;
  s_state.szDataFile[0] = '\0';
  s_state.callback = nullptr;
  s_state.lock.unlock();
  s_bCrashing = false;

  // backtrace loads its unwinder on first use, which allocates: do that now, not in a crash.
  void* arrFrames[4];
  backtrace(arrFrames, 4);

  // An alternate stack belongs to the thread that sets it; on other threads the handler runs on
  // their ordinary stack. The path buffers and the 8192 bytes of copyFile must all fit into it.
  stack_t altStack{};
  altStack.ss_sp = s_arrAltStack;
  altStack.ss_size = sizeof(s_arrAltStack);
  sigaltstack(&altStack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = &onSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i)
    sigaction(kSignals[i], &action, &s_previousActions[i]);
  s_previousTerminate = std::set_terminate(&onTerminate);
}

// An inert reporter leaves everything alone. The active one clears s_pReporter last, so that no
// new reporter can save and replace the handlers while the old ones are being put back.
CrashReporter::~CrashReporter() {
  if (s_pReporter.load() != this) return;
  restoreSignalHandlers();
  std::set_terminate(s_previousTerminate);
  stack_t disable{};
  disable.ss_flags = SS_DISABLE;
  sigaltstack(&disable, nullptr);
  s_state.lock.lock();
  s_state.callback = nullptr;
  s_state.uFileCount = 0;
  s_state.szDataFile[0] = '\0';
  s_state.lock.unlock();
  s_pReporter = nullptr;
}

CrashReporter* CrashReporter::get() { return s_pReporter.load(); }

void CrashReporter::setCallback(Callback callback) {
  if (s_pReporter.load() != this) return;
  s_state.lock.lock();
  s_state.callback = callback;
  s_state.lock.unlock();
}

void CrashReporter::setReportRoot(const char* szFolder) {
  if (s_pReporter.load() != this) return;
  s_state.lock.lock();
  copyText(s_state.szRoot, sizeof(s_state.szRoot), szFolder);
  s_state.lock.unlock();
}

// A path that is too long is refused rather than cut, since a cut path would name another file. A
// path already listed counts as success and takes no second entry; a full list gives false.
bool CrashReporter::sendAdditionalFile(const char* szPath) {
  if (s_pReporter.load() != this || !szPath || !*szPath || std::strlen(szPath) >= kMaxPath) return false;
  // The crashing thread calls this from within the report, where the lock may be held.
  const bool bLocked = s_bCrashing ? s_state.lock.tryLockFor(1000) : (s_state.lock.lock(), true);
  bool bAdded = false;
  bool bPresent = false;
  for (size_t i = 0; i < s_state.uFileCount; ++i)
    bPresent = bPresent || std::strcmp(s_state.arrFiles[i], szPath) == 0;
  if (bPresent) {
    bAdded = true;
  } else if (s_state.uFileCount < kMaxFiles) {
    copyText(s_state.arrFiles[s_state.uFileCount], kMaxPath, szPath);
    ++s_state.uFileCount;
    bAdded = true;
  }
  if (bLocked) s_state.lock.unlock();
  return bAdded;
}

size_t CrashReporter::getAdditionalFileCount() const {
  s_state.lock.lock();
  const size_t uCount = s_state.uFileCount;
  s_state.lock.unlock();
  return uCount;
}

// When the index is out of range, szOut is left untouched. A buffer that is too small gets a cut
// path, and the result is still true.
bool CrashReporter::getAdditionalFile(size_t uIndex, char* szOut, size_t uSize) const {
  s_state.lock.lock();
  const bool bFound = uIndex < s_state.uFileCount;
  if (bFound) copyText(szOut, uSize, s_state.arrFiles[uIndex]);
  s_state.lock.unlock();
  return bFound;
}

// Null clears the data file and returns true. A path that is too long returns false and clears it
// as well, so the earlier setting does not survive the failed call.
bool CrashReporter::setDataFile(const char* szPath) {
  if (s_pReporter.load() != this) return false;
  const bool bFits = !szPath || std::strlen(szPath) < kMaxPath;
  s_state.lock.lock();
  copyText(s_state.szDataFile, kMaxPath, bFits && szPath ? szPath : "");
  s_state.lock.unlock();
  return bFits;
}

void CrashReporter::getDataFile(char* szOut, size_t uSize) const {
  s_state.lock.lock();
  copyText(szOut, uSize, s_state.szDataFile);
  s_state.lock.unlock();
}

// Leaves s_bCrashing alone, so the process carries on, further reports can follow and a later
// crash still gets its own. The callback runs here too, with null signal information.
bool CrashReporter::writeReport(const char* szCause, char* szFolderOut, size_t uSize) {
  if (s_pReporter.load() != this) return false;
  return writeReportFolder(szCause, 0, nullptr, nullptr, szFolderOut, uSize);
}

// Replaces an existing file. True means that all bytes were accepted by write; the result of fsync
// is not looked at. A size of 0 leaves an empty file and returns true.
bool CrashReporter::writeWholeFile(const char* szPath, const void* pData, size_t uSize) {
  const int iFd = open(szPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (iFd < 0) return false;
  const char* p = static_cast<const char*>(pData);
  size_t uDone = 0;
  while (uDone < uSize) {
    const ssize_t iWritten = write(iFd, p + uDone, uSize - uDone);
    if (iWritten < 0 && errno == EINTR) continue;
    if (iWritten <= 0) break;
    uDone += static_cast<size_t>(iWritten);
  }
  fsync(iFd);
  close(iFd);
  return uDone == uSize;
}

void CrashReporter::appendText(int iFd, const char* szText) { appendText(iFd, szText, std::strlen(szText)); }

// Gives up silently on an error: the report's writers have nowhere to pass a failure on to, and
// the lines after it are still tried.
void CrashReporter::appendText(int iFd, const char* szText, size_t uLength) {
  size_t uDone = 0;
  while (uDone < uLength) {
    const ssize_t iWritten = write(iFd, szText + uDone, uLength - uDone);
    if (iWritten < 0 && errno == EINTR) continue;
    if (iWritten <= 0) return;
    uDone += static_cast<size_t>(iWritten);
  }
}

void CrashReporter::appendUnsigned(int iFd, uint64_t uValue) {
  // The largest 64-bit value has 20 digits, so it fits with its terminator.
  char szText[24];
  TextBuffer text(szText, sizeof(szText));
  text.addUnsigned(uValue);
  appendText(iFd, szText, text.uLength);
}
