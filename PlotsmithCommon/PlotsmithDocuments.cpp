// The editor core's documents: new tiles and prefab documents, opening (from the cache of the
// documents switched away from, with their undo histories and camera, or from disk), saving with
// the tile's picture, and the questions asked before unsaved changes are left.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/geometric.hpp>

#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/EditorVoxelTerrain.h"
#include "PlotsmithCommon/GenericDynamicDataWindow.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PlotsmithWindows.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileEntityRecords.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/BugSplatUtil.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "core/io/PathGlobals.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcCustomGameMod.h"
#include "ugc/UgcManager.h"

namespace plotsmith {

namespace {

constexpr const char* kLeaveTitle = "#{MENU_YN_TITLE_ARE_YOU_SURE}";
constexpr const char* kLeaveText = "Are you sure you want leave this tile? There are unsaved changes.";

bool isValidDataPath(const std::string& sPath) {
  return DirectoryManager::isMacroPath(sPath) && DirectoryManager::validatePath(sPath, std::string());
}

bool isPrefabPath(const std::string& sPath) {
  const size_t uDot = sPath.rfind('.');
  return uDot != std::string::npos && sPath.compare(uDot, std::string::npos, ".prefab") == 0;
}

} // namespace

std::unique_ptr<Tile> Plotsmith::makeTile() {
  if (!m_pSurface) {
    m_pSurface = std::make_unique<EditorTerrainSurface>(m_pCollisionWorld.get(), &m_changes);
    // The clutter draws itself through a renderer of its own, which loads the clutter kinds.
    m_pClutter = std::make_unique<EditorTerrainClutter>(*m_pSurface, &m_changes);
  }
  if (!m_pTileEntities) m_pTileEntities = std::make_unique<TileEntityRecords>(*m_pEntities);
  Tile::Editor editor;
  editor.pSurface = m_pSurface.get();
  editor.pClutter = m_pClutter.get();
  editor.pEntities = m_pTileEntities.get();
  editor.pUserTileFolder = &m_sUserTileFolder;
  editor.setupForTile = [this](const Tile& tile) {
    // A file replaces the tile: its entities start from none, made on a tile of its size.
    m_pEntities->clear();
    setOpenTileRecord(tile);
    m_pSurface->create(64 * tile.m_iSizeX, 64 * tile.m_iSizeY);
    m_pClutter->resize(64 * tile.m_iSizeX, 64 * tile.m_iSizeY);
  };
  // The budget counts the histories of the documents switched away from; the open one counts its own.
  editor.historyBytes = [this] {
    uint64_t uBytes = 0;
    for (const auto& [sPath, state] : m_mapCachedTileStates)
      uBytes += state.pTile ? state.pTile->getHistoryBytes() : 0;
    return uBytes;
  };
  editor.evictOldestCachedTile = [this] { return evictOldestCachedTile(); };
  std::unique_ptr<Tile> pTile = std::make_unique<Tile>(std::move(editor));
  pTile->m_bInPlaceEditing = m_bStandalone;
  return pTile;
}

bool Plotsmith::registerUserDataRoot() {
  if (g_sUserPath.empty()) return false;
  std::string sDirectory;
  if (DirectoryManager::getDirectoryForKey("$USER_DATA", sDirectory) &&
      sDirectory == FileUtil::normalisePath(g_sUserPath))
    return true;
  DirectoryManager::removeKey("$USER_DATA");
  return DirectoryManager::addKey("$USER_DATA", g_sUserPath);
}

bool Plotsmith::useUserTileFolder() {
  m_sUserTileFolder.clear();
  if (!registerUserDataRoot()) return false;
  m_sUserTileFolder = "$USER_DATA/Tiles";
  return true;
}

void Plotsmith::setOpenTileRecord(const Tile& tile) {
  OpenTile record;
  record.uType = tile.m_bPrefabEdit ? 1 : 0;
  record.uCellsX = uint32_t(std::max(tile.m_iSizeX, 1));
  record.uCellsY = uint32_t(std::max(tile.m_iSizeY, 1));
  record.bOpenedFromPrefab = tile.m_bPrefabEdit && !tile.m_sName.empty();
  record.sFolder = tile.m_sFolder;
  record.sName = tile.m_sName;
  m_pEntities->setOpenTile(std::move(record));
}

bool Plotsmith::attachVoxelTerrain() {
  if (!m_pEntities || m_pEntities->getEntityType<VoxelMeshEntityType>() == nullptr) return false;
  if (!m_pVoxelTerrain) m_pVoxelTerrain = std::make_unique<EditorVoxelTerrain>();
  const OpenTile* pTile = m_pEntities->getOpenTile();
  return attachVoxelTerrainOver(pTile ? pTile->uCellsX : 1, pTile ? pTile->uCellsY : 1);
}

bool Plotsmith::attachVoxelTerrainOver(uint32_t uCellsX, uint32_t uCellsY) {
  VoxelMeshEntityType* pKind = m_pEntities ? m_pEntities->getEntityType<VoxelMeshEntityType>() : nullptr;
  if (!m_pVoxelTerrain || pKind == nullptr) return false;
  return m_pVoxelTerrain->attach(*pKind, uCellsX, uCellsY);
}

void Plotsmith::detachVoxelTerrain() { m_pVoxelTerrain.reset(); }

void Plotsmith::prepareDocument(const DocumentSize& size, const std::string& sPath, bool bPrefab) {
  const float fCentreX = bPrefab ? 32.0f : 32.0f * float(size.iX);
  const float fCentreY = bPrefab ? 32.0f : 32.0f * float(size.iY);
  const auto it = sPath.empty() ? m_mapCachedTileStates.end() : m_mapCachedTileStates.find(sPath);
  if (it != m_mapCachedTileStates.end()) {
    m_pCamera->m_position = it->second.vCameraPosition;
    m_pCamera->m_orientation = it->second.cameraRotation;
    m_pCamera->stopFocus();
  } else if (bPrefab) {
    m_pCamera->lookAt(Vec3(45.0f, 45.0f, -25.0f), Vec3(0.0f, 0.0f, 1.0f));
    m_pCamera->m_position = Vec3(-45.0f, -45.0f, 25.0f);
  } else {
    m_pCamera->m_position = Vec3(0.0f);
    m_pCamera->focusOn(Vec3(fCentreX, fCentreY, 0.0f), std::sqrt(fCentreX * fCentreX + fCentreY * fCentreY),
                       45.0f, false);
  }
  // The voxel terrain is made again over this document: the voxel meshes it holds (already made
  // when it was read) are voxelised into it whole, and nothing of the document before remains.
  attachVoxelTerrainOver(uint32_t(std::max(size.iX, 1)), uint32_t(std::max(size.iY, 1)));
  m_bChanged = true;
  updatePrefabFolder();
  // The library lists what the new document may hold (a prefab is not offered inside itself).
  if (m_pInterface && m_pInterface->m_pAssetLibraryWindow) m_pInterface->m_pAssetLibraryWindow->reload();
}

void Plotsmith::updatePrefabFolder() {
  if (!m_pEntities) return;
  const std::shared_ptr<UgcBase> pRunning = runningContent();
  const auto* pGame = dynamic_cast<const UgcCustomGameMod*>(pRunning.get());
  m_pEntities->m_sPrefabFolder = pGame != nullptr ? pGame->m_sPrefabsFolder : std::string();
}

void Plotsmith::closeDocument() {
  if (!m_pTile) return;
  // An edit that has not settled yet belongs to the document that is put away.
  if (m_changes.bUndoSnapshotRequested) m_pTile->pushUndoState(false);
  m_changes = {};
  const std::string sPath = m_pTile->getPath();
  m_pTile->clearSectionCache();
  if (!sPath.empty()) {
    CachedTileState& state = m_mapCachedTileStates[sPath];
    state.pTile = std::move(m_pTile);
    state.iCachedTime = m_cacheClock ? m_cacheClock()
                                     : std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count();
    state.vCameraPosition = m_pCamera->m_position;
    state.cameraRotation = m_pCamera->m_orientation;
  }
  m_pTile.reset();
  m_bChanged = true;
  BugSplatUtil::setCrashWorkFile(std::string());
}

void Plotsmith::newDocument(const DocumentSize& size) {
  closeDocument();
  m_vecDocumentPaths.clear();
  m_pEntities->clear();
  m_pTile = makeTile();
  m_pTile->m_iSizeX = std::max(size.iX, 1);
  m_pTile->m_iSizeY = std::max(size.iY, 1);
  m_pTile->m_iType = size.iKind == 1 ? 0 : size.iKind;
  m_pTile->m_bPrefabEdit = size.iKind == 1;
  m_pTile->m_uuid = Uuid::generateRandom();
  m_pTile->m_ulCreatorId = m_uSteamId;
  setOpenTileRecord(*m_pTile);
  m_pSurface->create(64 * m_pTile->m_iSizeX, 64 * m_pTile->m_iSizeY);
  m_pClutter->resize(64 * m_pTile->m_iSizeX, 64 * m_pTile->m_iSizeY);
  prepareDocument(size, std::string(), size.iKind == 1);
  m_pTile->pushUndoState(true);
  m_changes = {};
  // From here on the tile's history and loads tell the windows.
  m_pTile->setRefresh([this] { markChanged(ChangeFlag::Tile); });
}

bool Plotsmith::restoreCached(const std::string& sPath, bool bPrefab) {
  const auto it = m_mapCachedTileStates.find(sPath);
  if (it == m_mapCachedTileStates.end() || !it->second.pTile) return false;
  std::unique_ptr<Tile> pTile = std::move(it->second.pTile);
  const TileSnapshot* pCurrent =
      pTile->getCurrent() < pTile->getHistory().size() ? &pTile->getHistory()[pTile->getCurrent()] : nullptr;
  m_pEntities->clear();
  setOpenTileRecord(*pTile);
  m_pSurface->create(64 * pTile->m_iSizeX, 64 * pTile->m_iSizeY);
  m_pClutter->resize(64 * pTile->m_iSizeX, 64 * pTile->m_iSizeY);
  if (pCurrent == nullptr || !pTile->load(*pCurrent, pTile->m_sFolder, pTile->m_sName, true)) {
    // An image the tile itself made always reads back; should it not, the document is read again.
    RW_LOG_ERROR("The cached state of '", sPath, "' did not read back; the file is read again");
    m_mapCachedTileStates.erase(it);
    return false;
  }
  prepareDocument({pTile->m_iSizeX, pTile->m_iSizeY, bPrefab ? 1 : 0}, sPath, bPrefab);
  m_pTile = std::move(pTile);
  m_mapCachedTileStates.erase(sPath);
  m_iSnapshotHoldFrames = 2;
  m_changes = {};
  m_bChanged = true;
  return true;
}

bool Plotsmith::openTile(const std::string& sPath, bool bRestoreFromDisk) {
  if (!isValidDataPath(sPath)) {
    const std::string sWhy = "Failed to open tile '" + sPath +
                             "' is not a valid path: it lies outside the game's data and user folders";
    RW_LOG_ERROR(sWhy);
    showEditorMessage("ERROR_MESSAGE", sWhy);
    return false;
  }
  if (bRestoreFromDisk) dropCachedTile(sPath);
  // Opening the file of the open document reads the file again.
  const std::string sPrevious = m_pTile ? m_pTile->getPath() : std::string();
  if (m_mapCachedTileStates.count(sPath) != 0 && sPath != sPrevious) {
    closeDocument();
    if (restoreCached(sPath, false)) {
      m_vecDocumentPaths = {sPath};
      BugSplatUtil::setCrashWorkFile(DirectoryManager::resolvePath(sPath));
      m_pTile->setRefresh([this] { markChanged(ChangeFlag::Tile); });
      markChanged(ChangeFlag::Tile);
      return true;
    }
    // The document just put away comes back in its place while the file is read below.
    if (!sPrevious.empty()) restoreCached(sPrevious, false);
  }
  // The file is checked whole before anything of the editor changes; the open document is pushed
  // first so that an edit not yet settled is in its history whatever happens.
  if (m_pTile && m_changes.bUndoSnapshotRequested) {
    m_pTile->pushUndoState(false);
    m_changes.bUndoSnapshotRequested = false;
  }
  std::unique_ptr<Tile> pOpened = makeTile();
  m_pTileEntities->m_sSource = sPath;
  if (!pOpened->open(sPath)) {
    // The reader has logged what it found; the user is told which of the two it was.
    const std::string sWhy = "Failed to open tile '" + sPath + "': " +
                             (DirectoryManager::pathExists(sPath) ? "the file is damaged or is not a tile"
                                                                  : "there is no such file");
    RW_LOG_ERROR(sWhy);
    showEditorMessage("ERROR_MESSAGE", sWhy);
    // The editor always has a document.
    if (!m_pTile) newDocument({1, 1, 0});
    return false;
  }
  // The editor shows the opened tile now; the one it replaces keeps its history in the cache
  // (unless it is the file just read again).
  if (m_pTile) {
    const std::string sOldPath = m_pTile->getPath();
    if (!sOldPath.empty() && sOldPath != sPath) {
      CachedTileState& state = m_mapCachedTileStates[sOldPath];
      state.pTile = std::move(m_pTile);
      state.iCachedTime = m_cacheClock ? m_cacheClock()
                                       : std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count();
      state.vCameraPosition = m_pCamera->m_position;
      state.cameraRotation = m_pCamera->m_orientation;
      state.pTile->clearSectionCache();
    }
    m_pTile.reset();
  }
  m_pTile = std::move(pOpened);
  m_vecDocumentPaths = {sPath};
  BugSplatUtil::setCrashWorkFile(DirectoryManager::resolvePath(sPath));
  prepareDocument({m_pTile->m_iSizeX, m_pTile->m_iSizeY, 0}, std::string(), false);
  m_pTile->setRefresh([this] { markChanged(ChangeFlag::Tile); });
  m_iSnapshotHoldFrames = 2;
  m_changes = {};
  markChanged(ChangeFlag::Tile);
  return true;
}

bool Plotsmith::openPrefab(const std::string& sPath, bool bRestoreFromDisk) {
  if (!isValidDataPath(sPath)) {
    RW_LOG_ERROR("Failed to open prefab '", sPath, "' is not a valid path");
    showEditorMessage("ERROR_MESSAGE", "Failed to open prefab '" + sPath + "' is not a valid path");
    return false;
  }
  if (bRestoreFromDisk) dropCachedTile(sPath);
  // Only a file read whole becomes the document, as with tiles: a damaged, too new or unknown file
  // opened empty under its own path would be saved over the prefab it could not show. It is read
  // before anything of the editor changes, so a refusal leaves the open document as it was.
  EntityCreateArgs prefab;
  const auto readWhole = [&] {
    std::string sRefused;
    prefab = m_pEntities->loadPrefabContents(sPath, Transform(), TagSet(), 0, PrefabStack(), &sRefused);
    if (sRefused.empty() && prefab.payloadAs<EntityCreateArgs::Prefab>() != nullptr) return true;
    RW_LOG_ERROR("Failed to open prefab '", sPath, "': ", sRefused);
    showEditorMessage("ERROR_MESSAGE", "Failed to open prefab '" + sPath + "': " + sRefused);
    // The editor always has a document.
    if (!m_pTile) newDocument({1, 1, 0});
    return false;
  };
  if (m_mapCachedTileStates.count(sPath) == 0 && !readWhole()) return false;
  closeDocument();
  BugSplatUtil::setCrashWorkFile(DirectoryManager::resolvePath(sPath));
  if (m_vecDocumentPaths.empty() || m_vecDocumentPaths.back() != sPath) m_vecDocumentPaths.push_back(sPath);
  if (restoreCached(sPath, true)) {
    m_pTile->setRefresh([this] { markChanged(ChangeFlag::Tile); });
    return true;
  }
  if (!prefab.payloadAs<EntityCreateArgs::Prefab>() && !readWhole()) return false;
  std::string sSlashed = sPath;
  std::replace(sSlashed.begin(), sSlashed.end(), '\\', '/');
  const size_t uSlash = sSlashed.rfind('/');
  m_pEntities->clear();
  m_pTile = makeTile();
  m_pTile->m_sFolder = uSlash == std::string::npos ? std::string() : sSlashed.substr(0, uSlash);
  m_pTile->m_sName = uSlash == std::string::npos ? sSlashed : sSlashed.substr(uSlash + 1);
  m_pTile->m_uuid = Uuid::generateRandom();
  m_pTile->m_ulCreatorId = m_uSteamId;
  m_pTile->m_bPrefabEdit = true;
  setOpenTileRecord(*m_pTile);
  m_pSurface->create(64, 64);
  m_pClutter->resize(64, 64);
  prepareDocument({1, 1, 1}, sPath, true);
  // The prefab's contents become the document's own entities.
  if (const EntityCreateArgs::Prefab* pPrefab = prefab.payloadAs<EntityCreateArgs::Prefab>()) {
    std::vector<EntityCreateArgs> vecArgs = pPrefab->children;
    m_pEntities->createEntities(vecArgs);
    m_pEntities->completeReload(false);
  }
  m_pTile->pushUndoState(true);
  m_pTile->markSaved();
  // The camera frames the prefab's contents at once: a prefab seldom stands where the default
  // view of a new prefab looks.
  Aabb merged;
  if (mergedBounds(m_pEntities->getEntities(), merged))
    m_pCamera->focusOn((merged.m_min + merged.m_max) * 0.5f,
                       0.75f * glm::distance(merged.m_min, merged.m_max), 35.0f, false);
  m_pTile->setRefresh([this] { markChanged(ChangeFlag::Tile); });
  m_changes = {};
  markChanged(ChangeFlag::Tile);
  return true;
}

void Plotsmith::requestNewDocument(const DocumentSize& size) {
  if (!m_pTile || !m_pTile->hasUnsavedChanges()) {
    newDocument(size);
    return;
  }
  askYesNo(kLeaveTitle, kLeaveText, [this, size] { newDocument(size); }, {});
}

void Plotsmith::requestOpen(const std::string& sPath, bool bRestoreFromDisk, std::function<void()> fnBefore) {
  auto fnOpen = [this, sPath, bRestoreFromDisk, fnBefore] {
    if (fnBefore) fnBefore();
    if (isPrefabPath(sPath))
      openPrefab(sPath, bRestoreFromDisk);
    else
      openTile(sPath, bRestoreFromDisk);
  };
  if (!m_pTile || !m_pTile->hasUnsavedChanges()) {
    fnOpen();
    return;
  }
  askYesNo(kLeaveTitle, kLeaveText, fnOpen, {});
}

void Plotsmith::requestOpenStackEntry(size_t uIndex) {
  if (uIndex >= m_vecDocumentPaths.size()) return;
  const std::string sPath = m_vecDocumentPaths[uIndex];
  auto fnOpen = [this, sPath, uIndex] {
    // The stack may have changed while the question waited.
    if (uIndex >= m_vecDocumentPaths.size() || m_vecDocumentPaths[uIndex] != sPath) return;
    const bool bOpened = isPrefabPath(sPath) ? openPrefab(sPath, false) : openTile(sPath, false);
    if (bOpened && uIndex < m_vecDocumentPaths.size()) m_vecDocumentPaths.resize(uIndex + 1);
  };
  if (!m_pTile || !m_pTile->hasUnsavedChanges()) {
    fnOpen();
    return;
  }
  askYesNo(kLeaveTitle, kLeaveText, fnOpen, {});
}

void Plotsmith::requestExit() {
  // The key event and the frame's key state of one Escape ask once.
  if (m_bExitAskedThisFrame) return;
  m_bExitAskedThisFrame = true;
  // The data windows close with the editor: their unsaved files are asked over as well.
  const std::vector<std::string> vecFiles = GenericDynamicDataWindow::filesWithUnsavedEdits();
  const bool bTile = m_pTile && m_pTile->hasUnsavedChanges();
  if (!bTile && vecFiles.empty()) {
    m_bRunning = false;
    return;
  }
  std::string sText = bTile ? kLeaveText : "Are you sure you want to leave the editor?";
  if (!vecFiles.empty()) {
    sText += "\nThese data files have unsaved changes, which are dropped:";
    for (const std::string& sFile : vecFiles)
      sText += " '" + sFile + "'";
  }
  askYesNo(kLeaveTitle, sText,
           [this] {
             GenericDynamicDataWindow::dropAllUnsavedEdits();
             m_bRunning = false;
           },
           {});
}

void Plotsmith::save() {
  if (!m_pTile) return;
  // What is saved is what the user sees: an edit still settling is recorded first.
  if (m_changes.bUndoSnapshotRequested) {
    m_pTile->pushUndoState(false);
    m_changes.bUndoSnapshotRequested = false;
  }
  if (isPrefabPath(m_pTile->m_sName)) {
    const std::string sPath = m_pTile->getPath();
    if (DirectoryManager::isMacroPath(sPath) && savePrefab(sPath)) m_pTile->markSaved();
  } else if (m_pTile->m_bPrefabEdit && m_pTile->m_sName.empty() && m_pInterface) {
    // A new prefab is named the way prefabs are: into the prefab folder, never as a tile.
    m_pInterface->openSaveAsPrompt();
  } else if (!m_pTile->m_sName.empty()) {
    saveTile(m_pTile->m_sName, m_pTile->m_sFolder);
  } else if (m_pInterface) {
    m_pInterface->openSaveAsPrompt();
  } else {
    RW_LOG_WARNING("The tile has no name to be saved under yet");
  }
  m_bChanged = true;
  markChanged(ChangeFlag::Tile);
}

bool Plotsmith::saveTile(std::string sName, std::string sFolder) {
  if (!m_pTile) return false;
  if (m_changes.bUndoSnapshotRequested) {
    m_pTile->pushUndoState(false);
    m_changes.bUndoSnapshotRequested = false;
  }
  sFolder = saveAsFolderFor(sFolder);
  // The write completes the name (".tile") and, for a first save, the folder; the message names
  // the file as it was to be written.
  // The picture goes beside the file before a first save registers the tile's content, which
  // takes the picture in the folder as its icon.
  const auto writeIcon = [this](const std::string& sWritten) { writeTilePicture(sWritten); };
  if (!m_pTile->saveAs(sName, sFolder, m_uSteamId, writeIcon)) {
    showEditorMessage("ERROR_MESSAGE", "Could not open file '" + sFolder + "/" + sName + "' for writing.");
    markChanged(ChangeFlag::Tile);
    return false;
  }
  const std::string sPath = m_pTile->getPath();
  // The document is now that file.
  setOpenTileRecord(*m_pTile);
  writeContentDependencies();
  // A document saved under a path no longer has an older copy of that path in the cache.
  dropCachedTile(sPath);
  if (m_vecDocumentPaths.empty())
    m_vecDocumentPaths.push_back(sPath);
  else
    m_vecDocumentPaths.front() = sPath;
  BugSplatUtil::setCrashWorkFile(DirectoryManager::resolvePath(sPath));
  markChanged(ChangeFlag::Tile);
  return true;
}

std::string Plotsmith::saveAsFolderFor(const std::string& sFolder) const {
  // Under a new name a tile stays in the content the user works on: the one of the user's own
  // whose folder holds the open tile. A tile content holds one tile, so its tile gets a content
  // of its own instead (the write chooses it).
  if (sFolder.empty() && m_pTile && !m_pTile->m_sFolder.empty() && g_rigworkUgcManager != nullptr)
    if (const std::shared_ptr<UgcBase> pWorking = g_rigworkUgcManager->getContentByPath(m_pTile->m_sFolder))
      if (pWorking->m_uKind != UgcContentType::Tile && g_rigworkUgcManager->isInUserFolder(*pWorking))
        return m_pTile->m_sFolder;
  return sFolder;
}

bool Plotsmith::saveTileAs(const std::string& sName) {
  if (!m_pTile) return false;
  const std::string sReplaced = m_pTile->existingSaveAsTarget(sName, saveAsFolderFor(std::string()));
  if (sReplaced.empty()) return saveTile(sName, std::string());
  // The answer may come once the user has gone on: only the same document is written.
  return askBeforeReplacing("There is already a tile with the name '" + sName +
                                "' do you want to overwrite it?",
                            [this, sName, pAsked = m_pTile.get()] {
                              return m_pTile.get() == pAsked && saveTile(sName, std::string());
                            });
}

bool Plotsmith::saveOpenTile(const std::string& sName, const std::string& sFolder) {
  if (!m_pTile || !m_pTile->save(sName, sFolder, ImageFlag::File)) return false;
  m_pTile->markSaved();
  const std::string sPath = sFolder + "/" + sName;
  writeTilePicture(sPath);
  return true;
}

void Plotsmith::writeTilePicture(const std::string& sTilePath) {
  if (!m_tileIconWriter || !m_pTile) return;
  // The picture shows the ground as it stands: a save that comes before the frame's upload (the
  // batch's, which draws no frame at all, or one in the frame of an edit) brings it up first.
  if (m_pSurface) m_pSurface->update();
  if (m_pClutter) m_pClutter->update();
  if (m_tileIconWriter(tileIconPath(sTilePath, m_pTile->m_uuid), uint32_t(m_pTile->m_iSizeX),
                       uint32_t(m_pTile->m_iSizeY)))
    ++m_uIcons;
}

bool Plotsmith::savePrefab(const std::string& sPath) {
  if (!m_pEntities->exportPrefab(sPath, m_pEntities->getEntities())) return false;
  const std::string sKeyed = DirectoryManager::replacePathWithKey(sPath, true);
  const bool bValid = isValidDataPath(sKeyed);
  if (bValid) dropCachedTile(sKeyed);
  // A new prefab's first save makes the document that file, as opening it would: it is saved there
  // again, and it is the prefab being edited, so an instance of itself is refused inside it.
  if (m_pTile && m_pTile->m_bPrefabEdit && m_pTile->m_sName.empty()) {
    std::string sSlashed = bValid ? sKeyed : sPath;
    std::replace(sSlashed.begin(), sSlashed.end(), '\\', '/');
    const size_t uSlash = sSlashed.rfind('/');
    m_pTile->m_sFolder = uSlash == std::string::npos ? std::string() : sSlashed.substr(0, uSlash);
    m_pTile->m_sName = uSlash == std::string::npos ? sSlashed : sSlashed.substr(uSlash + 1);
    setOpenTileRecord(*m_pTile);
    if (m_vecDocumentPaths.empty()) m_vecDocumentPaths.push_back(sSlashed);
    BugSplatUtil::setCrashWorkFile(DirectoryManager::resolvePath(sSlashed));
    markChanged(ChangeFlag::Tile);
  }
  return true;
}

bool Plotsmith::savePrefabDocumentAs(const std::string& sName) {
  if (!m_pTile || !m_pTile->m_bPrefabEdit) return false;
  if (!isValidFileName(sName)) {
    showEditorMessage("ERROR_MESSAGE", "Invalid file name!");
    return false;
  }
  const std::string sPath = m_pEntities->prefabPathFor(sName);
  if (sPath.empty()) {
    showEditorMessage("ERROR_MESSAGE", "A prefab is saved in the Prefabs folder of the custom game being "
                                       "edited, and none is open.");
    return false;
  }
  // Another prefab of that name is replaced only once the user agrees; the answer may come later
  // (a pop-up), and the result tells whether the file was written now.
  if (!DirectoryManager::pathExists(sPath) || sPath == m_pTile->getPath())
    return writePrefabDocumentAs(sPath);
  return askBeforeReplacing(
      "There is already a prefab with the name '" + sName + "' do you want to overwrite it?",
      [this, sPath] { return m_pTile && m_pTile->m_bPrefabEdit && writePrefabDocumentAs(sPath); });
}

bool Plotsmith::writePrefabDocumentAs(const std::string& sPath) {
  const std::string sFolder = m_pEntities->m_sPrefabFolder;
  if (!DirectoryManager::pathExists(sFolder))
    DirectoryManager::createDirectories(DirectoryManager::resolvePath(sFolder));
  if (m_changes.bUndoSnapshotRequested) {
    m_pTile->pushUndoState(false);
    m_changes.bUndoSnapshotRequested = false;
  }
  // The document becomes the file written (savePrefab names a prefab without a name after it); a
  // failed write keeps the name it had.
  const std::string sOldFolder = m_pTile->m_sFolder, sOldName = m_pTile->m_sName;
  m_pTile->m_sFolder.clear();
  m_pTile->m_sName.clear();
  if (!savePrefab(sPath)) {
    m_pTile->m_sFolder = sOldFolder;
    m_pTile->m_sName = sOldName;
    showEditorMessage("ERROR_MESSAGE", "Could not open file '" + sPath + "' for writing.");
    markChanged(ChangeFlag::Tile);
    return false;
  }
  if (!m_vecDocumentPaths.empty()) m_vecDocumentPaths.back() = m_pTile->getPath();
  m_pTile->markSaved();
  m_bChanged = true;
  markChanged(ChangeFlag::Tile);
  return true;
}

uint64_t Plotsmith::undoMemoryUsed() const {
  uint64_t uBytes = m_pTile ? m_pTile->getHistoryBytes() : 0;
  for (const auto& [sPath, state] : m_mapCachedTileStates)
    uBytes += state.pTile ? state.pTile->getHistoryBytes() : 0;
  return uBytes;
}

uint64_t Plotsmith::evictOldestCachedTile() {
  auto oldest = m_mapCachedTileStates.end();
  for (auto it = m_mapCachedTileStates.begin(); it != m_mapCachedTileStates.end(); ++it)
    if (oldest == m_mapCachedTileStates.end() || it->second.iCachedTime < oldest->second.iCachedTime)
      oldest = it;
  if (oldest == m_mapCachedTileStates.end()) return 0;
  const uint64_t uBytes = oldest->second.pTile ? oldest->second.pTile->getHistoryBytes() : 0;
  RW_LOG(UTILS::LogFlag::Default, "Undo memory: the history of '", oldest->first, "' is let go");
  m_mapCachedTileStates.erase(oldest);
  return uBytes;
}

void Plotsmith::dropCachedTile(const std::string& sPath) { m_mapCachedTileStates.erase(sPath); }

} // namespace plotsmith
