#include "PlotsmithCommon/TileBatch.h"

#include "PlotsmithCommon/Plotsmith.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace plotsmith {

namespace {

// One tile of the list: opened, saved where it was read from, under its own name.
bool processTile(Plotsmith& core, const std::string& sLine) {
  const std::string sPath = DirectoryManager::replacePathWithKey(sLine, true);
  if (!DirectoryManager::validatePath(sPath, "")) {
    RW_LOG_ERROR("Failed to load.. '", sPath.empty() ? sLine : sPath, "' not a valid path");
    return false;
  }
  RW_LOG(UTILS::LogFlag::Default, "Loading.. ", sPath);
  const size_t uSlash = sPath.rfind('/');
  // A refused file leaves the editor's open tile as it was: nothing of it may be saved over it.
  if (uSlash == std::string::npos || !core.openTile(sPath)) {
    RW_LOG_ERROR("Failed to load.. '", sPath, "'");
    return false;
  }
  RW_LOG(UTILS::LogFlag::Default, "Saving.. ", sPath);
  if (!core.saveOpenTile(sPath.substr(uSlash + 1), sPath.substr(0, uSlash))) {
    RW_LOG_ERROR("Failed to save.. '", sPath, "'");
    return false;
  }
  RW_LOG(UTILS::LogFlag::Default, "Done.. ", sPath);
  return true;
}

// The lines of a list file, or the ".tile" files of a folder by name; false when neither reads.
bool readTileList(const std::string& sListPath, std::vector<std::string>& vecLines) {
  const std::string sResolved = DirectoryManager::resolvePath(sListPath);
  std::error_code error;
  if (std::filesystem::is_directory(sResolved, error)) {
    for (const auto& entry : std::filesystem::directory_iterator(sResolved, error))
      if (entry.is_regular_file(error) && entry.path().extension() == ".tile")
        vecLines.push_back(entry.path().string());
    std::sort(vecLines.begin(), vecLines.end());
    return !error;
  }
  std::ifstream list(sResolved);
  if (!list) return false;
  std::string sLine;
  // A line break at the end of the last line ends the list.
  while (std::getline(list, sLine)) {
    if (!sLine.empty() && sLine.back() == '\r') sLine.pop_back();
    vecLines.push_back(sLine);
  }
  return true;
}

} // namespace

TileBatchResult processTileList(Plotsmith& core, const std::string& sListPath) {
  TileBatchResult result;
  std::vector<std::string> vecLines;
  if (!readTileList(sListPath, vecLines)) {
    RW_LOG_ERROR("Could not open the tile list '", sListPath, "'");
    return result;
  }
  result.bListOpened = true;
  // Every line is tried.
  for (const std::string& sLine : vecLines) {
    if (sLine.size() > kTileListLineLimit) {
      RW_LOG_ERROR("Failed to load.. '", sLine.substr(0, 64), "...' longer than ", kTileListLineLimit,
                   " characters");
      ++result.iFailed;
      continue;
    }
    if (processTile(core, sLine))
      ++result.iDone;
    else
      ++result.iFailed;
  }
  return result;
}

} // namespace plotsmith
