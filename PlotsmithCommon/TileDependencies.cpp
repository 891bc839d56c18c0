// The contents a saved tile depends on: those whose asset sets, harvestable sets and blueprints its
// entities come from, written into the description of the content that holds the tile, so that a
// game, a subscriber or the share window knows what else the tile needs.
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithCommon/BlueprintExport.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PrefabEntityType.h"
#include "PlotsmithCommon/Tile.h"
#include "core/Log.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <set>

namespace plotsmith {

namespace {

// The local ids of the contents the entities come from, prefab contents included.
void collectContents(const std::vector<Entity>& vecEntities, std::set<Uuid>& setContents) {
  for (const Entity& entity : vecEntities) {
    if (entity.type == nullptr) continue;
    void* pInstance = entity.type->findInstance(entity.id);
    if (pInstance == nullptr) continue;
    switch (entity.type->getTypeId()) {
    case EntityTypeId_Asset: {
      const auto* pAsset = static_cast<const AssetEntityType::EditorAssetInstance*>(pInstance);
      const auto* pKind = static_cast<const AssetEntityType*>(entity.type);
      if (const AssetEntityType::EditorAsset* pDesc = pKind->getAsset(pAsset->uuid))
        setContents.insert(pDesc->contentUuid);
      break;
    }
    case EntityTypeId_Harvestable: {
      const auto* pHarvestable = static_cast<const HarvestableEntityType::HarvestableInstance*>(pInstance);
      if (pHarvestable->pDesc) setContents.insert(pHarvestable->pDesc->contentUuid);
      break;
    }
    case EntityTypeId_Blueprint: {
      // A blueprint of the workshop is a file inside the content it was published as.
      const auto* pBlueprint = static_cast<const BlueprintInstance*>(pInstance);
      if (pBlueprint->uSourceKind == BlueprintInstance::kFileSource && g_rigworkUgcManager != nullptr)
        if (const std::shared_ptr<UgcBase> pContent =
                g_rigworkUgcManager->getContentByPath(pBlueprint->sPath))
          setContents.insert(pContent->getLocalId());
      break;
    }
    case EntityTypeId_Prefab:
      collectContents(static_cast<const PrefabInstance*>(pInstance)->children, setContents);
      break;
    default:
      break;
    }
  }
}

} // namespace

std::vector<UgcIdPair> Plotsmith::collectContentDependencies() const {
  std::vector<UgcIdPair> vecPairs;
  if (!m_pEntities || g_rigworkUgcManager == nullptr) return vecPairs;
  std::set<Uuid> setContents;
  collectContents(m_pEntities->getEntities(), setContents);
  for (const Uuid& localId : setContents) {
    if (localId.isNil()) continue; // the game's own data
    if (const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContentByLocalId(localId))
      vecPairs.push_back(pContent->m_idPair);
  }
  return vecPairs;
}

bool Plotsmith::writeContentDependencies() {
  if (!m_pTile || g_rigworkUgcManager == nullptr) return false;
  // A custom game's tiles use what the game depends on: the game's own list stands.
  const std::shared_ptr<UgcBase> pRunning = runningContent();
  if (pRunning && pRunning->m_uKind == UgcContentType::CustomGameMod) return false;
  const std::shared_ptr<UgcBase> pOwner = g_rigworkUgcManager->getContentByPath(m_pTile->m_sFolder);
  if (!pOwner) return false;
  std::vector<UgcIdPair> vecPairs = collectContentDependencies();
  // Records kept from contents that are not installed still need them: their entries stay.
  if (!m_pEntities->m_vecKeptRecords.empty())
    for (const UgcIdPair& pair : pOwner->getDependencies())
      if (!g_rigworkUgcManager->getContent(pair)) vecPairs.push_back(pair);
  if (!pOwner->setDependencies(vecPairs)) {
    RW_LOG_ERROR("The dependencies of '", pOwner->m_sFolderPath, "' could not be written");
    return false;
  }
  return true;
}

} // namespace plotsmith
