/*
 * Turns the names the toolkit asks for into files on disk and opens them as streams. Reading, the
 * existence test and the path query share one search, so they agree on what a name means: the
 * lookup function goes first, then the folders in the order they were added. Listing is separate
 * and sees the folders alone. The path and list results are references to members that the next
 * call of the same kind overwrites.
 */
#include "gui/GuiDataManager.h"

#include <MyGUI_DataFileStream.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// "*" matches any run of characters, everything else itself.
bool matches(const std::string& sPattern, const std::string& sName) {
  // On a mismatch the search returns to the last star and lets it swallow one more character.
  // "*ab" against "aab": the star first takes nothing, fails at the second character, then takes
  // one "a" and matches.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  while (n < sName.size()) {
    if (p < sPattern.size() && sPattern[p] == sName[n]) {
      ++p;
      ++n;
    } else if (p < sPattern.size() && sPattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  // Stars left at the end match an empty run.
  while (p < sPattern.size() && sPattern[p] == '*')
    ++p;
  return p == sPattern.size();
}

} // namespace

GuiDataManager::GuiDataManager(std::vector<std::string> vecFolders) : m_vecFolders(std::move(vecFolders)) {}

void GuiDataManager::addResourceLocation(const std::string& sFolder, bool /*bRecursive*/) {
  // Files below a recursive location are reached through the file index.
  m_vecFolders.push_back(sFolder);
}

namespace {
// Compares whole path parts, so "a..b" passes while "a/../b" is refused.
bool stepsOutside(const std::string& sName) {
  const fs::path path = fs::u8path(sName);
  for (const fs::path& part : path)
    if (part == "..") return true;
  return false;
}
} // namespace

std::string GuiDataManager::find(const std::string& sName) const {
  if (sName.empty() || stepsOutside(sName)) return {};
  std::error_code error;
  if (m_lookup) {
    bool bFound = false;
    const std::string sPath = m_lookup(sName, bFound);
    // A hit that is no longer a regular file falls through to the folders.
    if (bFound && fs::is_regular_file(fs::u8path(sPath), error)) return sPath;
  }
  // Bare names only from here: data must not reach outside the folders.
  if (sName.find('/') != std::string::npos || sName.find('\\') != std::string::npos || sName == ".")
    return {};
  for (const std::string& sFolder : m_vecFolders) {
    const fs::path path = fs::u8path(sFolder) / sName;
    if (fs::is_regular_file(path, error)) return path.string();
  }
  return {};
}

MyGUI::IDataStream* GuiDataManager::getData(const std::string& sName) const {
  const std::string sPath = find(sName);
  if (sPath.empty()) return nullptr;
  // DataFileStream takes over the open stream and deletes it with itself, so it is deleted here
  // only when opening fails.
  auto* pStream = new std::ifstream(sPath, std::ios::binary);
  if (!pStream->is_open()) {
    delete pStream;
    return nullptr;
  }
  return new MyGUI::DataFileStream(pStream);
}

void GuiDataManager::freeData(MyGUI::IDataStream* pData) { delete pData; }

bool GuiDataManager::isDataExist(const std::string& sName) const { return !find(sName).empty(); }

// Looks at the top level of each folder. A name present in two folders is listed twice.
const MyGUI::VectorString& GuiDataManager::getDataListNames(const std::string& sPattern) const {
  m_vecListNames.clear();
  std::error_code error;
  for (const std::string& sFolder : m_vecFolders) {
    for (fs::directory_iterator it(sFolder, error), end; !error && it != end; it.increment(error)) {
      if (!it->is_regular_file(error)) continue;
      const std::string sName = it->path().filename().string();
      if (matches(sPattern, sName)) m_vecListNames.push_back(sName);
    }
    // A folder that cannot be read must not end the listing of the next ones.
    error.clear();
  }
  return m_vecListNames;
}

const std::string& GuiDataManager::getDataPath(const std::string& sName) const {
  m_sPath = find(sName);
  return m_sPath;
}
