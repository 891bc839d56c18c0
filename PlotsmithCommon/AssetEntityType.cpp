#include "PlotsmithCommon/AssetEntityType.h"

#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/KindCatalogue.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "ugc/UgcBase.h"

#include <json/value.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace plotsmith {

namespace {

Transform pivotOf(const Aabb& box) {
  return Transform((box.m_max - box.m_min) * 0.5f + box.m_min, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
}

Transform inverseOf(const Transform& pivot) {
  return Transform(-pivot.getPosition(), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
}

} // namespace

AssetEntityType::AssetEntityType(bool bLoadGameData, bool /*bLoadContent*/) : AssetRendering(true, true) {
  if (bLoadGameData) loadAssetSetList(kGameAssetSets);
}

AssetEntityType::~AssetEntityType() = default;

void AssetEntityType::markModified(uint32_t uChangeBits) {
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor == nullptr) return;
  pEditor->m_bTileModified = true;
  pEditor->markChanged(uChangeBits);
}

// ---- the catalogue ----

void AssetEntityType::loadAssetSetList(const std::string& sPath, const Uuid& content) {
  Json::Value root;
  Uuid contentUuid;
  if (!readCatalogueFile(sPath, root, contentUuid)) return;
  for (const Json::Value* pElement : catalogueElements(root, "assetSetList")) {
    const std::vector<std::string> vecCategories = catalogueCategories(*pElement);
    const bool bHidden =
        pElement->isObject() && (*pElement)["hidden"].isBool() && (*pElement)["hidden"].asBool();
    if (!bHidden)
      for (const std::string& sCategory : vecCategories) {
        ++m_mapCategoryCounts[sCategory];
        m_mapContentCategories[content].push_back(sCategory);
      }
    const std::string sSet = catalogueString(*pElement, "assetSet");
    if (!sSet.empty() && DirectoryManager::validatePath(sSet, ""))
      loadAssetSet(sSet, vecCategories, bHidden, content);
  }
}

void AssetEntityType::loadAssetSet(const std::string& sPath, const std::vector<std::string>& vecCategories,
                                   bool bHidden, const Uuid& content) {
  Json::Value root;
  Uuid contentUuid;
  if (!readCatalogueFile(sPath, root, contentUuid)) return;
  for (const Json::Value* pElement : catalogueElements(root, "assetListRenderable")) {
    const Json::Value& element = *pElement;
    if (!element.isObject() || element["renderable"].isNull()) continue;
    const std::string sUuid = catalogueString(element, "uuid");
    Uuid uuid;
    if (!Uuid::tryParse(sUuid, uuid) || uuid.isNil()) {
      RW_LOG_ERROR("Terrain Asset Parse uuid : ", sUuid);
      continue;
    }
    auto pAsset = std::make_unique<EditorAsset>();
    pAsset->sName = catalogueString(element, "name");
    pAsset->m_pRenderable = loadAssetRenderable(element["renderable"], contentUuid, uuid,
                                                element["defaultColors"], pAsset->sName);
    if (!pAsset->m_pRenderable) {
      RW_LOG_COLOUR(::UTILS::LogColour::Progress, ::UTILS::LogFlag::Default,
                    "No renderable found for terrain asset {", uuid.toString(), "}");
      continue;
    }
    if (std::find(m_vecAssetOrder.begin(), m_vecAssetOrder.end(), uuid) == m_vecAssetOrder.end())
      m_vecAssetOrder.push_back(uuid);
    ++m_mapAssetReferences[uuid];
    m_mapContentAssets[content].push_back(uuid);
    pAsset->m_pRenderable->m_bAsset = true;
    pAsset->m_pRenderable->m_sName = pAsset->sName;
    const bool bElementHidden = element["hidden"].isBool() && element["hidden"].asBool();
    pAsset->uEditorFlags = bHidden || bElementHidden ? kHiddenFlag : 0u;
    // The editor places assets upright: no slope adjustment.
    pAsset->m_uFlags = 0;
    pAsset->uuid = uuid;
    pAsset->vecCategories = vecCategories;
    pAsset->sSetPath = sPath;
    pAsset->contentUuid = contentUuid;
    pAsset->sIconDirectory = catalogueIconDirectory(sPath, "/Gui/AssetIcons/");
    pAsset->pRenderableJson = std::make_shared<const Json::Value>(element["renderable"]);
    addAsset(uuid, std::move(pAsset));
  }
}

bool AssetEntityType::loadContent(const UgcBase& content) {
  if (content.m_uKind != UgcContentType::TerrainAssetsMod && content.m_uKind != UgcContentType::CustomGameMod)
    return false;
  if (!m_setLoadedContents.insert(content.getLocalId()).second) return false;
  if (!content.m_sAssetSetsPath.empty()) loadAssetSetList(content.m_sAssetSetsPath, content.getLocalId());
  return true;
}

void AssetEntityType::addContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  for (const std::shared_ptr<UgcBase>& pContent : vecContents)
    if (pContent) loadContent(*pContent);
  // Every entity is made again against the definitions read now.
  if (Plotsmith* pEditor = Plotsmith::pInstance) pEditor->rebuildDocument();
}

