#include "world/StaticAssetRendering.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "renderer/ImpostorManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/RenderableUtil.h"
#include "terrain/TerrainRecords.h"
#include "world/StaticAssetSets.h"

#include <json/value.h>
#include <json/writer.h>
#include <xxhash.h>

namespace terrain {

namespace {

// The default colours as RGBA words; a colour that is not a hexadecimal text is left out.

} // namespace

StaticAssetRendering::~StaticAssetRendering() = default;

std::shared_ptr<Renderable>
StaticAssetRendering::loadRenderable(const Json::Value& value, const Uuid& contentUuid, const Uuid& assetUuid,
                                     const Json::Value& defaultColors, const std::string& sName) {
  const std::string sSource = value.isString() ? value.asString() : value.toStyledString();
  if (!assetUuid.isNil())
    if (std::shared_ptr<Renderable> pCached = findCachedRenderable(contentUuid, assetUuid, sSource))
      return pCached;
  std::shared_ptr<Renderable> pRenderable;
  // The text the renderable was made from names its impostor pictures: a changed file draws them
  // again.
  std::string sText;
  if (value.isString()) {
    sText = readFileToString(value.asString());
    if (sText.empty()) {
      RW_LOG_ERROR("Failed to load renderable for Asset rendering, could not read json file at path: '",
                   value.asString(), "'");
      return nullptr;
    }
    pRenderable =
        RenderableUtil::loadRenderable(value.asString(), rend::RenderableLoadOptions{Renderable::Asset});
  } else if (value.isObject()) {
    sText = Json::FastWriter().write(value);
    pRenderable = RenderableUtil::parseRenderable(
        value, rend::RenderableLoadOptions{Renderable::Asset, false, true}, sName);
  }
  if (!pRenderable) {
    RW_LOG_ERROR("Failed to load renderable for Asset rendering {", assetUuid.toString(), "}");
    return nullptr;
  }
  pRenderable->setDefaultColors(defaultColors);
  if (!assetUuid.isNil()) cacheRenderable(contentUuid, assetUuid, sSource, pRenderable);
  // A renderable without sub-meshes stays the asset's (it draws nothing); only one with sub-meshes
  // has an impostor to draw.
  bool bSubMeshes = false;
  for (const Renderable::Lod& lod : pRenderable->m_vecLods)
    bSubMeshes |= !lod.m_vecSubMeshes.empty();
  if (bSubMeshes && pRenderable->m_fImpostorThreshold != 0.0f && g_rigworkRenderStateManager) {
    const uint64_t uTextHash = XXH3_64bits(sText.data(), sText.size());
    const uint32_t uContentHash = XXH32(&uTextHash, sizeof(uTextHash), 0);
    g_rigworkRenderStateManager->getImpostorManager().addRenderable(pRenderable, assetUuid, uContentHash,
                                                                    contentUuid);
  }
  return pRenderable;
}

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
  if (!readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  for (const Json::Value* pElement : assetSetElements(root, "assetListRenderable")) {
    const Json::Value& element = *pElement;
    if (!element.isObject()) continue;
    auto pAsset = std::make_unique<Asset>();
    const std::string sUuid = assetSetString(element, "uuid");
    Uuid uuid;
    Uuid::tryParse(sUuid, uuid);
    const std::string sName = assetSetString(element, "name");
    pAsset->m_pRenderable =
        loadRenderable(element["renderable"], contentUuid, uuid, element["defaultColors"], sName);
    if (!pAsset->m_pRenderable) {
      RW_LOG_COLOUR(::UTILS::LogColour::Progress, ::UTILS::LogFlag::Default,
                    "No renderable found for terrain asset {", uuid.toString(), "}");
      continue;
    }
    pAsset->m_pRenderable->m_bAsset = true;
    pAsset->m_pRenderable->m_sName = sName;
    pAsset->m_uFlags = assetSlopeFlags(assetSetString(element, "slope"));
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
  for (const Json::Value* pElement :
       assetSetElements(root, bKinematic ? "kinematicSetList" : "harvestableSetList")) {
    const std::string sSet = assetSetString(*pElement, "name");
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
    pAsset->m_pRenderable = loadRenderable(element["renderable"], contentUuid, uuid, Json::Value(), sName);
    if (!pAsset->m_pRenderable) {
      RW_LOG_ERROR("No renderable found for harvestable asset with name '", sName, "'");
      continue;
    }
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
