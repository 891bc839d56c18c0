// The tile's undo history of whole images, and where tile files live: save as, the uuid peek and
// the listings of tile folders.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "PlotsmithCommon/Tile.h"
#include "core/BugSplatUtil.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"

namespace plotsmith {

const std::string& Tile::userTileFolder() const {
  static const std::string s_sNone;
  return m_editor.pUserTileFolder != nullptr ? *m_editor.pUserTileFolder : s_sNone;
}

uint64_t Tile::getHistoryBytes() const {
  uint64_t uBytes = 0;
  for (const TileSnapshot& snapshot : m_vecHistory)
    uBytes += snapshot.vecImage.size();
  return uBytes;
}

bool Tile::hasUnsavedChanges() const {
  if (m_uCurrent >= m_vecHistory.size() || m_vecHistory[m_uCurrent].uSaved) return false;
  // A lone state is the opened or new tile, unless it was made over unsaved edits.
  return m_vecHistory.size() >= 2 || m_bUnsavedBase;
}

bool Tile::pushUndoState(bool bForce) {
  TileSnapshot snapshot = writeHeaders(ImageFlag::Undo);
  if (snapshot.vecImage.empty()) {
    RW_LOG_ERROR("No undo state could be made of the tile ", getPath(), "; the edit stays");
    return false;
  }
  // A crash report carries the latest state of the tile.
  BugSplatUtil::setLatestData(snapshot.vecImage.data(), snapshot.vecImage.size());
  if (!bForce && !m_vecHistory.empty() &&
      (m_uCurrent >= m_vecHistory.size() || m_vecHistory[m_uCurrent].uHash == snapshot.uHash))
    return false;
  uint64_t uTotal =
      snapshot.vecImage.size() + getHistoryBytes() + (m_editor.historyBytes ? m_editor.historyBytes() : 0);
  while (uTotal >= kHistoryBudget && m_editor.evictOldestCachedTile) {
    const uint64_t uFreed = m_editor.evictOldestCachedTile();
    if (!uFreed) break;
    uTotal -= std::min(uFreed, uTotal);
  }
  // A restart keeps the mark of edits not on disk; an edit that ends up alone is one itself.
  const bool bUnsavedBefore = hasUnsavedChanges();
  const bool bHadHistory = !m_vecHistory.empty();
  // Over the budget the redo states go first (the new state drops them anyway), then the oldest;
  // the state the user stands on goes last, so an undo never lands on a state that was undone.
  while (uTotal >= kHistoryBudget && m_uCurrent + 1 < m_vecHistory.size()) {
    uTotal -= std::min<uint64_t>(m_vecHistory.back().vecImage.size(), uTotal);
    m_vecHistory.pop_back();
  }
  while (uTotal >= kHistoryBudget && !m_vecHistory.empty()) {
    uTotal -= std::min<uint64_t>(m_vecHistory.front().vecImage.size(), uTotal);
    m_vecHistory.erase(m_vecHistory.begin());
    if (m_uCurrent > 0) --m_uCurrent;
  }
  if (bForce || m_vecHistory.empty()) {
    m_bUnsavedBase = bForce ? bUnsavedBefore : bHadHistory;
    m_vecHistory.clear();
    m_vecHistory.push_back(std::move(snapshot));
    m_uCurrent = 0;
  } else {
    m_vecHistory.erase(m_vecHistory.begin() + std::ptrdiff_t(std::min(m_uCurrent + 1, m_vecHistory.size())),
                       m_vecHistory.end());
    m_vecHistory.push_back(std::move(snapshot));
    m_uCurrent = m_vecHistory.size() - 1;
  }
  if (m_editor.refresh) m_editor.refresh();
  return true;
}

bool Tile::undo() {
  if (m_vecHistory.empty() || m_uCurrent == 0) return false;
  --m_uCurrent;
  // What the step brings back is what the user works on next: it becomes the selection.
  const bool bOk = load(m_vecHistory[m_uCurrent], m_sFolder, m_sName, true, true);
  if (m_editor.refresh) m_editor.refresh();
  return bOk;
}

bool Tile::redo() {
  if (m_vecHistory.empty() || m_uCurrent + 1 >= m_vecHistory.size()) return false;
  ++m_uCurrent;
  const bool bOk = load(m_vecHistory[m_uCurrent], m_sFolder, m_sName, true, true);
  if (m_editor.refresh) m_editor.refresh();
  return bOk;
}

bool Tile::reloadCurrent() {
  if (m_uCurrent >= m_vecHistory.size()) return false;
  const bool bOk = load(m_vecHistory[m_uCurrent], m_sFolder, m_sName, true);
  if (m_editor.refresh) m_editor.refresh();
  return bOk;
}

void Tile::markSaved() {
  if (m_vecHistory.empty()) return;
  m_bUnsavedBase = false;
  for (TileSnapshot& snapshot : m_vecHistory)
    snapshot.uSaved = 0;
  if (m_uCurrent < m_vecHistory.size()) m_vecHistory[m_uCurrent].uSaved = 1;
}

namespace {

void normaliseName(std::string& sName) {
  const auto endsWith = [&sName](const char* sz) {
    const size_t n = std::char_traits<char>::length(sz);
    return sName.size() >= n && sName.compare(sName.size() - n, n, sz) == 0;
  };
  if (endsWith(".TILE"))
    sName.replace(sName.size() - 4, 4, "tile");
  else if (!endsWith(".tile"))
    sName += ".tile";
}

} // namespace

std::string Tile::findUserTileFolderOf(const std::string& sName) const {
  std::string sFolder;
  const std::string& sUserTileFolder = userTileFolder();
  if (sUserTileFolder.empty()) return sFolder;
  std::error_code error;
  const std::filesystem::path root(DirectoryManager::resolvePath(sUserTileFolder));
  for (const auto& folder : std::filesystem::directory_iterator(root, error)) {
    if (!folder.is_directory()) continue;
    for (const auto& file : std::filesystem::directory_iterator(folder.path(), error))
      if (file.is_regular_file() && file.path().filename().generic_string() == sName)
        sFolder = DirectoryManager::replacePathWithKey(folder.path().generic_string(), true);
  }
  return sFolder;
}

std::string Tile::existingSaveAsTarget(std::string sName, std::string sFolder) const {
  if (!sFolder.empty() && !DirectoryManager::pathExists(sFolder)) sFolder.clear();
  normaliseName(sName);
  if (sFolder.empty()) sFolder = findUserTileFolderOf(sName);
  if (sFolder.empty()) return std::string();
  const std::string sPath = sFolder + "/" + sName;
  return sPath != getPath() && DirectoryManager::pathExists(sPath) ? sPath : std::string();
}

bool Tile::saveAs(std::string& sName, std::string& sFolder, uint64_t ulCreatorId,
                  const std::function<void(const std::string&)>& fnWritten) {
  std::shared_ptr<UgcTile> pNewContent;
  if (!sFolder.empty() && !DirectoryManager::pathExists(sFolder)) sFolder.clear();
  normaliseName(sName);
  const std::string& sUserTileFolder = userTileFolder();
  // A tile of this name saved before in one of the user's tile folders is saved over (the editor
  // asks first: existingSaveAsTarget).
  if (sFolder.empty()) sFolder = findUserTileFolderOf(sName);
  if (sFolder.empty()) {
    if (sUserTileFolder.empty()) {
      RW_LOG_ERROR("Failed to save tile at non valid path: ", sName);
      return false;
    }
    // A folder under a key this program has not registered would resolve to nothing: it would be
    // made below the working directory under the key's own name.
    if (!DirectoryManager::isMacroPath(sUserTileFolder)) {
      RW_LOG_ERROR("Failed to save tile at non valid path: ", sUserTileFolder + "/" + sName);
      return false;
    }
    m_uuid = Uuid::generateRandom();
    if (m_ulCreatorId == 0 && ulCreatorId != 0) {
      m_ulCreatorId = ulCreatorId;
      pushUndoState(true);
    }
    if (g_rigworkUgcManager != nullptr) {
      // A new tile is a content of the user's own from its first save: its folder and description
      // come from the content manager, the description named after the file.
      pNewContent = UgcManager::createTile(DirectoryManager::resolvePath(sUserTileFolder));
      if (pNewContent == nullptr || !pNewContent->setDescriptionString("name", sName)) {
        RW_LOG_ERROR("Failed writing tile ", sUserTileFolder + "/" + sName);
        return false;
      }
      sFolder = DirectoryManager::replacePathWithKey(pNewContent->m_sFolderPath, true);
    } else {
      // Without a content manager (the tools' runs) the tile gets a plain folder of its own.
      sFolder = sUserTileFolder + "/" + m_uuid.toString();
      if (DirectoryManager::createDirectories(sFolder)) {
        RW_LOG_ERROR("Failed writing tile ", sFolder + "/" + sName);
        return false;
      }
      RW_LOG(UTILS::LogFlag::Default, "Created new tile");
    }
  } else if (m_ulCreatorId == 0 && ulCreatorId != 0) {
    // A tile takes its creator once; without one to give (the editor run on its own has no user
    // id) nothing changes, and the undo history is kept.
    m_ulCreatorId = ulCreatorId;
    pushUndoState(true);
  }
  if (sFolder + "/" + sName != getPath()) {
    m_uuid = Uuid::generateRandom();
    pushUndoState(true);
  }
  if (m_iType == 0 && !save(sName + ".export", sFolder, ImageFlag::Export)) return false;
  const bool bSaved = save(sName, sFolder, ImageFlag::File);
  if (bSaved) markSaved();
  if (bSaved && fnWritten) fnWritten(getPath());
  // Registered once its tile file and picture are written, so that the content reads them as its
  // tile and its icon.
  if (bSaved && pNewContent != nullptr && g_rigworkUgcManager->addContent(*pNewContent) == nullptr)
    RW_LOG_ERROR("The new tile content '", sFolder, "' could not be registered");
  if (m_editor.refresh) m_editor.refresh();
  return bSaved;
}

Uuid Tile::readTileUuid(const std::string& sPath) {
  std::ifstream file(DirectoryManager::resolvePath(sPath), std::ios::binary);
  char arrMagic[4] = {};
  if (!file.read(arrMagic, 4) || std::memcmp(arrMagic, tile::kMagic, 4) != 0) {
    RW_LOG_ERROR("Failed to read magicnumber: ", sPath);
    return UidNil;
  }
  uint32_t uVersion = 0;
  uint8_t arrUuid[16] = {};
  if (!file.read(reinterpret_cast<char*>(&uVersion), 4) || uVersion < 3) {
    RW_LOG_ERROR("Old tile. Please upgrade me!");
    return UidNil;
  }
  if (!file.read(reinterpret_cast<char*>(arrUuid), 16)) {
    RW_LOG_ERROR("Failed to read header: ", sPath);
    return UidNil;
  }
  return Uuid::fromBytes(arrUuid);
}

std::vector<std::string> Tile::listTileFiles(bool bGameTiles, bool bSurvivalTiles) {
  std::vector<std::pair<std::string, bool>> vecWork;
  if (bGameTiles) {
    vecWork.emplace_back("$GAME_DATA/Terrain/Tiles/ClassicCreativeTiles", false);
    vecWork.emplace_back("$GAME_DATA/Terrain/Tiles/CreativeTiles", false);
  }
  if (bSurvivalTiles) {
    vecWork.emplace_back("$SURVIVAL_DATA/Terrain/Tiles", true);
    vecWork.emplace_back("$SURVIVAL_DATA/DungeonTiles", true);
  }
  std::vector<std::string> vecResult;
  while (!vecWork.empty()) {
    const auto [sFolder, bRecurse] = vecWork.front();
    vecWork.erase(vecWork.begin());
    const std::filesystem::path dir(DirectoryManager::resolvePath(sFolder));
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
      RW_LOG_ERROR("Directory '", sFolder, "' not found!");
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string sEntry = sFolder + "/" + entry.path().filename().generic_string();
      if (entry.is_directory()) {
        if (bRecurse) vecWork.insert(vecWork.begin(), {sEntry, true});
      } else if (entry.is_regular_file() && sEntry.size() >= 5 &&
                 sEntry.compare(sEntry.size() - 5, 5, ".tile") == 0) {
        vecResult.push_back(sEntry);
      }
    }
  }
  return vecResult;
}

} // namespace plotsmith
