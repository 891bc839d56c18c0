/*
 * Compares the given path with the user directory's "Temp" folder purely as text, and deletes the
 * folder only if both agree.
 */
#include "Boltvale/shell/TemporaryDirectory.h"

#include "core/Log.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool isRemovableTemporaryDirectory(const std::string& sTempPath, const std::string& sUserDir) {
  if (sTempPath.empty() || sUserDir.empty()) return false;
  // Normalising resolves dots without touching the disk: "/u/x/../Temp" becomes "/u/Temp" and is
  // accepted for the user directory "/u".
  const fs::path tempPath = fs::path(sTempPath).lexically_normal();
  const fs::path userDir = fs::path(sUserDir).lexically_normal();
  if (!tempPath.is_absolute() || !userDir.is_absolute()) return false;
  fs::path expected = userDir / "Temp";
  expected = expected.lexically_normal();
  fs::path actual = tempPath;
  // A trailing separator leaves an empty file name, so "/u/Temp/" is cut to "/u/Temp" before the
  // comparison.
  if (!actual.has_filename()) actual = actual.parent_path();
  return actual == expected;
}

bool removeTemporaryDirectory(const std::string& sTempPath, const std::string& sUserDir) {
  if (!isRemovableTemporaryDirectory(sTempPath, sUserDir)) {
    if (!sTempPath.empty()) RW_LOG_WARNING("Refusing to delete '", sTempPath, "': not the temporary folder");
    return false;
  }
  const fs::path path(sTempPath);
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // present. A folder that does not exist counts as removed.
  if (!fs::exists(fs::symlink_status(path, error))) return true;
  for (int iAttempt = 0; iAttempt < 10; ++iAttempt) {
    // remove_all does not follow symbolic links inside the folder.
    fs::remove_all(path, error);
    if (!error) return true;
    if (error != std::errc::directory_not_empty && error != std::errc::permission_denied) break;
  }
  RW_LOG_ERROR("Failed to delete the temporary folder '", sTempPath, "': ", error.message());
  return false;
}
