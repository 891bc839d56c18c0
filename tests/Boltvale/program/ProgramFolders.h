#pragma once
// Where a whole-program test's run reads and writes: the repository's data as the install folder
// (the folder above RIGWORK_TEST_DATA, which CTest sets) and a user and a log folder below the
// test's own temporary folder, so that no run sees another's settings, saves or logs.
#include <cstdlib>
#include <filesystem>
#include <string>

// Sets the program's folder variables; answers the install folder, empty (and nothing set) without
// RIGWORK_TEST_DATA.
inline std::string useTestFolders(const std::filesystem::path& temporary) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  if (szData == nullptr) return std::string();
  const std::string sInstall = std::filesystem::path(szData).parent_path().string();
  setenv("RIGWORK_USER_DIR", (temporary / "user").c_str(), 1);
  setenv("RIGWORK_LOG_DIR", (temporary / "logs").c_str(), 1);
  setenv("RIGWORK_INSTALL_DIR", sInstall.c_str(), 1);
  return sInstall;
}