void AssetEntityType::removeContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  for (const std::shared_ptr<UgcBase>& pContent : vecContents) {
    if (!pContent || (pContent->m_uKind != UgcContentType::TerrainAssetsMod &&
                      pContent->m_uKind != UgcContentType::CustomGameMod))
      continue;
    const Uuid& content = pContent->getLocalId();
    m_setLoadedContents.erase(content);
    if (const auto it = m_mapContentCategories.find(content); it != m_mapContentCategories.end()) {
      for (const std::string& sCategory : it->second)
        if (const auto count = m_mapCategoryCounts.find(sCategory);
            count != m_mapCategoryCounts.end() && --count->second == 0)
          m_mapCategoryCounts.erase(count);
      m_mapContentCategories.erase(it);
    }
    if (const auto it = m_mapContentAssets.find(content); it != m_mapContentAssets.end()) {
      for (const Uuid& uuid : it->second) {
        const auto count = m_mapAssetReferences.find(uuid);
        if (count == m_mapAssetReferences.end() || --count->second != 0) continue;
        m_mapAssetReferences.erase(count);
        m_vecAssetOrder.erase(std::remove(m_vecAssetOrder.begin(), m_vecAssetOrder.end(), uuid),
                              m_vecAssetOrder.end());
      }
      m_mapContentAssets.erase(it);
    }
  }
}

std::vector<Uuid> AssetEntityType::getVisibleAssets() const {
  std::vector<Uuid> vec;
  for (const Uuid& uuid : m_vecAssetOrder) {
    const EditorAsset* pAsset = getAsset(uuid);
    if (pAsset != nullptr && (pAsset->uEditorFlags & kHiddenFlag) == 0) vec.push_back(uuid);
  }
  return vec;
}

const AssetEntityType::EditorAsset* AssetEntityType::getAsset(const Uuid& uuid) const {
  return dynamic_cast<const EditorAsset*>(findAsset(uuid));
}

std::string AssetEntityType::getIconDirectory(const Uuid& uuid) const {
  if (const EditorAsset* pAsset = getAsset(uuid)) return pAsset->sIconDirectory;
  RW_LOG_ERROR("Failed to find icon directory for asset {", uuid.toString(), "}");
  return "./";
}

ColorMap AssetEntityType::getDefaultColors(const Uuid& uuid, bool bRandom) {
  ColorMap colorMap;
  const EditorAsset* pAsset = getAsset(uuid);
  if (pAsset == nullptr || !pAsset->m_pRenderable) {
    RW_LOG_ERROR("Failed to find default color map for asset {", uuid.toString(), "}");
    return colorMap;
  }
  for (const auto& [sSlot, vecColors] : pAsset->m_pRenderable->m_mapDefaultColors) {
    if (vecColors.empty()) continue;
    colorMap[sSlot] = vecColors[bRandom ? size_t(m_random.next()) % vecColors.size() : 0];
  }
  return colorMap;
}

