#pragma once
// The crash-report hook: creates the process's crash reporter (platform/crash) and records the
// latest data that a report should carry: the latest JSON text, the latest raw data block, the
// latest Lua deserialisation text and the file open for playing or editing. Every setter is a
// no-op while no reporter exists, takes a lock and may be called from any thread; the crash path
// reads the values without allocating.
#include <cstddef>
#include <string>
#include <string_view>

namespace BugSplatUtil {

// At the very start of the entry (main thread). With a debugger attached nothing is created.
void init(const std::string& sDatabase, const std::string& sApplication);
// At the very end of the entry (main thread).
void release();
bool isActive();

// Where report folders go (the user directory's crash folder, set by setupDirectories).
void setReportFolder(const std::string& sFolder);
// Where last_json.json and last_data.bin are written at a crash (the temporary folder).
void setCrashFilesFolder(const std::string& sFolder);
void addCrashReportFile(const std::string& sPath);
// The open save database, tile or world file; empty clears it.
void setCrashWorkFile(const std::string& sPath);
void setLatestJson(std::string_view text);
// Null or size 0 clears it.
void setLatestData(const void* pData, size_t uSize);
void setLatestLuaDeserialize(std::string_view text);

// The reporter's callback: the diagnostic lines to the log file and stderr, then (for the
// exception code 80) the latest JSON and data as files of the report. Async-signal-safe.
bool onCrash(unsigned uCode, void* pSignalInfo, void* pContext);

} // namespace BugSplatUtil

// prefix + text as a progress line (colour 7, " [Default] ").
void logMessage(std::string_view prefix, std::string_view text);
