// The asset library's list: what every shown kind offers, named, given its icon, filtered by the
// categories, data roots and search words, sorted by name and put into the item box.
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/DecalEntityType.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/NodeDefinitions.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "editor/DataLibrary.h"
#include "gameplay/InventoryItemDescriptions.h"
#include "renderer/DecalManager.h"
#include "shape/ShapeManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <locale>

namespace plotsmith {

namespace {
// The empty test comes first because back() is undefined on an empty string. "Icons" and "Icons/"
// both give "Icons/a.png", and an empty folder gives "a.png" without a leading slash.
std::string joinPath(const std::string& sFolder, const std::string& sName) {
  if (sFolder.empty() || sFolder.back() == '/') return sFolder + sName;
  return sFolder + "/" + sName;
}

// The shape flags of parts that are not offered by themselves in a search by words: blocks,
// slants, bearings, springs, pistons and generic rotational parts.
constexpr uint32_t kUnlistedShapeFlags = 0x40 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000;
} // namespace

// Null when there are no entities, no decal kind or no catalogue in it; rebuildList then leaves
// the decals out.
const DecalManager* AssetLibraryWindow::decalManager() const {
  const DecalEntityType* pDecals =
      m_pCore->m_pEntities != nullptr ? m_pCore->m_pEntities->getEntityType<DecalEntityType>() : nullptr;
  return pDecals != nullptr ? pDecals->decalManager() : nullptr;
}

// Removes at most one prefix, the first in the list's order that fits: with "hvs_" and
// "harvestable_", the name "hvs_harvestable_oak" becomes "harvestable_oak". Case matters, and a
// name shorter than the prefix simply does not match.
std::string AssetLibraryWindow::stripFirstPrefix(const std::string& sName,
                                                 const std::vector<std::string>& vecPrefixes) {
  for (const std::string& sPrefix : vecPrefixes)
    if (sName.compare(0, sPrefix.size(), sPrefix) == 0) return sName.substr(sPrefix.size());
  return sName;
}

// Equal sizes stand for "all active", which relies on the active set holding nothing but known
// categories. As soon as one category is off, an item needs at least one active category, so items
// without any disappear.
bool AssetLibraryWindow::passesCategoryFilter(const std::vector<std::string>& vecCategories) const {
  if (m_setActiveCategories.size() == m_setCategories.size()) return true;
  for (const std::string& sCategory : vecCategories)
    if (m_setActiveCategories.count(sCategory) != 0) return true;
  return false;
}

// Compares by the root's key, so the keys in the active set must be spelled as findKeyForPath
// returns them. Unlike the category test there is no shortcut for "all active": a path under a
// root that the menu does not list is rejected.
bool AssetLibraryWindow::passesDataRootFilter(const std::string& sPath) const {
  return m_setActiveDataRoots.count(DirectoryManager::findKeyForPath(sPath)) != 0;
}

// Each word must occur somewhere in the name, in any order and also inside other words: "rock big"
// finds "BigRock_02". The words are lower-case already, so only the name is converted here.
bool AssetLibraryWindow::passesWordFilter(const std::string& sName) const {
  if (m_vecSearchWords.empty()) return true;
  std::string sLower = sName;
  const std::locale locale;
  for (char& c : sLower)
    c = std::tolower(c, locale);
  for (const std::string& sWord : m_vecSearchWords)
    if (sLower.find(sWord) == std::string::npos) return false;
  return true;
}

// A missing icon is remembered as an empty string, so the disk is asked once per uuid and not on
// every rebuild, which runs at each filter click.
std::string AssetLibraryWindow::cachedIcon(const Uuid& uuid, const std::string& sDirectory) {
  const auto found = m_mapUuidIcons.find(uuid);
  if (found != m_mapUuidIcons.end()) return found->second;
  std::string sIcon = joinPath(sDirectory, uuid.toString() + ".png");
  // Paths are kept in their key form; a plain path is converted first, and one that cannot be
  // converted to anything ends up without an icon.
  if (!DirectoryManager::isMacroPath(sIcon)) sIcon = DirectoryManager::replacePathWithKey(sIcon, true);
  if (sIcon.empty() || !DirectoryManager::pathExists(sIcon)) sIcon.clear();
  m_mapUuidIcons.emplace(uuid, sIcon);
  return sIcon;
}

// Builds the path from the root of sPath, so "$GAME_DATA", "/Gui/PrefabIcons/" and "oak.png" are
// joined as they are: the folder must bring both slashes and sStem its extension. Misses are
// cached as empty strings, as in cachedIcon.
std::string AssetLibraryWindow::cachedFileIcon(const std::string& sKey, const std::string& sPath,
                                               const std::string& sFolder, const std::string& sStem) {
  const auto found = m_mapPathIcons.find(sKey);
  if (found != m_mapPathIcons.end()) return found->second;
  std::string sIcon = DirectoryManager::findKeyForPath(sPath) + sFolder + sStem;
  if (!DirectoryManager::validatePath(sIcon, std::string()) || !DirectoryManager::pathExists(sIcon))
    sIcon.clear();
  m_mapPathIcons.emplace(sKey, sIcon);
  return sIcon;
}

// Adds blueprints, prefabs and asset prefabs, all limited to the running custom game's content.
// Without a content key or a data library it adds nothing.
void AssetLibraryWindow::gatherFiles() {
  DataLibrary* pLibrary = DataLibrary::pInstance;
  if (m_sContentKey.empty() || pLibrary == nullptr) return;
  const uint32_t uMask = m_arrKindMask[0];
  std::vector<uint64_t> vecBlueprints, vecPrefabs;
  {
    // The lock covers just the copying of the key lists. The loops below work on those copies, so
    // the icon checks on disk do not hold it.
    concurrency::SharedLock::Shared hold(pLibrary->getFileLock());
    vecBlueprints = pLibrary->getBlueprintKeys();
    vecPrefabs = pLibrary->getPrefabKeys();
  }
  // A plain prefix test, so library paths have to begin with the content key itself.
  const auto inContent = [this](const std::string& sPath) {
    return sPath.compare(0, m_sContentKey.size(), m_sContentKey) == 0;
  };
  if ((uMask & (1u << AssetItemType_Blueprint)) != 0) {
    for (uint64_t uKey : vecBlueprints) {
      const std::string sPath = pLibrary->getPath(uKey);
      if (!inContent(sPath)) continue;
      const std::string sName = FileUtil::getFileNameWithoutExtension(sPath);
      if (!passesDataRootFilter(sPath) || !passesWordFilter(sName)) continue;
      m_vecItems.push_back(
          AssetListItem::make(AssetItemType_Blueprint, sName,
                              cachedFileIcon(sPath, sPath, "/Gui/BlueprintIcons/", sName + ".png"), uKey));
    }
  }
  if ((uMask & ((1u << AssetItemType_Prefab) | (1u << AssetItemType_AssetPrefab))) == 0) return;
  // Stays null without an open document, which turns off the check against the prefab being
  // edited.
  const Tile* pOpen = m_pCore->hasDocument() ? &m_pCore->getTile() : nullptr;
  for (uint64_t uKey : vecPrefabs) {
    const std::string sPath = pLibrary->getPath(uKey);
    if (!inContent(sPath)) continue;
    // A prefab is never offered inside itself.
    if (pOpen != nullptr && pOpen->m_bPrefabEdit && pOpen->getPath() == sPath) continue;
    const std::string sStem = FileUtil::getFileNameWithoutExtension(sPath);
    // Both prefab kinds come from one key list and differ by file name only: "ap_oak" is an asset
    // prefab shown and searched as "oak", while its icon is still looked up as "ap_oak.png". The
    // mask is tested per file because just one of the two kinds may be shown.
    const bool bAssetPrefab = sStem.compare(0, 3, "ap_") == 0;
    const uint8_t uType = bAssetPrefab ? AssetItemType_AssetPrefab : AssetItemType_Prefab;
    if ((uMask & (1u << uType)) == 0) continue;
    const std::string sName = bAssetPrefab ? sStem.substr(3) : sStem;
    if (!passesDataRootFilter(sPath) || !passesWordFilter(sName)) continue;
    m_vecItems.push_back(AssetListItem::make(
        uType, sName, cachedFileIcon(sPath, sPath, "/Gui/PrefabIcons/", sStem + ".png"), uKey));
  }
}

// Nodes go through the word and data root filters only. The item stores the position in the
// catalogue, so it stays valid just as long as the catalogue keeps its order; the list has to be
// rebuilt after a change there.
void AssetLibraryWindow::gatherNodes() {
  const NodeEntityType* pNodes = m_pCore->m_pEntities->getEntityType<NodeEntityType>();
  if (pNodes == nullptr) return;
  const std::vector<std::unique_ptr<NodeDesc>>& vecDescs = pNodes->getCatalogue().getDescs();
  for (size_t u = 0; u < vecDescs.size(); ++u) {
    const NodeDesc& desc = *vecDescs[u];
    if (!passesWordFilter(desc.sName) || !passesDataRootFilter(desc.sSourceList)) continue;
    // Definitions of different roots with one icon text share the first one's result.
    const std::string sIcon = cachedFileIcon(desc.sIcon, desc.sSourceList, "/Gui/NodeIcons/", desc.sIcon);
    m_vecItems.push_back(AssetListItem::make(AssetItemType_Node, desc.sName, sIcon, uint64_t(u)));
  }
}

// A nil search means filtering by root and words; any other value picks the one mesh with that
// uuid, whatever the filters say.
void AssetLibraryWindow::gatherVoxelMeshes(const Uuid& search) {
  const VoxelMeshEntityType* pMeshes = m_pCore->m_pEntities->getEntityType<VoxelMeshEntityType>();
  if (pMeshes == nullptr) return;
  // The meshes of the voxel mesh lists; they have no categories.
  for (const Uuid& uuid : pMeshes->getLibrary()) {
    const VoxelMeshEntityType::MeshAsset* pAsset = pMeshes->findMeshAsset(uuid);
    if (pAsset == nullptr) continue;
    const std::string sName = stripFirstPrefix(pAsset->sName, {"vm_"});
    const bool bPasses = search.isNil() ? passesDataRootFilter(pAsset->sRenderable) && passesWordFilter(sName)
                                        : search == uuid;
    if (!bPasses) continue;
    m_vecItems.push_back(AssetListItem::make(AssetItemType_VoxelMesh, sName,
                                             cachedIcon(uuid, pMeshes->getIconDirectory(uuid)), uuid));
  }
}

// Empties the list and the box, gathers each kind whose mask bit is set, sorts the result and
// fills the box again. Every filter handler ends here, so the filter state must be complete before
// the call.
void AssetLibraryWindow::rebuildList() {
  if (m_pItemBox != nullptr) m_pItemBox->removeAllItems();
  m_vecItems.clear();
  // Only a lone word is tried as a uuid. A nil result means an ordinary search by name; otherwise
  // assets, kinematics, parts and voxel meshes are matched by id, past their other filters, but
  // still only if their kind is shown.
  const Uuid search = m_vecSearchWords.size() == 1 ? Uuid::fromString(m_vecSearchWords[0]) : UidNil;
  const uint32_t uMask = m_arrKindMask[0];
  Entities& entities = *m_pCore->m_pEntities;

  if ((uMask & (1u << AssetItemType_Asset)) != 0) {
    if (auto* pAssets = entities.getEntityType<AssetEntityType>()) {
      for (const Uuid& uuid : pAssets->getVisibleAssets()) {
        const AssetEntityType::EditorAsset* pAsset = pAssets->getAsset(uuid);
        if (pAsset == nullptr) continue;
        const std::string sName = stripFirstPrefix(pAsset->sName, {"env_"});
        // An asset answers to two ids in a uuid search, its content uuid and the one it is listed
        // under.
        const bool bPasses = search.isNil()
                                 ? passesCategoryFilter(pAsset->vecCategories) &&
                                       passesDataRootFilter(pAsset->sSetPath) && passesWordFilter(sName)
                                 : search == pAsset->contentUuid || search == uuid;
        if (!bPasses) continue;
        m_vecItems.push_back(AssetListItem::make(AssetItemType_Asset, sName,
                                                 cachedIcon(uuid, pAssets->getIconDirectory(uuid)), uuid));
      }
    }
  }
  // One entity type supplies both harvestables and kinematics, so it is fetched once, outside the
  // two mask tests.
  auto* pHarvestables = entities.getEntityType<HarvestableEntityType>();
  if (pHarvestables != nullptr && (uMask & (1u << AssetItemType_Harvestable)) != 0) {
    for (const auto& pDesc : pHarvestables->getHarvestables()) {
      const std::string sName = stripFirstPrefix(pDesc->sName, {"hvs_", "harvestable_"});
      if (!search.isNil() && search != pDesc->uuid) continue;
      if (!passesCategoryFilter(pDesc->vecCategories) || !passesDataRootFilter(pDesc->sSetPath) ||
          !passesWordFilter(sName))
        continue;
      m_vecItems.push_back(AssetListItem::make(
          AssetItemType_Harvestable, sName,
          cachedIcon(pDesc->uuid, pHarvestables->getIconDirectory(pDesc->uuid)), pDesc->uuid));
    }
  }
  if (pHarvestables != nullptr && (uMask & (1u << AssetItemType_Kinematic)) != 0) {
    for (const auto& pDesc : pHarvestables->getKinematics()) {
      const std::string sName = stripFirstPrefix(pDesc->sName, {"hvs_"});
      const bool bPasses = search.isNil()
                               ? passesCategoryFilter(pDesc->vecCategories) &&
                                     passesDataRootFilter(pDesc->sSetPath) && passesWordFilter(sName)
                               : search == pDesc->uuid;
      if (!bPasses) continue;
      m_vecItems.push_back(AssetListItem::make(
          AssetItemType_Kinematic, sName,
          cachedIcon(pDesc->uuid, pHarvestables->getIconDirectory(pDesc->uuid)), pDesc->uuid));
    }
  }
  const DecalManager* pDecals = decalManager();
  if (pDecals != nullptr && (uMask & (1u << AssetItemType_Decal)) != 0) {
    for (size_t uSet = 0; uSet < pDecals->m_vecDecalLists.size(); ++uSet) {
      // A decal's id is its list's offset plus its place in the list: entry 3 of a list with
      // offset 200 gets 203. A list without a recorded offset counts from 0. Decals are filtered
      // by words alone.
      const uint32_t uOffset =
          uSet < pDecals->m_vecDecalOffsets.size() ? pDecals->m_vecDecalOffsets[uSet] : 0;
      const std::vector<DecalManager::ListEntry>& vecList = pDecals->m_vecDecalLists[uSet];
      for (size_t uEntry = 0; uEntry < vecList.size(); ++uEntry) {
        if (!passesWordFilter(vecList[uEntry].sName)) continue;
        m_vecItems.push_back(AssetListItem::make(AssetItemType_Decal, vecList[uEntry].sName, "",
                                                 uint64_t(uint32_t(uOffset + uEntry))));
      }
    }
  }
  if (g_rigworkShapeManager != nullptr && (uMask & (1u << AssetItemType_Shape)) != 0) {
    for (const Uuid& uuid : g_rigworkShapeManager->getShapeUuids()) {
      const std::string sName = partTitle(uuid);
      // Parts with one of the unlisted flags are left out of a search by name but can still be
      // found by their exact uuid.
      const bool bPasses = search.isNil()
                               ? (g_rigworkShapeManager->getShapeFlags(uuid) & kUnlistedShapeFlags) == 0 &&
                                     passesWordFilter(sName) &&
                                     passesDataRootFilter(g_rigworkShapeManager->getShapeSetPath(uuid))
                               : search == uuid;
      if (bPasses) m_vecItems.push_back(AssetListItem::make(AssetItemType_Shape, sName, "", uuid));
    }
  }
  // Called without a mask test because it handles three kinds and checks their bits itself.
  gatherFiles();
  if ((uMask & (1u << AssetItemType_Node)) != 0) gatherNodes();
  if ((uMask & (1u << AssetItemType_VoxelMesh)) != 0) gatherVoxelMeshes(search);

  // The order is by byte value, so "Zebra" comes before "apple". The stable sort keeps items of
  // equal name in the order they were gathered, for example an asset before a decal.
  std::stable_sort(m_vecItems.begin(), m_vecItems.end(),
                   [](const AssetListItem& a, const AssetListItem& b) { return a.name < b.name; });
  // Without a box the sorted list is still complete for getItems.
  if (m_pItemBox == nullptr) return;
  // Items are added in list order, so a cell's index in the box is also its index in m_vecItems.
  for (const AssetListItem& item : m_vecItems)
    m_pItemBox->addItem(item);
  m_pItemBox->redrawAllItems();
  // The thumb depends on the number of items, so it is updated after the box is full.
  if (m_pScrollBar != nullptr) m_pScrollBar->updateThumb();
}

// The placeholder text for unknown items counts as no title, otherwise many parts would share one
// name. A shape named "obj_plank" then gives "plank", and the uuid text is used when the shape
// name is empty too.
std::string AssetLibraryWindow::partTitle(const Uuid& uuid) {
  if (g_rigworkInventoryItemDescriptions != nullptr) {
    std::string sTitle = g_rigworkInventoryItemDescriptions->getTitle(uuid);
    if (!sTitle.empty() && sTitle != InventoryItemDescriptions::kMissingItemText) return sTitle;
  }
  std::string sName =
      g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->getShapeName(uuid) : std::string();
  return sName.empty() ? uuid.toString() : stripFirstPrefix(sName, {"obj_"});
}

} // namespace plotsmith
