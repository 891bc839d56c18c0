/*
 * Fills the asset table of the base class with renderables, through two parallel routes: asset set
 * lists for static assets, and set lists for kinematic or harvestable ones. In both, a list names
 * set files, each set is read on its own, and an element without a renderable is logged and left
 * out. The routes differ in their JSON keys and in where the colours come from.
 */
#include "world/StaticAssetRendering.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "renderer/Renderable.h"
#include "terrain/TerrainRecords.h"
#include "world/StaticAssetSets.h"

#include <json/value.h>

namespace terrain {

StaticAssetRendering::~StaticAssetRendering() = default;

void StaticAssetRendering::loadAssetSetList(const std::string& sPath) {
  Json::Value root;
  Uuid contentUuid;
  if (!readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  for (const Json::Value* pElement : assetSetElements(root, "assetSetList"))
    loadAssetSet(assetSetString(*pElement, "assetSet"));
}

void StaticAssetRendering::loadAssetSet(const std::string& sPath) {
  Json::Value root;
  Uuid contentUuid;
  // The content uuid comes from the set's own path, not from the list that named it, and goes
  // along with each renderable loaded below.
  if (!readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  for (const Json::Value* pElement : assetSetElements(root, "assetListRenderable")) {
    const Json::Value& element = *pElement;
    // Skipped before the lookups below, which need an object.
    if (!element.isObject()) continue;
    auto pAsset = std::make_unique<Asset>();
    const std::string sUuid = assetSetString(element, "uuid");
    Uuid uuid;
    Uuid::tryParse(sUuid, uuid);
    const std::string sName = assetSetString(element, "name");
    // The default colours come from the element itself; loadSet passes a null value here and names
    // the colour afterwards.
    pAsset->m_pRenderable =
        loadAssetRenderable(element["renderable"], contentUuid, uuid, element["defaultColors"], sName, true);
    if (!pAsset->m_pRenderable) {
      RW_LOG_COLOUR(::UTILS::LogColour::Progress, ::UTILS::LogFlag::Default,
                    "No renderable found for terrain asset {", uuid.toString(), "}");
      continue;
    }
    pAsset->m_pRenderable->m_bAsset = true;
    pAsset->m_pRenderable->m_sName = sName;
    pAsset->m_uFlags = assetSlopeFlags(assetSetString(element, "slope"));
    // assetSlopeFlags answers 0, 1 or 2, so both bits cannot meet today. The check matters if that
    // function ever returns combined flags.
    if ((pAsset->m_uFlags & 1) && (pAsset->m_uFlags & 2))
      RW_ASSERT_TEXT("!( pAsset->m_uFlags & TerrainAssetFlag_SlopeSkew && pAsset->m_uFlags & "
                     "TerrainAssetFlag_SlopeRotate )");
    addAsset(uuid, std::move(pAsset));
  }
}

void StaticAssetRendering::loadSetList(const std::string& sPath, bool bKinematic) {
  Json::Value root;
  Uuid contentUuid;
  if (!readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  // The flag picks the key here and again in loadSet, so it must be handed on unchanged: a
  // kinematic list has "kinematicSetList" and its sets have "kinematicList".
  for (const Json::Value* pElement :
       assetSetElements(root, bKinematic ? "kinematicSetList" : "harvestableSetList")) {
    const std::string sSet = assetSetString(*pElement, "name");
    // The path is checked before the set file is opened; a refused entry is passed over without a
    // log line here, and the loop goes on.
    if (!sSet.empty() && DirectoryManager::validatePath(sSet, "")) loadSet(sSet, bKinematic);
  }
}

void StaticAssetRendering::loadSet(const std::string& sPath, bool bKinematic) {
  Json::Value root;
  Uuid contentUuid;
  if (!readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  for (const Json::Value* pElement :
       assetSetElements(root, bKinematic ? "kinematicList" : "harvestableList")) {
    const Json::Value& element = *pElement;
    if (!element.isObject()) continue;
    auto pAsset = std::make_unique<Asset>();
    Uuid uuid;
    Uuid::tryParse(assetSetString(element, "uuid"), uuid);
    pAsset->m_uFlags = assetSlopeFlags(assetSetString(element, "slope"));
    const std::string sName = assetSetString(element, "name");
    pAsset->m_pRenderable =
        loadAssetRenderable(element["renderable"], contentUuid, uuid, Json::Value(), sName, true);
    if (!pAsset->m_pRenderable) {
      RW_LOG_ERROR("No renderable found for harvestable asset with name '", sName, "'");
      continue;
    }
    // Every sub-mesh of every level of detail gets the same colour name, which must match the
    // default colour name set just below.
    for (Renderable::Lod& lod : pAsset->m_pRenderable->m_vecLods)
      for (Renderable::SubMesh& subMesh : lod.m_vecSubMeshes)
        subMesh.m_custom["color"] = "default";
    pAsset->m_pRenderable->m_sDefaultColorName = "default";
    pAsset->m_pRenderable->m_bAsset = true;
    pAsset->m_pRenderable->m_sName = sName;
    addAsset(uuid, std::move(pAsset));
  }
}

} // namespace terrain
