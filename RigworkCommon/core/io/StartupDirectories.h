#pragma once
// Start-up of the directory layout: where the install tree, the user directory and the log folder
// are, the log file names, the operating-system line, the fixed data keys, every folder the
// program writes to, and the published path globals (core/PathGlobals.h). Main thread, once, in
// this order: setStartupLocations, makeLogFilePaths, (console) logOperatingSystemVersion,
// setupDirectories (with a DirectoryManager alive).
#include <cstdint>
#include <string>
#include <vector>

// Result codes of the start-up steps; the program entry turns a non-zero one into its message.
namespace StartupResult {
enum : int { Success = 0, FileSystemError = 1, PermissionDenied = 3, AppDataMissing = 4 };
}

struct StartupLocations {
  // Holds data/ with the data roots (Data, Survival, ChallengeData, ...). Default "..": the game
  // runs with its working directory one level below the install tree.
  std::string sInstallDir = "..";
  // The user directory: settings, saves, cache, temporary files, crash reports. Default
  // $XDG_DATA_HOME/Boltvale, else $HOME/.local/share/Boltvale; empty when neither is known.
  std::string sUserDir;
  // Log files; empty means <install>/Logs.
  std::string sLogDir;
  // The logged-on platform user (its folder is "User_<id>"); 0 without one ("DefaultUser").
  uint64_t uPlatformUserId = 0;

  // Defaults, then RIGWORK_INSTALL_DIR, RIGWORK_USER_DIR and RIGWORK_LOG_DIR.
  static StartupLocations fromEnvironment();
  // Applies "-install_dir <path>", "-user_dir <path>" and "-log_dir <path>"; other arguments are
  // left for their own parsers.
  void applyCommandLine(const std::vector<std::string>& vecArgs);

  std::string getLogDir() const { return sLogDir.empty() ? sInstallDir + "/Logs" : sLogDir; }
};

// Until set, the locations come from the environment.
void setStartupLocations(const StartupLocations& locations);
const StartupLocations& getStartupLocations();

// Creates the log folder and names g_sLogFilePath and g_sGuiLogFilePath with the local time.
int makeLogFilePaths(const std::string& sBaseName);
// "Operating system: " and the system's name and kernel release.
void logOperatingSystemVersion();
int setupDirectories();
