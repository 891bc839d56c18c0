// Content that arrives or leaves while the editor runs: installed mods, the user's own contents and
// the workshop items the workshop manager keeps. The blocks and parts mods among them bring their
// shapes to the blueprint kind, the terrain assets mods and custom games their asset, harvestable and
// kinematic sets to those kinds, and the open document is built again so that what was placed before shows
// what it is made of now; the asset library lists what came and stops listing what went.
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileEntityRecords.h"
#include "core/io/PathGlobals.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcCustomGameMod.h"
#include "ugc/UgcManager.h"

#include <algorithm>

namespace plotsmith {

namespace {

// The content manager tells of one content at a time; the core takes lists.
class CoreContentListener final : public UgcListener {
public:
  explicit CoreContentListener(Plotsmith& core) : m_core(core) {}
  void onContentAdded(const std::shared_ptr<UgcBase>& pContent) override {
    m_core.onContentAdded({pContent});
  }
  void onContentRemoved(const std::shared_ptr<UgcBase>& pContent) override {
    m_core.onContentRemoved({pContent});
  }

private:
  Plotsmith& m_core;
};

bool dependsOn(const std::vector<UgcIdPair>& vecDependencies, const UgcBase& content) {
  return std::any_of(vecDependencies.begin(), vecDependencies.end(), [&content](const UgcIdPair& pair) {
    if (pair.m_uFileId != 0) return pair.m_uFileId == content.m_idPair.m_uFileId;
    return !pair.m_localId.isNil() && pair.m_localId == content.m_idPair.m_localId;
  });
}

// The user's own content, or a workshop item the workshop manager keeps.
bool isKeptContent(const UgcBase& content) {
  if (!g_sUserPath.empty() && content.m_sFolderPath.find(g_sUserPath) != std::string::npos) return true;
  return g_rigworkSteamWorkshopManager != nullptr && content.m_idPair.m_uFileId != 0 &&
         g_rigworkSteamWorkshopManager->getWorkshopItems().count(content.m_idPair.m_uFileId) != 0;
}

bool hasShapes(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  return std::any_of(vecContents.begin(), vecContents.end(), [](const std::shared_ptr<UgcBase>& pContent) {
    return pContent && pContent->m_uKind == UgcContentType::BlocksAndPartsMod;
  });
}

} // namespace

void Plotsmith::listenForContent() {
  if (g_rigworkUgcManager != nullptr) {
    m_pContentListener = std::make_unique<CoreContentListener>(*this);
    m_pListenedContent = g_rigworkUgcManager;
    m_pListenedContent->addListener(m_pContentListener.get());
  }
  if (g_rigworkSteamWorkshopManager != nullptr) {
    m_pListenedWorkshop = g_rigworkSteamWorkshopManager;
    m_uWorkshopListener = m_pListenedWorkshop->addItemListener(
        [this](uint64_t /*uFileId*/, const SteamWorkshopManager::WorkshopItem& item) {
          onWorkshopItemUpdated(item.pContent);
        });
  }
}

void Plotsmith::stopListeningForContent() {
  // A manager that went before the core took its listeners with it.
  if (m_pListenedContent != nullptr && m_pListenedContent == g_rigworkUgcManager)
    m_pListenedContent->removeListener(m_pContentListener.get());
  m_pListenedContent = nullptr;
  m_pContentListener.reset();
  if (m_pListenedWorkshop != nullptr && m_pListenedWorkshop == g_rigworkSteamWorkshopManager)
    m_pListenedWorkshop->removeItemListener(m_uWorkshopListener);
  m_pListenedWorkshop = nullptr;
  m_uWorkshopListener = 0;
}

std::vector<std::shared_ptr<UgcBase>>
Plotsmith::filterByActiveCustomGame(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  const std::shared_ptr<UgcBase> pRunning = runningContent();
  if (dynamic_cast<const UgcCustomGameMod*>(pRunning.get()) == nullptr) return vecContents;
  const std::vector<UgcIdPair>& vecDependencies = pRunning->getDependencies();
  std::vector<std::shared_ptr<UgcBase>> vecKept;
  for (const std::shared_ptr<UgcBase>& pContent : vecContents)
    if (pContent && dependsOn(vecDependencies, *pContent)) vecKept.push_back(pContent);
  return vecKept;
}

void Plotsmith::onContentAdded(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  const std::vector<std::shared_ptr<UgcBase>> vecKept = filterByActiveCustomGame(vecContents);
  if (vecKept.empty()) return;
  // The shapes and the asset sets come before the document is built again, so that its blueprints
  // and assets find them.
  bool bChanged = false;
  if (hasShapes(vecKept)) {
    if (auto* pBlueprints = m_pEntities ? m_pEntities->getEntityType<BlueprintEntityType>() : nullptr)
      pBlueprints->loadModShapes(vecKept);
    bChanged = true;
  }
  auto* pAssets = m_pEntities ? m_pEntities->getEntityType<AssetEntityType>() : nullptr;
  auto* pHarvestables = m_pEntities ? m_pEntities->getEntityType<HarvestableEntityType>() : nullptr;
  for (const std::shared_ptr<UgcBase>& pContent : vecKept) {
    if (!pContent) continue;
    if (pAssets != nullptr) bChanged = pAssets->loadContent(*pContent) || bChanged;
    if (pHarvestables != nullptr) bChanged = pHarvestables->loadContent(*pContent) || bChanged;
  }
  if (bChanged) rebuildDocument();
  // Content that neither lies in the user's own folders nor is a workshop item the workshop
  // manager keeps does not stay in the catalogue.
  std::vector<std::shared_ptr<UgcBase>> vecPassing;
  for (const std::shared_ptr<UgcBase>& pContent : vecKept)
    if (pContent && !isKeptContent(*pContent)) vecPassing.push_back(pContent);
  if (pHarvestables != nullptr && !vecPassing.empty()) pHarvestables->removeContents(vecPassing);
  if (pAssets != nullptr && !vecPassing.empty()) pAssets->removeContents(vecPassing);
  if (m_pInterface && m_pInterface->m_pAssetLibraryWindow) m_pInterface->m_pAssetLibraryWindow->reload();
}

void Plotsmith::onContentRemoved(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  const std::vector<std::shared_ptr<UgcBase>> vecKept = filterByActiveCustomGame(vecContents);
  if (vecKept.empty()) return;
  if (auto* pAssets = m_pEntities ? m_pEntities->getEntityType<AssetEntityType>() : nullptr)
    pAssets->removeContents(vecKept);
  if (auto* pHarvestables = m_pEntities ? m_pEntities->getEntityType<HarvestableEntityType>() : nullptr)
    pHarvestables->removeContents(vecKept);
  if (m_pInterface && m_pInterface->m_pAssetLibraryWindow) m_pInterface->m_pAssetLibraryWindow->reload();
}

void Plotsmith::onWorkshopItemUpdated(const std::shared_ptr<UgcBase>& pContent) {
  if (!pContent) return;
  const std::vector<std::shared_ptr<UgcBase>> vecKept = filterByActiveCustomGame({pContent});
  if (vecKept.empty()) return;
  bool bChanged = false;
  if (hasShapes(vecKept)) {
    if (auto* pBlueprints = m_pEntities ? m_pEntities->getEntityType<BlueprintEntityType>() : nullptr)
      pBlueprints->loadModShapes(vecKept);
    bChanged = true;
  }
  if (auto* pAssets = m_pEntities ? m_pEntities->getEntityType<AssetEntityType>() : nullptr)
    bChanged = pAssets->loadContent(*vecKept.front()) || bChanged;
  if (auto* pHarvestables = m_pEntities ? m_pEntities->getEntityType<HarvestableEntityType>() : nullptr)
    bChanged = pHarvestables->loadContent(*vecKept.front()) || bChanged;
  if (bChanged) rebuildDocument();
  if (m_pInterface && m_pInterface->m_pAssetLibraryWindow) m_pInterface->m_pAssetLibraryWindow->reload();
}

void Plotsmith::rebuildDocument() {
  if (!m_pTile || !m_pTileEntities || m_pTile->getHistory().empty()) return;
  // An edit that has not settled yet is kept as an undo state before the state is read back.
  if (m_changes.bUndoSnapshotRequested) m_pTile->pushUndoState(false);
  m_changes.bUndoSnapshotRequested = false;
  m_pTileEntities->m_bRecreateAll = true;
  m_pTile->reloadCurrent();
  m_pTileEntities->m_bRecreateAll = false;
  // What the reload itself reports is the state as it was.
  m_changes.bUndoSnapshotRequested = false;
  m_bUndoRequested = false;
  m_iSnapshotHoldFrames = 2;
  ++m_uDocumentRebuilds;
  markChanged(ChangeFlag::Entities);
}

} // namespace plotsmith
