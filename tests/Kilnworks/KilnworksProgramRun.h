#pragma once
// Runs the Kilnworks program from its command line, as a user does, in a folder of its own, and
// reads back the pictures it writes.
#include "support/TempDir.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

struct ProgramRun {
  int iExitCode = -1;
  std::string sOutput;
};

class KilnworksProgram : public testing::Test {
protected:
  // sWorkingDirectory: where the program starts (empty: here).
  ProgramRun run(const std::string& sArguments, const std::filesystem::path& workingDirectory = {}) {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    const std::string sInstall =
        m_install.empty() ? std::filesystem::path(szData).parent_path().string() : m_install.string();
    const std::string sChange =
        workingDirectory.empty() ? std::string() : "cd '" + workingDirectory.string() + "' && ";
    const std::string sUser = m_user.empty() ? (m_dir / "user").string() : m_user.string();
    const std::string sCommand = sChange + "RIGWORK_INSTALL_DIR='" + sInstall + "' RIGWORK_USER_DIR='" +
                                 sUser + "' RIGWORK_LOG_DIR='" + logDir().string() + "' RIGWORK_GAME_DIR='" +
                                 m_dir.str() + "' " + m_sLauncher + "'" RIGWORK_KILNWORKS "' " + sArguments +
                                 " 2>&1";
    ProgramRun result;
    FILE* pPipe = popen(sCommand.c_str(), "r");
    if (pPipe == nullptr) return result;
    std::array<char, 4096> arrBuffer{};
    size_t uRead = 0;
    while ((uRead = std::fread(arrBuffer.data(), 1, arrBuffer.size(), pPipe)) > 0)
      result.sOutput.append(arrBuffer.data(), uRead);
    const int iStatus = pclose(pPipe);
    result.iExitCode = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    return result;
  }
  std::filesystem::path logDir() const { return m_dir / "logs"; }
  bool hasLogs() const { return std::filesystem::exists(logDir()) && !std::filesystem::is_empty(logDir()); }

  // The shipped data copied below the test's folder, as the install tree of the runs that write
  // into the data roots (the source tree is never written).
  void useDataCopy() {
    m_install = m_dir / "install";
    std::filesystem::create_directories(m_install);
    std::filesystem::copy(std::getenv("RIGWORK_TEST_DATA"), m_install / "data",
                          std::filesystem::copy_options::recursive);
  }
  std::filesystem::path dataRoot(const char* szRoot) const { return m_install / "data" / szRoot; }

  TempDir m_dir;
  std::filesystem::path m_install;
  // The user folder of the runs (empty: "user" in the test's folder), and a command that starts
  // the program (such as "taskset -c 0 ", with its blank).
  std::filesystem::path m_user;
  std::string m_sLauncher;
};

// A copy of a picture the program wrote, for people to look at, when RIGWORK_TEST_SHOTS names a
// folder.
inline void keepShot(const std::filesystem::path& picture, const std::string& sName) {
  const char* szShots = std::getenv("RIGWORK_TEST_SHOTS");
  if (szShots == nullptr) return;
  std::error_code error;
  std::filesystem::create_directories(szShots, error);
  std::filesystem::copy_file(picture, std::filesystem::path(szShots) / ("kilnworks-" + sName + ".png"),
                             std::filesystem::copy_options::overwrite_existing, error);
}

inline std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A PNG read back as rows of RGBA, the top row first.
struct ReadPicture {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<std::array<uint8_t, 4>> vecPixels;
  const std::array<uint8_t, 4>& at(uint32_t uX, uint32_t uY) const { return vecPixels[uY * uWidth + uX]; }
};

inline ReadPicture readPicture(const std::filesystem::path& path) {
  ReadPicture picture;
  FIBITMAP* pLoaded = FreeImage_Load(FIF_PNG, path.string().c_str(), 0);
  if (pLoaded == nullptr) return picture;
  FIBITMAP* pBitmap = FreeImage_ConvertTo32Bits(pLoaded);
  FreeImage_Unload(pLoaded);
  picture.uWidth = FreeImage_GetWidth(pBitmap);
  picture.uHeight = FreeImage_GetHeight(pBitmap);
  for (uint32_t y = 0; y < picture.uHeight; ++y) {
    const uint8_t* pLine = FreeImage_GetScanLine(pBitmap, int(picture.uHeight - 1 - y));
    for (uint32_t x = 0; x < picture.uWidth; ++x)
      picture.vecPixels.push_back({pLine[x * 4 + FI_RGBA_RED], pLine[x * 4 + FI_RGBA_GREEN],
                                   pLine[x * 4 + FI_RGBA_BLUE], pLine[x * 4 + FI_RGBA_ALPHA]});
  }
  FreeImage_Unload(pBitmap);
  return picture;
}
