#pragma once
// Local crash reports. While a CrashReporter exists, a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) or std::terminate writes one report folder below the report root:
//   backtrace.txt    the cause and the crashing thread's stack
//   description.txt  application, database, version, cause, process, time and the attached files
//   <files>          copies of every file handed to sendAdditionalFile and of the data file
// then the process dies of the original signal (SIGABRT for std::terminate).
//
// Everything the report needs is prepared before the crash; the code that runs in the crash uses
// only async-signal-safe calls (open, write, read, mkdir, backtrace_symbols_fd, ...). One
// reporter at a time; create and destroy it on the main thread.
#include <cstddef>
#include <cstdint>

class CrashReporter {
public:
  // Called on the crashing thread after the backtrace is written and before the files are copied;
  // it may attach more files. It must be async-signal-safe. The code is kExceptionCode.
  using Callback = bool (*)(unsigned uCode, void* pSignalInfo, void* pContext);
  static constexpr unsigned kExceptionCode = 80;
  static constexpr size_t kMaxFiles = 32;
  static constexpr size_t kMaxPath = 4096;

  CrashReporter(const char* szDatabase, const char* szApplication, const char* szVersion, uint32_t uFlags);
  ~CrashReporter();
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  void setCallback(Callback callback);
  // The folder below which report folders are made (created when missing). Any thread.
  void setReportRoot(const char* szFolder);
  // Adds a file to every report; async-signal-safe, any thread. False when the path is too long
  // or the list is full. Adding a path twice keeps one entry.
  bool sendAdditionalFile(const char* szPath);
  size_t getAdditionalFileCount() const;
  // Copies entry i into the buffer; false when there is no such entry.
  bool getAdditionalFile(size_t uIndex, char* szOut, size_t uSize) const;
  // The one data file of what the program works on now (a null or empty path clears it): copied
  // into every report while it is set, and named in its description. Any thread. False when the
  // path is too long (the data file is then cleared).
  bool setDataFile(const char* szPath);
  // Copies the data file's path into the buffer (empty when none is set).
  void getDataFile(char* szOut, size_t uSize) const;

  // Writes a report now, as a crash would, without ending the process; the folder is returned in
  // szFolderOut. For tests and for a deliberate report.
  bool writeReport(const char* szCause, char* szFolderOut, size_t uSize);

  // The reporter of the process, or null.
  static CrashReporter* get();

  // Async-signal-safe helpers for callbacks: write a whole file (replacing it) and append text.
  static bool writeWholeFile(const char* szPath, const void* pData, size_t uSize);
  static void appendText(int iFd, const char* szText);
  static void appendText(int iFd, const char* szText, size_t uLength);
  static void appendUnsigned(int iFd, uint64_t uValue);
};