void AssetEntityType::reconcileColors(ColorMap& colorMap, const Uuid& uuid) const {
  const EditorAsset* pAsset = getAsset(uuid);
  if (pAsset == nullptr || !pAsset->m_pRenderable) return;
  const auto& mapDefaults = pAsset->m_pRenderable->m_mapDefaultColors;
  std::erase_if(colorMap, [&mapDefaults](const auto& entry) { return mapDefaults.count(entry.first) == 0; });
  for (const auto& [sSlot, vecColors] : mapDefaults)
    if (!vecColors.empty() && colorMap.count(sSlot) == 0) colorMap[sSlot] = vecColors.front();
}

bool AssetEntityType::getAssetBounds(const Uuid& uuid, Aabb& box) const {
  const EditorAsset* pAsset = getAsset(uuid);
  if (pAsset == nullptr || !pAsset->m_pRenderable || pAsset->m_pRenderable->m_vecLods.empty()) return false;
  const auto& vecSubMeshes = pAsset->m_pRenderable->m_vecLods.front().m_vecSubMeshes;
  if (vecSubMeshes.empty()) return false;
  box = vecSubMeshes.front().m_bounds;
  for (const auto& subMesh : vecSubMeshes) {
    box.m_min = glm::min(box.m_min, subMesh.m_bounds.m_min);
    box.m_max = glm::max(box.m_max, subMesh.m_bounds.m_max);
  }
  return true;
}

std::vector<float> AssetEntityType::getAssetPoints(const Uuid& uuid) const {
  const EditorAsset* pAsset = getAsset(uuid);
  if (pAsset == nullptr || !pAsset->pRenderableJson) return {};
  return RenderableUtil::getPositions(*pAsset->pRenderableJson);
}

uint32_t AssetEntityType::sizeLevelOf(float fDiagonal) {
  uint32_t uLevel = 0;
  for (uint32_t i = 1; i < 4; ++i)
    if (fDiagonal >= kLevelThresholds[i]) uLevel = i;
  return uLevel;
}

uint32_t AssetEntityType::getSizeLevel(uint32_t uId) const {
  const auto it = m_mapEntities.find(uId);
  if (it == m_mapEntities.end()) return 0;
  Aabb box;
  if (!getAssetBounds(it->second.uuid, box)) {
    RW_LOG_ERROR("Failed to find bounding box for asset {", it->second.uuid.toString(), "}");
    return 0;
  }
  return sizeLevelOf(glm::length((box.m_max - box.m_min) * it->second.transform.getScale()));
}

// ---- the entity kind ----

const AssetEntityType::EditorAssetInstance* AssetEntityType::find(uint32_t uId) const {
  const auto it = m_mapEntities.find(uId);
  if (it != m_mapEntities.end()) return &it->second;
  RW_ASSERT_TEXT("pAssetInstance");
  return nullptr;
}

AssetEntityType::EditorAssetInstance* AssetEntityType::getAssetInstance(uint32_t uId) const {
  return const_cast<EditorAssetInstance*>(find(uId));
}

void AssetEntityType::place(const EditorAssetInstance& instance) {
  const Transform& t = instance.transform;
  addInstance(instance.uEntityId, instance.uuid, t.getPosition(), t.getRotation(), t.getScale(),
              Vec3(0.0f, 0.0f, 1.0f), instance.colorMap);
}

