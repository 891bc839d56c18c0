#include "MapwrightCommon/EditorWorld.h"

#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightTerrain2.h"
#include "MapwrightCommon/MapwrightTerrainGenerator.h"
#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/BugSplatUtil.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "renderer/Frustum.h"
#include "renderer/IconGenerator.h"
#include "renderer/LineBatch.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"
#include "world/StaticAssetRendering.h"
#include "world/Terrain3.h"
#include "world/Terrain3Assets.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace mw {

namespace {

constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 4500.0f;
const IntPos kNoExtent{0, 0};
// The highlight is drawn in the last visualisation queues, which clear depth first: the outline
// shows over the ground and over whatever a tile raises on it.
constexpr uint64_t kHighlightQueues = 0x80000000ull;
constexpr float kHighlightLineWidth = 6.0f;
// The box's edge is its footprint's side times this; the outline is drawn on the footprint.
constexpr float kHighlightEdgeScale = 1.95f;

uint32_t packColour(const Color& colour) {
  auto byte = [](float f) { return uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return byte(colour.r) << 24 | byte(colour.g) << 16 | byte(colour.b) << 8 | byte(colour.a);
}

bool isNil(const UgcIdPair& pair) { return pair.m_uFileId == 0 && pair.m_localId.isNil(); }

// Sorted by local id byte by byte, pairs equal in both fields once.
void sortDependencies(std::vector<UgcIdPair>& vecPairs) {
  std::stable_sort(vecPairs.begin(), vecPairs.end(), [](const UgcIdPair& a, const UgcIdPair& b) {
    return std::memcmp(a.m_localId.m_arrBytes.data(), b.m_localId.m_arrBytes.data(), 16) < 0;
  });
  vecPairs.erase(std::unique(vecPairs.begin(), vecPairs.end(), UgcIdPairEqual()), vecPairs.end());
}

// The user content whose folder holds the file (a data path), or none.
std::shared_ptr<UgcBase> contentHolding(const std::string& sPath) {
  if (g_rigworkUgcManager == nullptr || sPath.empty()) return nullptr;
  const std::filesystem::path file =
      std::filesystem::path(DirectoryManager::resolvePath(sPath)).lexically_normal();
  for (const std::shared_ptr<UgcBase>& pContent : g_rigworkUgcManager->getActiveContents()) {
    if (!pContent || pContent->m_sFolderPath.empty()) continue;
    const std::filesystem::path folder = std::filesystem::path(pContent->m_sFolderPath).lexically_normal();
    // A whole-component prefix: "Worlds/ab" does not hold "Worlds/abc/x.world".
    auto itFolder = folder.begin(), itFile = file.begin();
    while (itFolder != folder.end() && itFile != file.end() && *itFolder == *itFile)
      ++itFolder, ++itFile;
    if ((itFolder == folder.end() || itFolder->empty()) && itFile != file.end()) return pContent;
  }
  return nullptr;
}

// The picture beside a world file: the same name with ".png".
std::string previewPathOf(const std::string& sWorldPath) {
  const size_t uDot = sWorldPath.rfind(".world");
  return uDot == std::string::npos ? std::string() : sWorldPath.substr(0, uDot) + ".png";
}

// A world that does not open is said, with why, in the log and in a message; the open world stays.
void refuseWorld(const std::string& sPath, const std::string& sWhy) {
  const std::string sText = "Could not open the world '" + sPath + "': " + sWhy;
  RW_LOG_ERROR(__FILE__, ":", __LINE__, " ", sText);
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postMessage("#{ERRMSG_TITLE_ERROR}", sText, false, [] {});
}

} // namespace

size_t UgcIdPairHash::operator()(const UgcIdPair& pair) const noexcept {
  uint8_t arrBytes[24];
  std::memcpy(arrBytes, &pair.m_uFileId, 8);
  std::memcpy(arrBytes + 8, pair.m_localId.m_arrBytes.data(), 16);
  return size_t(XXH3_64bits_withSeed(arrBytes, sizeof(arrBytes), 0));
}

EditorWorld::EditorWorld() = default;

EditorWorld::~EditorWorld() { shutdown(); }

void EditorWorld::markRedraw() const {
  if (Mapwright* pEditor = Mapwright::Get()) pEditor->m_bRedraw = true;
}

void EditorWorld::initialise(const std::string& sScriptPath) {
  if (m_pTerrainGenerator) return;
  m_pTerrainGenerator = std::make_shared<terrain::MapwrightTerrainGenerator>(
      sScriptPath.empty() ? std::string(terrain::MapwrightTerrainGenerator::kScriptPath) : sScriptPath);
  m_pTerrainGenerator->init(0, 0, -1);
  // A custom game's layout names its own tiles by "$CONTENT_DATA": the preview reads them from it.
  if (const std::shared_ptr<UgcBase> pActive = activeContent();
      pActive && pActive->m_uKind == UgcContentType::CustomGameMod)
    m_pTerrainGenerator->useContent(pActive->getLocalId());
  m_pTerrain = std::make_unique<MapwrightTerrain2>();
  m_pTerrain->init();
  if (const std::shared_ptr<terrain::Terrain3> pTerrain = m_pTerrain->getTerrain3())
    pTerrain->setGenerator(m_pTerrainGenerator);
  // The tiles of the installed tile contents need what they depend on.
  if (g_rigworkUgcManager != nullptr) {
    std::vector<UgcIdPair> vecDependencies;
    for (const std::shared_ptr<UgcBase>& pTile : g_rigworkUgcManager->getContentsOfKind(UgcContentType::Tile))
      for (const UgcIdPair& pair : pTile->getDependencies())
        vecDependencies.push_back(pair);
    sortDependencies(vecDependencies);
    requestDownload(vecDependencies, false,
                    [this, vecDependencies] { installDependencies(vecDependencies); });
  }
}

void EditorWorld::requestDownload(const std::vector<UgcIdPair>& vecContents, bool bRecursive,
                                  std::function<void()> fnDone) {
  if (vecContents.empty() || g_rigworkSteamWorkshopManager == nullptr) {
    fnDone();
    return;
  }
  // The workshop calls back from its own update, which may come after this world is gone.
  const std::weak_ptr<int> pAlive = m_pAlive;
  g_rigworkSteamWorkshopManager->downloadContents(
      vecContents,
      [pAlive, fnDone = std::move(fnDone)] {
        if (!pAlive.expired()) fnDone();
      },
      bRecursive);
}

void EditorWorld::discard() {
  if (!m_pWorldData) return;
  // The shared resource keeps what its file holds; a world never saved has nothing to go back to.
  if (m_pWorldData->m_pResource && m_pWorldData->m_pResource->getBaseline())
    m_pWorldData->m_pResource->revert();
  m_pWorldData.reset();
}

void EditorWorld::resetGenerator(const IntPos& oldMin, const IntPos& oldEnd) {
  if (!m_pTerrainGenerator || !m_pWorldData) return;
  m_pTerrainGenerator->reset(m_pWorldData->m_minCell, m_pWorldData->m_endCell, m_pWorldData->toJson(), oldMin,
                             oldEnd);
}

void EditorWorld::newWorld(const IntPos& minCell, const IntPos& endCell) {
  IntPos oldMin = kNoExtent, oldEnd = kNoExtent;
  if (m_pWorldData) {
    oldMin = m_pWorldData->m_minCell;
    oldEnd = m_pWorldData->m_endCell;
    discard();
  }
  m_pWorldData = WorldData::create(minCell, endCell, nullptr);
  m_worldId = UgcIdPair{};
  if (m_pWorldData) {
    if (Mapwright* pEditor = Mapwright::Get()) m_pWorldData->setTileTable(&pEditor->getTiles());
    resetGenerator(oldMin, oldEnd);
    // Every cell was queued by the reset: nothing is left to push.
    m_pWorldData->collectChangedCells();
  }
  markRedraw();
}

void EditorWorld::openWorld(const std::string& sPath) {
  const std::string sKeyPath =
      DirectoryManager::isMacroPath(sPath) ? sPath : DirectoryManager::replacePathWithKey(sPath, true);
  if (!DirectoryManager::validatePath(sKeyPath, "")) {
    refuseWorld(sPath, "it lies outside the game's data and user folders");
    return;
  }
  // A crash while the world loads or is edited carries the world file.
  BugSplatUtil::setCrashWorkFile(DirectoryManager::resolvePath(sKeyPath));
  const std::shared_ptr<UgcBase> pContent = contentHolding(sKeyPath);
  if (pContent && pContent->m_uKind == UgcContentType::World) {
    // The tiles the world uses, and what they need, come from the workshop first; a download that
    // fails never calls back and the open world stays. The world takes the content's id only once
    // it has loaded, so a failed load keeps the open world's id.
    const UgcIdPair worldId = pContent->m_idPair;
    requestDownload(pContent->getDependencies(), true, [this, sKeyPath, worldId] {
      if (loadWorld(sKeyPath)) m_worldId = worldId;
    });
  } else {
    loadWorld(sKeyPath);
  }
  markRedraw();
}

bool EditorWorld::loadWorld(const std::string& sPath) {
  if (!DirectoryManager::validatePath(sPath, "")) {
    refuseWorld(sPath, "it lies outside the game's data and user folders");
    return false;
  }
  std::unique_ptr<WorldData> pLoaded = WorldData::load(sPath);
  if (!pLoaded) {
    // The reader has logged what it found.
    refuseWorld(sPath, DirectoryManager::pathExists(sPath) ? "the file is damaged or is not a world file"
                                                           : "there is no such file");
    return false;
  }
  IntPos oldMin = kNoExtent, oldEnd = kNoExtent;
  if (m_pWorldData) {
    oldMin = m_pWorldData->m_minCell;
    oldEnd = m_pWorldData->m_endCell;
    discard();
  }
  m_pWorldData = std::move(pLoaded);
  m_worldId = UgcIdPair{};
  Mapwright* pEditor = Mapwright::Get();
  if (pEditor) m_pWorldData->setTileTable(&pEditor->getTiles());
  resetGenerator(oldMin, oldEnd);
  if (const std::shared_ptr<UgcBase> pContent = contentHolding(sPath); pContent && pEditor) {
    std::vector<std::shared_ptr<UgcTile>> vecTiles;
    for (const UgcIdPair& pair : pContent->getDependencies()) {
      const std::shared_ptr<UgcBase> pDependency = g_rigworkUgcManager->getContent(pair);
      if (pDependency && pDependency->m_uKind == UgcContentType::Tile)
        vecTiles.push_back(std::static_pointer_cast<UgcTile>(pDependency));
    }
    pEditor->addTiles(vecTiles);
  }
  if (pEditor) pEditor->setWorldExtent(m_pWorldData->m_minCell, m_pWorldData->m_endCell);
  // The reset queued every cell already.
  m_pWorldData->collectChangedCells();
  markRedraw();
  return true;
}

std::string EditorWorld::getWorldPath() const {
  return m_pWorldData && m_pWorldData->m_pResource ? m_pWorldData->m_pResource->getPath() : std::string();
}

bool EditorWorld::save() {
  if (!m_pWorldData) return false;
  if (getWorldPath().empty()) {
    promptSaveAs();
    return false;
  }
  const std::vector<UgcIdPair> vecDependencies = collectDependencies();
  if (const std::shared_ptr<UgcBase> pContent = contentHolding(getWorldPath())) {
    pContent->setDependencies(vecDependencies);
    pContent->load();
  }
  const bool bSaved = m_pWorldData->save(vecDependencies);
  if (bSaved) writePreview(previewPathOf(getWorldPath()));
  markRedraw();
  return bSaved;
}

void EditorWorld::promptSaveAs() {
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postInput(
        "#{MAPWRIGHT_WORLD_SAVEAS}", [this](const std::string& sName) { saveAs(sName); }, 100);
  markRedraw();
}

bool EditorWorld::saveAs(const std::string& sName) {
  if (!m_pWorldData) return false;
  if (!isValidFileName(sName)) {
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("#{MAPWRIGHT_INVALID_NAME}", "", false, [this] { promptSaveAs(); });
    return false;
  }
  if (const std::shared_ptr<UgcBase> pActive = activeContent()) return saveIntoContent(pActive, sName, false);
  if (g_rigworkUgcManager == nullptr) {
    RW_LOG_ERROR("World '", sName, "' cannot be saved: there is no content manager");
    return false;
  }
  const std::vector<UgcIdPair> vecDependencies = collectDependencies();
  const std::shared_ptr<UgcWorld> pCreated = UgcManager::createWorld(g_sWorldsPath);
  if (!pCreated) return false;
  pCreated->setDescriptionString("name", sName);
  pCreated->setDependencies(vecDependencies);
  const std::string sWorldPath =
      DirectoryManager::replacePathWithKey(pCreated->m_sFolderPath + "/" + sName + ".world", true);
  bool bSaved = false;
  if (DirectoryManager::isMacroPath(sWorldPath)) {
    BugSplatUtil::setCrashWorkFile(DirectoryManager::resolvePath(sWorldPath));
    bSaved = m_pWorldData->saveAs(sWorldPath, vecDependencies);
  }
  if (!bSaved) {
    // Nothing of a world that was not written is kept: no content is listed for it, and the
    // folder made for it goes again. The world open stays the document, unsaved.
    std::error_code error;
    std::filesystem::remove_all(pCreated->m_sFolderPath, error);
    BugSplatUtil::setCrashWorkFile(getWorldPath().empty() ? std::string()
                                                          : DirectoryManager::resolvePath(getWorldPath()));
    RW_LOG_ERROR("World '", sName, "' could not be saved to ", sWorldPath);
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("#{ERRMSG_TITLE_ERROR}",
                                         "The world '" + sName + "' could not be saved.", false, {});
    markRedraw();
    return false;
  }
  writePreview(previewPathOf(sWorldPath));
  // The content is listed once its world file lies in its folder.
  if (const std::shared_ptr<UgcBase> pAdded = g_rigworkUgcManager->addContent(*pCreated)) {
    m_worldId = pAdded->m_idPair;
  }
  markRedraw();
  return true;
}

bool EditorWorld::saveIntoContent(const std::shared_ptr<UgcBase>& pContent, const std::string& sName,
                                  bool bReplace) {
  const std::string sContentName = pContent->getDescriptionString("name");
  auto refuse = [&](const std::string& sWhy) {
    RW_LOG_ERROR("World '", sName, "' could not be saved into '", sContentName, "': ", sWhy);
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("#{ERRMSG_TITLE_ERROR}",
                                         "The world '" + sName + "' could not be saved: " + sWhy, false, {});
    markRedraw();
    return false;
  };
  // Only a custom game ships worlds of its own.
  if (pContent->m_uKind != UgcContentType::CustomGameMod || pContent->m_sDirectoryKey.empty())
    return refuse("the content '" + sContentName + "' has no worlds folder");
  const std::string sFolder = pContent->m_sDirectoryKey + "/Terrain/Worlds";
  const std::string sWorldPath = sFolder + "/" + sName + ".world";
  // A world of that name in the content is the modder's work: it is replaced only after a yes.
  if (!bReplace && DirectoryManager::pathExists(sWorldPath) && sWorldPath != getWorldPath() &&
      g_rigworkPopUpManager != nullptr) {
    g_rigworkPopUpManager->postYesNo(
        "#{MENU_YN_TITLE_ARE_YOU_SURE}",
        "The world '" + sName + "' already exists in '" + sContentName + "'. Replace it?",
        [this, pContent, sName] { saveIntoContent(pContent, sName, true); }, [] {});
    markRedraw();
    return false;
  }
  if (const std::error_code error = DirectoryManager::createDirectories(sFolder))
    return refuse("its folder '" + sFolder + "' could not be made (" + error.message() + ")");
  // The content lists its worlds from the folder it found when it was read.
  if (pContent->m_sWorldsFolder.empty()) pContent->locateWorldsFolder();
  const std::vector<UgcIdPair> vecDependencies = collectDependencies();
  BugSplatUtil::setCrashWorkFile(DirectoryManager::resolvePath(sWorldPath));
  if (!m_pWorldData->saveAs(sWorldPath, vecDependencies)) {
    BugSplatUtil::setCrashWorkFile(getWorldPath().empty() ? std::string()
                                                          : DirectoryManager::resolvePath(getWorldPath()));
    return refuse("the file '" + sWorldPath + "' could not be written");
  }
  writePreview(previewPathOf(sWorldPath));
  markRedraw();
  return true;
}

std::shared_ptr<UgcBase> EditorWorld::getDeletableContent() const {
  std::shared_ptr<UgcBase> pContent = contentHolding(getWorldPath());
  // A content installed from the workshop, or one of the game's own, keeps its worlds: only the
  // player's own item can lose its folder.
  if (!pContent || g_rigworkUgcManager == nullptr || !g_rigworkUgcManager->isInUserFolder(*pContent))
    return nullptr;
  return pContent;
}

void EditorWorld::promptDelete() {
  if (g_rigworkPopUpManager != nullptr) {
    if (const std::shared_ptr<UgcBase> pContent = getDeletableContent()) {
      g_rigworkPopUpManager->postYesNo(
          "#{MENU_YN_MESSAGE_CONFIRM}",
          "This action will delete your local world.\nAny world on workshop will stay.",
          [this, sPath = getWorldPath(), pContent] { deleteWorld(sPath, pContent); }, [] {});
    } else {
      g_rigworkPopUpManager->postMessage("#{ERRMSG_TITLE_ERROR}", "", false, [] {});
    }
  }
  markRedraw();
}

void EditorWorld::deleteWorld(const std::string& sPath, const std::shared_ptr<UgcBase>& pContent) {
  // The editor leaves the world first, so that nothing shows or saves what goes.
  if (Mapwright* pEditor = Mapwright::Get())
    pEditor->setWorldSize(8);
  else
    newWorld({-4, -4}, {4, 4});
  if (!pContent || g_rigworkUgcManager == nullptr) return;
  if (pContent->m_uKind == UgcContentType::World) {
    RW_LOG(UTILS::LogFlag::UGC, "Deleting the world '", pContent->getDescriptionString("name"), "'");
    g_rigworkUgcManager->removeContent(pContent->getLocalId());
  } else if (pContent->m_uKind == UgcContentType::CustomGameMod) {
    // The custom game stays; the world leaves its worlds folder with its picture, so that no list
    // offers it again.
    for (const std::string& sFile : {sPath, previewPathOf(sPath)}) {
      if (sFile.empty() || contentHolding(sFile) != pContent) continue;
      std::error_code error;
      std::filesystem::remove(DirectoryManager::resolvePath(sFile), error);
      if (error) RW_LOG_ERROR("Failed to delete '", sFile, "': ", error.message());
    }
  } else if (g_rigworkPopUpManager != nullptr) {
    g_rigworkPopUpManager->postMessage("#{ERRMSG_TITLE_ERROR}", "", false, [] {});
  }
  markRedraw();
}

bool EditorWorld::writePreview(const std::string& sPath) const {
  // The picture is drawn by the renderer: without one (a tool without a window) there is none.
  if (sPath.empty() || !m_pWorldData || g_rigworkRenderStateManager == nullptr) return false;
  IconGenerator generator;
  const bool bWritten =
      generator.createWorldIcon(sPath, uint32_t(m_pWorldData->m_endCell.x - m_pWorldData->m_minCell.x),
                                uint32_t(m_pWorldData->m_endCell.y - m_pWorldData->m_minCell.y), true);
  // The GUI keeps a picture's first load: open windows (the world list's card) show the new one.
  if (bWritten && g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->reloadTexture(sPath);
  return bWritten;
}

bool EditorWorld::hasUnsavedChanges() const {
  if (!m_pWorldData || !m_pWorldData->m_pResource || !m_pWorldData->m_pResource->getDocument()) return true;
  const DynamicDataResource& resource = *m_pWorldData->m_pResource;
  const uint64_t uHash = resource.getDocument()->m_root.hash(0);
  if (resource.getBaseline() && resource.getBaseline()->m_root.hash(0) == uHash) return false;
  return uHash != m_pWorldData->m_uInitialHash;
}

bool EditorWorld::hasTileAt(const IntPos& cell) const {
  return m_pWorldData && m_pWorldData->getTileHash(cell) != 0 && m_pWorldData->isTileIntact(cell);
}

void EditorWorld::undo() {
  if (m_pWorldData && m_pWorldData->m_pResource) {
    DynamicDataResource& resource = *m_pWorldData->m_pResource;
    if (resource.isUndoPending()) resource.pushUndoState(false);
    resource.undo();
  }
  applyChangedCells();
}

void EditorWorld::redo() {
  if (m_pWorldData && m_pWorldData->m_pResource) m_pWorldData->m_pResource->redo();
  applyChangedCells();
}

void EditorWorld::paintCorners(const IntPos& firstCorner, int32_t iValue, int32_t iBrushSize) {
  if (m_pWorldData) {
    for (int32_t i = 0; i < iBrushSize; ++i)
      for (int32_t j = 0; j < iBrushSize; ++j) {
        DynamicData::Value& corner = m_pWorldData->getCorner({firstCorner.x + j, firstCorner.y + i});
        if (DynamicData::Object* pCorner = corner.getObject()) {
          const uint64_t uType = DynamicData::nameHash("type");
          const DynamicData::ValueTag tag = pCorner->find(uType).tag();
          if (tag == DynamicData::ValueTag::Int || tag == DynamicData::ValueTag::Uint)
            pCorner->set(uType, DynamicData::Value::fromInt(iValue));
        }
        m_pWorldData->markChanged();
      }
  }
  applyChangedCells();
}

void EditorWorld::applyChangedCells() {
  if (m_pWorldData && m_pTerrainGenerator) {
    WorldChangeSet changes = m_pWorldData->collectChangedCells();
    if (!changes.m_vecCells.empty()) m_pTerrainGenerator->queueChange(changes.m_vecCells, changes.m_update);
  }
  markRedraw();
}

void EditorWorld::setHighlight(const IntPos& cell, int32_t iSize, const Color& colour) {
  uint64_t uKey = XXH3_64bits_withSeed(&cell, sizeof(cell), 0);
  uKey = XXH3_64bits_withSeed(&iSize, sizeof(iSize), uKey);
  uKey = XXH3_64bits_withSeed(&colour, sizeof(colour), uKey);
  if (uKey == m_uHighlightHash) return;
  m_uHighlightHash = uKey;
  m_highlightColour = colour;
  ++m_uHighlightUploads;
  if (m_pColourBuffer != nullptr) m_pColourBuffer->writeData(&colour, sizeof(colour));
  m_bHighlightDirty = true;
  m_iHighlightEdge = int32_t(float(iSize * 64) * kHighlightEdgeScale);
  m_highlightCentre = Vec3(float(iSize * 32 + cell.x * 64), float(iSize * 32 + cell.y * 64), 0.0f);
  m_bHighlightVisible = true;
}

void EditorWorld::hideHighlight() {
  m_bHighlightVisible = false;
  m_iHighlightEdge = 0;
  m_highlightCentre = Vec3(0.0f);
  m_uHighlightHash = 0;
  m_bHighlightDirty = true;
}

void EditorWorld::drawHighlight() {
  if (!m_pHighlightLines) {
    if (m_bHighlightTried || g_rigworkResourceManager == nullptr || g_rigworkMaterialManager == nullptr)
      return;
    m_bHighlightTried = true;
    // Rewritten whenever the highlighted cell or tool changes: a buffer the CPU writes.
    m_pColourBuffer = g_rigworkResourceManager->createBuffer(
        &m_highlightColour, sizeof(m_highlightColour), sizeof(m_highlightColour),
        resource::BufferType_Constant, "CB_VISUALIZATION_COL", resource::BufferUsage_Dynamic);
    if (m_pColourBuffer == nullptr) RW_ASSERT_TEXT("m_pColourBuffer");
    m_pHighlightLines = std::make_unique<LineBatch>();
    m_pHighlightLines->create("Visualization", kHighlightQueues, nullptr, kHighlightLineWidth, 0.0f);
    m_bHighlightDirty = true;
  }
  if (!m_bHighlightDirty) return;
  m_bHighlightDirty = false;
  m_pHighlightLines->clear();
  if (!m_bHighlightVisible || m_iHighlightEdge <= 0) return;
  const float fHalf = float(m_iHighlightEdge) / kHighlightEdgeScale * 0.5f;
  const float fX = m_highlightCentre.x, fY = m_highlightCentre.y, fZ = m_highlightCentre.z;
  const uint32_t uColour = packColour(m_highlightColour);
  const float arrCorners[5][2] = {{fX - fHalf, fY - fHalf},
                                  {fX + fHalf, fY - fHalf},
                                  {fX + fHalf, fY + fHalf},
                                  {fX - fHalf, fY + fHalf},
                                  {fX - fHalf, fY - fHalf}};
  for (int i = 0; i < 4; ++i)
    m_pHighlightLines->addLine(LineBatch::Line{
        {arrCorners[i][0], arrCorners[i][1], fZ}, {arrCorners[i + 1][0], arrCorners[i + 1][1], fZ}, uColour});
  m_pHighlightLines->submit();
}

void EditorWorld::releaseHighlight() {
  if (m_pHighlightLines) m_pHighlightLines->destroy();
  m_pHighlightLines.reset();
  if (m_pColourBuffer != nullptr && g_rigworkResourceManager != nullptr)
    g_rigworkResourceManager->destroyBuffer(m_pColourBuffer);
  m_pColourBuffer = nullptr;
  m_bHighlightTried = false;
}

std::vector<UgcIdPair> EditorWorld::collectDependencies() const {
  std::vector<UgcIdPair> vecPairs;
  const Mapwright* pEditor = Mapwright::Get();
  if (!m_pWorldData || !pEditor) return vecPairs;
  const DynamicData::Array& cells = m_pWorldData->getCellData();
  for (size_t i = 0; i < cells.size(); ++i) {
    const std::string path(cells.at(i).getObject()
                               ? cells.at(i).getObject()->find(DynamicData::nameHash("path")).asString("")
                               : "");
    const TileInfo& tile = pEditor->getTile(TileTable::keyOf(path));
    if (!isNil(tile.m_content)) vecPairs.push_back(tile.m_content);
  }
  sortDependencies(vecPairs);
  return vecPairs;
}

void EditorWorld::installDependencies(const std::vector<UgcIdPair>& vecContents) {
  if (g_rigworkUgcManager == nullptr) return;
  std::vector<UgcIdPair> vecNew;
  for (const UgcIdPair& pair : vecContents)
    if (!m_setInstalledIds.count(pair) && g_rigworkUgcManager->getContent(pair)) vecNew.push_back(pair);
  if (vecNew.empty()) return;
  g_rigworkUgcManager->installContents(vecNew);
  // Only what is installed now counts: a content that failed is tried again by a later call.
  std::vector<std::shared_ptr<UgcBase>> vecInstalled;
  for (const UgcIdPair& pair : vecNew) {
    const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContent(pair);
    const auto& installed = g_rigworkUgcManager->getInstalledContents();
    if (pContent && std::find(installed.begin(), installed.end(), pContent) != installed.end()) {
      m_setInstalledIds.insert(pair);
      vecInstalled.push_back(pContent);
    }
  }
  loadContentAssets(vecInstalled);
}

void EditorWorld::loadContentAssets(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  if (vecContents.empty()) return;
  const std::shared_ptr<terrain::Terrain3> pTerrain = m_pTerrain ? m_pTerrain->getTerrain3() : nullptr;
  if (!pTerrain) {
    RW_ASSERT_TEXT(m_pTerrain ? "m_pTerrain->getTerrain3()" : "m_pTerrain");
    return;
  }
  const std::shared_ptr<terrain::Terrain3Assets>& pAssets = pTerrain->getAssets();
  terrain::StaticAssetRendering* pRendering = pAssets ? pAssets->getRendering().get() : nullptr;
  if (pRendering == nullptr) return;
  // The asset sets are filled while no task of the preview reads them.
  pTerrain->waitForTask();
  // The tiles of a content place its own assets, harvestables and kinematics: the preview draws
  // them once their sets are known. A list the content does not have is skipped.
  for (const std::shared_ptr<UgcBase>& pContent : vecContents) {
    if (!pContent->m_sAssetSetsPath.empty()) pRendering->loadAssetSetList(pContent->m_sAssetSetsPath);
    if (!pContent->m_sKinematicSetsPath.empty())
      pRendering->loadSetList(pContent->m_sKinematicSetsPath, true);
    if (!pContent->m_sHarvestableSetsPath.empty())
      pRendering->loadSetList(pContent->m_sHarvestableSetsPath, false);
  }
}

void EditorWorld::update(float fDt, const Mat4& view, const Mat4& projection, float fViewportHeight) {
  drawHighlight();
  if (!m_pTerrainGenerator) return;
  const std::vector<IntPos> vecCells = m_pTerrainGenerator->takePendingCells();
  const std::shared_ptr<terrain::Terrain3> pTerrain = m_pTerrain ? m_pTerrain->getTerrain3() : nullptr;
  if (!pTerrain) return;
  for (const IntPos& cell : vecCells)
    pTerrain->addChangedCell(cell.x, cell.y);
  Frustum frustum{};
  Frustum::build(frustum, view, projection, kFarPlane, kNearPlane, fViewportHeight);
  pTerrain->setCentre(0, 0);
  pTerrain->collectAssetInstances(frustum);
  pTerrain->update(fDt);
}

void EditorWorld::setCellVolume(std::shared_ptr<rend::Renderable> pCellVolume) {
  auto list = [](const rend::Renderable& renderable) -> RenderableList* {
    return g_rigworkRenderStateManager != nullptr && renderable.m_eScene < RenderStateManager::Scene_COUNT
               ? g_rigworkRenderStateManager->getRenderableList(renderable.m_eScene)
               : nullptr;
  };
  if (m_pCellVolume)
    if (RenderableList* pList = list(*m_pCellVolume)) pList->removeRenderable(m_pCellVolume.get());
  m_pCellVolume = std::move(pCellVolume);
  if (m_pCellVolume)
    if (RenderableList* pList = list(*m_pCellVolume)) pList->addRenderable(m_pCellVolume.get());
}

void EditorWorld::shutdown() {
  setCellVolume(nullptr);
  if (m_pTerrain) {
    if (const std::shared_ptr<terrain::Terrain3> pTerrain = m_pTerrain->getTerrain3())
      pTerrain->waitForTask();
    m_pTerrain.reset();
  }
  discard();
  m_pTerrainGenerator.reset();
  releaseHighlight();
  m_pAlive.reset();
  if (g_rigworkUgcManager != nullptr && !m_setInstalledIds.empty()) g_rigworkUgcManager->uninstallAll();
  m_setInstalledIds.clear();
}

} // namespace mw
