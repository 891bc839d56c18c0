/*
 * Decides whether this program and the game carry the same four-part version. compareWithGame
 * takes the built-in version, locates the game's stamp, reads it and compares the two part by
 * part. The built-in text and the stamp both go through parseVersion, so one format rule covers
 * both.
 */
#include "bootstrap/ExeFileVersion.h"

#include "core/Log.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef RIGWORK_FILE_VERSION
#error "RIGWORK_FILE_VERSION is set by the build"
#endif

namespace ExeFileVersion {

namespace {

std::string describe(const char* szWhose, const FileVersion& version) {
  return UTILS::concat(szWhose, " Version Major: ", version[0], " Minor: ", version[1],
                       " Revision: ", version[2], " Build: ", version[3]);
}

std::filesystem::path ownFolder() {
  // Linux keeps a link to the running program here. If it cannot be read, the empty folder makes
  // the later lookups relative to the current directory.
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : exe.parent_path();
}

} // namespace

FileVersion ownVersion() {
  FileVersion version{};
  parseVersion(RIGWORK_FILE_VERSION, version);
  return version;
}

bool parseVersion(const std::string& sText, FileVersion& version) {
  // Parsed into a local, so the caller's version is unchanged whenever the result is false.
  FileVersion parsed{};
  size_t uPos = 0;
  for (size_t uPart = 0; uPart < parsed.size(); ++uPart) {
    if (uPart > 0) {
      if (uPos >= sText.size() || sText[uPos] != '.') return false;
      ++uPos;
    }
    uint32_t uValue = 0;
    const size_t uStart = uPos;
    // Six digits at most keep uValue within 999999, so it cannot overflow before the range test;
    // 70000 is read whole and then refused as above 65535.
    while (uPos < sText.size() && std::isdigit(static_cast<unsigned char>(sText[uPos])) &&
           uPos - uStart < 6) {
      uValue = uValue * 10 + uint32_t(sText[uPos] - '0');
      ++uPos;
    }
    if (uPos == uStart || uValue > 0xFFFF) return false;
    parsed[uPart] = uint16_t(uValue);
  }
  for (; uPos < sText.size(); ++uPos)
    if (!std::isspace(static_cast<unsigned char>(sText[uPos]))) return false;
  version = parsed;
  return true;
}

bool readGameVersion(const std::string& sPath, FileVersion& version) {
  std::ifstream file(sPath, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  // A stamp is one short line; anything long is not one.
  const std::string sText = text.str();
  return sText.size() <= 64 && parseVersion(sText, version);
}

int32_t compare(const FileVersion& tool, const FileVersion& game) {
  for (size_t i = 0; i < tool.size(); ++i) {
    if (tool[i] != game[i]) return tool[i] > game[i] ? ToolNewer : ToolOlder;
  }
  return Equal;
}

std::string findGameStamp() {
  // A set, non-empty variable wins outright, even if no stamp lies in that folder.
  if (const char* szDir = std::getenv("RIGWORK_GAME_DIR"); szDir != nullptr && *szDir != '\0')
    return (std::filesystem::path(szDir) / "Boltvale.version").string();
  const std::filesystem::path folder = ownFolder();
  std::error_code error;
  const std::filesystem::path beside = folder / "Boltvale.version";
  if (std::filesystem::exists(beside, error)) return beside.string();
  // Returned without an existence test; a missing file shows up later as Unreadable.
  return (folder.parent_path() / "Boltvale" / "Boltvale.version").string();
}

int32_t compareWithGame(const FileVersion& tool, const std::string& sGameStamp) {
  // Logged before the stamp is read, so the tool's own version is in the log even when the result
  // is Unreadable.
  UTILS::logText(describe("Application", tool), UTILS::LogColour::Progress, UTILS::LogFlag::Default);
  FileVersion game{};
  if (!readGameVersion(sGameStamp, game)) return Unreadable;
  UTILS::logText(describe("Boltvale", game), UTILS::LogColour::Progress, UTILS::LogFlag::Default);
  return compare(tool, game);
}

int32_t compareWithGame() { return compareWithGame(ownVersion(), findGameStamp()); }

} // namespace ExeFileVersion