bool AssetEntityType::create(EntityCreateArgs& args, PrefabStack /*prefabStack*/) {
  const EntityCreateArgs::Asset* pPayload = args.payloadAs<EntityCreateArgs::Asset>();
  if (pPayload == nullptr) {
    RW_ASSERT_TEXT("pAssetArgs");
    return false;
  }
  if (m_mapEntities.count(args.id) != 0) {
    RW_LOG_ERROR("Failed to create asset {", pPayload->uuid.toString(), "}: entity ", args.id, " exists");
    return false;
  }
  EditorAssetInstance instance;
  instance.uEntityId = args.id;
  instance.uuid = pPayload->uuid;
  instance.transform = args.transform;
  instance.createTransform = args.transform;
  instance.tags = pPayload->tags;
  instance.colorMap = pPayload->colorMap;
  if (instance.colorMap.empty() && getAsset(instance.uuid) != nullptr)
    instance.colorMap = getDefaultColors(instance.uuid, true);
  else
    reconcileColors(instance.colorMap, instance.uuid);
  Aabb box;
  if (getAssetBounds(instance.uuid, box)) instance.pivot = pivotOf(box);
  place(instance);
  m_mapEntities.emplace(args.id, std::move(instance));
  markModified(ChangeFlag::Entities);
  return true;
}

void AssetEntityType::destroy(uint32_t uId, bool /*bDetachLinks*/) {
  if (m_mapEntities.erase(uId) == 0) return;
  removeInstance(uId);
  markModified(ChangeFlag::Entities);
}

std::string AssetEntityType::getName(uint32_t uId) const {
  const EditorAssetInstance* pInstance = find(uId);
  const EditorAsset* pAsset = pInstance ? getAsset(pInstance->uuid) : nullptr;
  return pAsset ? pAsset->sName : std::string();
}

Transform AssetEntityType::getPivotWorldTransform(uint32_t uId) const {
  const EditorAssetInstance* pInstance = find(uId);
  return pInstance ? Transform(pInstance->transform, pInstance->pivot) : Transform();
}

void AssetEntityType::setPivotWorldTransform(uint32_t uId, const Transform& transform) {
  const EditorAssetInstance* pInstance = find(uId);
  if (pInstance != nullptr) setTransform(uId, Transform(transform, inverseOf(pInstance->pivot)));
}

Transform AssetEntityType::getTransform(uint32_t uId) const {
  const EditorAssetInstance* pInstance = find(uId);
  return pInstance ? pInstance->transform : Transform();
}

void AssetEntityType::setTransform(uint32_t uId, const Transform& transform) {
  EditorAssetInstance* pInstance = getAssetInstance(uId);
  if (pInstance == nullptr || pInstance->transform == transform) return;
  const bool bScaled = pInstance->transform.getScale() != transform.getScale();
  pInstance->transform = transform;
  // The drawn instance keeps its scale when moved: a new scale places it again.
  if (bScaled)
    place(*pInstance);
  else
    moveInstance(uId, transform.getPosition(), transform.getRotation());
  markModified(ChangeFlag::Transforms);
}

Transform AssetEntityType::getCreatePivotTransform(uint32_t uId) const {
  const EditorAssetInstance* pInstance = find(uId);
  return pInstance ? Transform(pInstance->createTransform, pInstance->pivot) : Transform();
}

Transform AssetEntityType::getCreateTransform(uint32_t uId) const {
  const EditorAssetInstance* pInstance = find(uId);
  return pInstance ? pInstance->createTransform : Transform();
}

bool AssetEntityType::getBounds(uint32_t uId, Aabb& box) const {
  const auto it = m_mapEntities.find(uId);
  return it != m_mapEntities.end() && getAssetBounds(it->second.uuid, box);
}

void* AssetEntityType::findInstance(uint32_t uId) const { return getAssetInstance(uId); }

bool AssetEntityType::makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const {
  const auto it = m_mapEntities.find(uId);
  if (it == m_mapEntities.end()) return false;
  const EditorAssetInstance& instance = it->second;
  args = EntityCreateArgs::makeAsset(instance.uuid, instance.transform, instance.colorMap, instance.tags);
  return true;
}

uint32_t AssetEntityType::getGizmo(uint32_t /*uId*/) const {
  return uint32_t(Gizmo::getGizmoByHash(Gizmo::hashName("asset")));
}

void AssetEntityType::refreshInstance(uint32_t uId) {
  const EditorAssetInstance* pInstance = getAssetInstance(uId);
  if (pInstance != nullptr) place(*pInstance);
}

} // namespace plotsmith
