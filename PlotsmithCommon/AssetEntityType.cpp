/*
 * Holds the catalogue of terrain assets and the asset entities placed in the open tile. Set lists
 * name set files, and their elements become definitions with a drawn renderable and a separate
 * wireframe one. A placed entity lives in m_mapEntities and reaches the drawn scene through
 * place(); while selected it also has an instance in its asset's wireframe, tracked from both
 * sides by index and id. Definitions have to be loaded before entities are created, because
 * colours, pivot and wireframe are taken from them at that moment. Colour editing goes through one
 * float buffer in the tool state, compared on each draw with the last known slot colour.
 */
#include "PlotsmithCommon/AssetEntityType.h"

#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/PropertiesWindow.h"

#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/KindCatalogue.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <json/value.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace plotsmith {

namespace {

// The middle of the box, without rotation or scale: corners (0, 0, 0) and (2, 4, 6) give a pivot
// at (1, 2, 3).
Transform pivotOf(const Aabb& box) {
  return Transform((box.m_max - box.m_min) * 0.5f + box.m_min, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
}

// Negating the position is the whole inverse only because pivotOf gives no rotation and a scale of
// one. A pivot with either would need a full inverse here.
Transform inverseOf(const Transform& pivot) {
  return Transform(-pivot.getPosition(), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
}

// Colour map words are 0xRRGGBBAA; the colour rows and the colour editor edit four floats.
std::array<float, 4> floatsOf(uint32_t uColor) {
  std::array<float, 4> arr{};
  // The shift runs 24, 16, 8, 0, so red comes first: 0xFF800040 gives about 1.0, 0.502, 0.0 and
  // 0.251.
  for (int i = 0; i < 4; ++i)
    arr[size_t(i)] = float((uColor >> (24 - 8 * i)) & 0xFFu) / 255.0f;
  return arr;
}

// Reads four floats and undoes floatsOf. Rounding to the nearest step brings a byte back
// unchanged, where cutting could turn a 127.99999 into 127; the clamp keeps a component from
// spilling into its neighbour's bits.
uint32_t packedOf(const float* pColour) {
  uint32_t uColor = 0;
  for (int i = 0; i < 4; ++i)
    uColor = uColor << 8 | uint32_t(std::lround(std::clamp(pColour[i], 0.0f, 1.0f) * 255.0f));
  return uColor;
}

// Null when there is no render state manager or the scene number is out of range; listWireframe
// then leaves things as they are.
RenderableList* wireframeList(const Renderable& renderable) {
  return g_rigworkRenderStateManager != nullptr && renderable.m_eScene < RenderStateManager::Scene_COUNT
             ? g_rigworkRenderStateManager->getRenderableList(renderable.m_eScene)
             : nullptr;
}

// A second renderable of the asset, not shared with the drawn one (its instances are the selected
// entities, not the placed ones), listed in the main scene and drawn in the wireframe pass alone.
std::shared_ptr<Renderable> loadWireframe(const Json::Value& value, const Json::Value& defaultColors,
                                          const std::string& sName) {
  if (g_rigworkRenderStateManager == nullptr || value.isNull()) return nullptr;
  const rend::RenderableLoadOptions options{Renderable::Asset};
  // A string is the path of a renderable file; anything else is taken as the description itself,
  // written inside the set file.
  std::shared_ptr<Renderable> pWireframe = value.isString()
                                               ? RenderableUtil::loadRenderable(value.asString(), options)
                                               : RenderableUtil::parseRenderable(value, options, sName);
  if (!pWireframe) return nullptr;
  if (!defaultColors.isNull()) pWireframe->setDefaultColors(defaultColors);
  // The mask goes on the renderable and on the sub-meshes of all its levels of detail, so that
  // none keeps the mask it was loaded with and turns up in another pass.
  pWireframe->m_uPassMask = AssetEntityType::kWireframePassMask;
  for (Renderable::Lod& lod : pWireframe->m_vecLods)
    for (Renderable::SubMesh& subMesh : lod.m_vecSubMeshes)
      subMesh.m_uPassMask = AssetEntityType::kWireframePassMask;
  pWireframe->m_eScene = 0;
  return pWireframe;
}

// Asking the list first makes repeated calls do nothing: create() calls this for each entity of an
// asset, and an asset is not listed twice. A null wireframe is accepted.
void listWireframe(Renderable* pWireframe, bool bListed) {
  RenderableList* pList = pWireframe ? wireframeList(*pWireframe) : nullptr;
  if (pList == nullptr || pList->contains(pWireframe) == bListed) return;
  if (bListed)
    pList->addRenderable(pWireframe);
  else
    pList->removeRenderable(pWireframe);
}

} // namespace

// Built-in sets load before user content, so they come first in m_vecAssetOrder. With no start-up
// content addContents is not called, which also spares a rebuild of the document.
AssetEntityType::AssetEntityType(bool bLoadGameData, bool bLoadContent) : AssetRendering(true, true) {
  if (bLoadGameData)
    for (const std::string& sList : builtInSetLists(catalogueBaseContent()))
      loadAssetSetList(sList);
  if (bLoadContent) {
    const std::vector<std::shared_ptr<UgcBase>> vecContents = startupCatalogueContents();
    if (!vecContents.empty()) addContents(vecContents);
  }
}

// Value 2 gets the challenge list without the game's own list. A value not named here gets an
// empty vector, and the constructor then loads no built-in asset.
std::vector<std::string> AssetEntityType::builtInSetLists(int32_t iBaseContent) {
  switch (iBaseContent) {
  case -1:
    return {kGameAssetSets};
  case 1:
  case 3:
    return {kGameAssetSets, kSurvivalAssetSets};
  case 2:
    return {kChallengeAssetSets};
  default:
    return {};
  }
}

// Wireframes are put in the scene's list by raw pointer, so those of the ordered assets and the
// replaced ones are taken out while this object still holds them.
AssetEntityType::~AssetEntityType() {
  for (const Uuid& uuid : m_vecAssetOrder)
    if (const EditorAsset* pAsset = getAsset(uuid)) listWireframe(pAsset->pWireframe.get(), false);
  for (const auto& pAsset : m_vecReplacedWireframes)
    listWireframe(pAsset.get(), false);
}

// Does nothing when there is no editor instance, so entities can be created and moved without one.
void AssetEntityType::markModified(uint32_t uChangeBits) {
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor == nullptr) return;
  pEditor->m_bTileModified = true;
  pEditor->markChanged(uChangeBits);
}

// ---- the catalogue ----

void AssetEntityType::loadAssetSetList(const std::string& sPath, const Uuid& listContentUuid) {
  Json::Value root;
  Uuid pathContentUuid;
  if (!readCatalogueFile(sPath, root, pathContentUuid)) return;
  for (const Json::Value* pElement : catalogueElements(root, "assetSetList")) {
    const std::vector<std::string> vecCategories = catalogueCategories(*pElement);
    const bool bHidden =
        pElement->isObject() && (*pElement)["hidden"].isBool() && (*pElement)["hidden"].asBool();
    // A hidden set counts no categories, yet it is loaded below with its assets flagged hidden, so
    // that entities using them can still be made.
    if (!bHidden)
      for (const std::string& sCategory : vecCategories)
        m_contents.countCategory(sCategory, listContentUuid);
    // A missing name or a path that does not validate drops this one set; the rest of the list
    // still loads.
    const std::string sSet = catalogueString(*pElement, "assetSet");
    if (!sSet.empty() && DirectoryManager::validatePath(sSet, ""))
      loadAssetSet(sSet, vecCategories, bHidden, listContentUuid);
  }
}

// Two content ids are at work: contentUuid comes back from reading the set file and decides how
// renderables load and where icons lie, while listContentUuid belongs to the list that named the
// set and takes the reference counts. A bad element is skipped alone, and the elements after it
// still load.
void AssetEntityType::loadAssetSet(const std::string& sPath, const std::vector<std::string>& vecCategories,
                                   bool bHidden, const Uuid& listContentUuid) {
  Json::Value root;
  Uuid contentUuid;
  if (!readCatalogueFile(sPath, root, contentUuid)) return;
  for (const Json::Value* pElement : catalogueElements(root, "assetListRenderable")) {
    const Json::Value& element = *pElement;
    if (!element.isObject() || element["renderable"].isNull()) continue;
    const std::string sUuid = catalogueString(element, "uuid");
    Uuid uuid;
    // A nil id is refused as well as a malformed one: findAssetByName returns nil to say that
    // nothing was found.
    if (!Uuid::tryParse(sUuid, uuid) || uuid.isNil()) {
      RW_LOG_ERROR("Terrain Asset Parse uuid : ", sUuid);
      continue;
    }
    auto pAsset = std::make_unique<EditorAsset>();
    pAsset->sName = catalogueString(element, "name");
    pAsset->m_pRenderable = loadAssetRenderable(element["renderable"], contentUuid, uuid,
                                                element["defaultColors"], pAsset->sName);
    pAsset->pWireframe = loadWireframe(element["renderable"], element["defaultColors"], pAsset->sName);
    // Tested before the order list and the reference counts are touched, so a definition whose
    // renderable does not load leaves no entry in either.
    if (!pAsset->m_pRenderable) {
      RW_LOG_COLOUR(::UTILS::LogColour::Progress, ::UTILS::LogFlag::Default,
                    "No renderable found for terrain asset {", uuid.toString(), "}");
      continue;
    }
    // An id stands once in the order list. When a later set defines it again, it keeps its first
    // place while the definition itself is replaced below.
    if (std::find(m_vecAssetOrder.begin(), m_vecAssetOrder.end(), uuid) == m_vecAssetOrder.end())
      m_vecAssetOrder.push_back(uuid);
    m_contents.countDefinition(uuid, listContentUuid);
    pAsset->m_pRenderable->m_bAsset = true;
    pAsset->m_pRenderable->m_sName = pAsset->sName;
    const bool bElementHidden = element["hidden"].isBool() && element["hidden"].asBool();
    // Either flag is enough to hide the asset: a visible element in a hidden set stays hidden. The
    // flag matters to getVisibleAssets, not to create().
    pAsset->uEditorFlags = bHidden || bElementHidden ? kHiddenFlag : 0u;
    // The editor places assets upright: no slope adjustment.
    pAsset->m_uFlags = 0;
    pAsset->uuid = uuid;
    pAsset->vecCategories = vecCategories;
    pAsset->sSetPath = sPath;
    pAsset->contentUuid = contentUuid;
    // With a nil content id the icon directory is derived from the set's own path. Otherwise the
    // content supplies it, and the directory stays empty if that content is not found.
    if (contentUuid.isNil()) {
      pAsset->sIconDirectory = catalogueIconDirectory(sPath, "/Gui/AssetIcons/");
    } else if (const std::shared_ptr<UgcBase> pContent =
                   g_rigworkUgcManager ? g_rigworkUgcManager->getContentByLocalId(contentUuid) : nullptr) {
      pAsset->sIconDirectory = pContent->getAssetIconsPath();
    }
    // A copy that outlives the parsed file, which goes when this method returns; getAssetPoints
    // reads the mesh positions through it later.
    pAsset->pRenderableJson = std::make_shared<const Json::Value>(element["renderable"]);
    // Without a device the renderable keeps its description only: its box, which the asset's size
    // level and pivot depend on, is read from the mesh file instead.
    if (RenderableUtil::getBounds(*pAsset->m_pRenderable).m_uState != Aabb::Finite)
      pAsset->meshFileBounds = RenderableUtil::readBounds(element["renderable"]);
    // The definition replaced keeps its wireframe for the entities still shown with it, out of the
    // scene: the tile is made again against the new one.
    if (const EditorAsset* pOld = getAsset(uuid); pOld != nullptr && pOld->pWireframe) {
      listWireframe(pOld->pWireframe.get(), false);
      m_vecReplacedWireframes.push_back(pOld->pWireframe);
    }
    // Has to come last: it takes ownership of pAsset, and the lookup above must still find the old
    // definition under this id.
    addAsset(uuid, std::move(pAsset));
  }
}

// Content that is not for the catalogue is never marked as loaded. True does not mean that assets
// were added: content with an empty asset sets path gives true as well.
bool AssetEntityType::loadContent(const UgcBase& content) {
  if (!isCatalogueContent(content) || !m_contents.markLoaded(content.getLocalId())) return false;
  if (!content.m_sAssetSetsPath.empty()) loadAssetSetList(content.m_sAssetSetsPath, content.getLocalId());
  return true;
}

// The document is rebuilt once after the whole batch, not once per content, so entities are made
// again against the complete catalogue. Null entries are skipped.
void AssetEntityType::addContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  for (const std::shared_ptr<UgcBase>& pContent : vecContents)
    if (pContent) loadContent(*pContent);
  reloadAfterCatalogueChange();
}

// The ids that forget() hands back leave the order list, and so the visible assets. Their
// definitions stay, so getAsset still finds them for entities already placed. Unlike addContents,
// this starts no rebuild.
void AssetEntityType::removeContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  for (const std::shared_ptr<UgcBase>& pContent : vecContents) {
    if (!pContent || !isCatalogueContent(*pContent)) continue;
    for (const Uuid& uuid : m_contents.forget(pContent->getLocalId()))
      std::erase(m_vecAssetOrder, uuid);
  }
}

// The row index is dropped because the rebuilt entities may have other colour slots than the one
// being edited.
void AssetEntityType::reloadAfterCatalogueChange() {
  if (Plotsmith* pEditor = Plotsmith::pInstance) pEditor->rebuildDocument();
  s_iColorEditIndex = -1;
}

uint32_t AssetEntityType::getReferenceCount(const Uuid& uuid) const {
  const auto it = m_contents.mapReferenceCounts.find(uuid);
  return it == m_contents.mapReferenceCounts.end() ? 0 : it->second;
}

// Keeps the order in which the assets were first loaded.
std::vector<Uuid> AssetEntityType::getVisibleAssets() const {
  std::vector<Uuid> vec;
  for (const Uuid& uuid : m_vecAssetOrder) {
    const EditorAsset* pAsset = getAsset(uuid);
    if (pAsset != nullptr && (pAsset->uEditorFlags & kHiddenFlag) == 0) vec.push_back(uuid);
  }
  return vec;
}

// The base class stores its own asset type; the cast gives back the editor's fields, and null when
// there is no such asset.
const AssetEntityType::EditorAsset* AssetEntityType::getAsset(const Uuid& uuid) const {
  return dynamic_cast<const EditorAsset*>(findAsset(uuid));
}

// Names need not be unique: the first match in the base map's own order wins, which need not be
// the order of m_vecAssetOrder. Nil when no asset has the name.
Uuid AssetEntityType::findAssetByName(const std::string& sName) const {
  for (const auto& [uuid, pAsset] : getAssets())
    if (const auto* pEditorAsset = dynamic_cast<const EditorAsset*>(pAsset.get());
        pEditorAsset != nullptr && pEditorAsset->sName == sName)
      return uuid;
  return Uuid();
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
    // A slot without colours is left out of the result, which also keeps the remainder below from
    // dividing by zero.
    if (vecColors.empty()) continue;
    // Slots are drawn independently. With three colours, a random 7 picks index 1, the second one;
    // without bRandom it is the first.
    colorMap[sSlot] = vecColors[bRandom ? size_t(m_random.next()) % vecColors.size() : 0];
  }
  return colorMap;
}

// Makes a colour map fit the asset's slots: with slots A and B in the map and defaults for B and
// C, A goes, B keeps its colour and C gets its first default. The fill is not random, so the same
// input gives the same map. An unknown asset leaves the map as it was.
void AssetEntityType::reconcileColors(ColorMap& colorMap, const Uuid& uuid) const {
  const EditorAsset* pAsset = getAsset(uuid);
  if (pAsset == nullptr || !pAsset->m_pRenderable) return;
  const auto& mapDefaults = pAsset->m_pRenderable->m_mapDefaultColors;
  std::erase_if(colorMap, [&mapDefaults](const auto& entry) { return mapDefaults.count(entry.first) == 0; });
  for (const auto& [sSlot, vecColors] : mapDefaults)
    if (!vecColors.empty() && colorMap.count(sSlot) == 0) colorMap[sSlot] = vecColors.front();
}

// The box is in the asset's own space. On false it is left untouched; an asset without levels of
// detail fails even before the mesh file's box is looked at.
bool AssetEntityType::getAssetBounds(const Uuid& uuid, Aabb& box) const {
  const EditorAsset* pAsset = getAsset(uuid);
  if (pAsset == nullptr || !pAsset->m_pRenderable || pAsset->m_pRenderable->m_vecLods.empty()) return false;
  if (pAsset->meshFileBounds.m_uState == Aabb::Finite) {
    box = pAsset->meshFileBounds;
    return true;
  }
  const auto& vecSubMeshes = pAsset->m_pRenderable->m_vecLods.front().m_vecSubMeshes;
  if (vecSubMeshes.empty()) return false;
  // Starting from a copy of the first box brings its m_uState along, as the loop widens just the
  // corners. Only the first level of detail counts.
  box = vecSubMeshes.front().m_bounds;
  for (const auto& subMesh : vecSubMeshes) {
    box.m_min = glm::min(box.m_min, subMesh.m_bounds.m_min);
    box.m_max = glm::max(box.m_max, subMesh.m_bounds.m_max);
  }
  return true;
}

// Nothing is cached: the positions are fetched from the kept description at each call, so keep
// this out of per-frame code. Empty for an unknown asset.
std::vector<float> AssetEntityType::getAssetPoints(const Uuid& uuid) const {
  const EditorAsset* pAsset = getAsset(uuid);
  if (pAsset == nullptr || !pAsset->pRenderableJson) return {};
  return RenderableUtil::getPositions(*pAsset->pRenderableJson);
}

// The level is chosen by the length of the scaled box's diagonal, compared squared to spare the
// root. A 3 by 4 by 12 box has a diagonal of 13, so 169 is compared; at scale 2 it is 676.
uint32_t AssetEntityType::sizeLevelOf(const Aabb& box, const Vec3& scale) {
  glm::mat4 matrix(1.0f);
  for (int i = 0; i < 3; ++i)
    matrix[i][i] = scale[i];
  const Aabb scaled = Aabb::transform(box, matrix);
  if (scaled.m_uState != Aabb::Finite) return 0;
  const Vec3 vDiagonal = scaled.m_max - scaled.m_min;
  const float fSquared = glm::dot(vDiagonal, vDiagonal);
  uint32_t uLevel = 0;
  // The loop does not stop at a miss, so the highest index whose threshold is reached wins. Index
  // 0 is never compared: it is what remains when no other is reached.
  for (uint32_t i = 1; i < 4; ++i)
    if (fSquared >= kLevelThresholds[i] * kLevelThresholds[i]) uLevel = i;
  return uLevel;
}

// A result of 0 can mean the lowest level or an asset without a box; the log tells them apart.
uint32_t AssetEntityType::getSizeLevel(const Uuid& uuid, const Vec3& scale) const {
  Aabb box;
  if (!getAssetBounds(uuid, box)) {
    RW_LOG_ERROR("Failed to find bounding box for asset {", uuid.toString(), "}");
    return 0;
  }
  return sizeLevelOf(box, scale);
}

uint32_t AssetEntityType::getSizeLevel(uint32_t uId) const {
  const auto it = m_mapEntities.find(uId);
  return it == m_mapEntities.end() ? 0 : getSizeLevel(it->second);
}

uint32_t AssetEntityType::getSizeLevel(const EditorAssetInstance& instance) const {
  return getSizeLevel(instance.uuid, instance.transform.getScale());
}

// ---- the entity kind ----

const AssetEntityType::EditorAssetInstance* AssetEntityType::find(uint32_t uId) const {
  // An unknown id raises an assertion here, so methods for which a miss is ordinary, such as
  // getBounds, makeCreateArgs and setWireframeVisible, search the map themselves.
  const auto it = m_mapEntities.find(uId);
  if (it != m_mapEntities.end()) return &it->second;
  RW_ASSERT_TEXT("pAssetInstance");
  return nullptr;
}

// Gives write access from a const method. Whoever changes the colours through it must call
// refreshInstance afterwards, as the drawn instance has its own data.
AssetEntityType::EditorAssetInstance* AssetEntityType::getAssetInstance(uint32_t uId) const {
  return const_cast<EditorAssetInstance*>(find(uId));
}

// Hands the base class the entity's full state under its id. It is also called for an entity
// already placed, when its scale or colours change.
void AssetEntityType::place(const EditorAssetInstance& instance) {
  const Transform& t = instance.transform;
  addInstance(instance.uEntityId, instance.uuid, t.getPosition(), t.getRotation(), t.getScale(),
              Vec3(0.0f, 0.0f, 1.0f), instance.colorMap);
}

bool AssetEntityType::create(EntityCreateArgs& args, PrefabStack /*prefabStack*/) {
  markIconsChanged();
  const EntityCreateArgs::Asset* pPayload = args.payloadAs<EntityCreateArgs::Asset>();
  if (pPayload == nullptr) {
    RW_ASSERT_TEXT("pAssetArgs");
    return false;
  }
  // An id in use is refused, not replaced; the entity that has it stays unchanged.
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
  // An empty map means a fresh placement, which gets random defaults. A map that came with colours
  // keeps them and is just fitted to the slots. An unknown asset still makes an entity, with its
  // colours as given.
  if (instance.colorMap.empty() && getAsset(instance.uuid) != nullptr)
    instance.colorMap = getDefaultColors(instance.uuid, true);
  else
    reconcileColors(instance.colorMap, instance.uuid);
  Aabb box;
  if (getAssetBounds(instance.uuid, box)) instance.pivot = pivotOf(box);
  // The instance is drawn from the local copy, because it is moved into the map two steps later
  // and must not be read after that.
  place(instance);
  if (const EditorAsset* pAsset = getAsset(instance.uuid)) listWireframe(pAsset->pWireframe.get(), true);
  m_mapEntities.emplace(args.id, std::move(instance));
  markModified(ChangeFlag::Entities);
  return true;
}

void AssetEntityType::destroy(uint32_t uId, bool /*bDetachLinks*/) {
  markIconsChanged();
  if (m_mapEntities.count(uId) == 0) return;
  // Must come before the erase: it finds the entity through m_mapEntities, and afterwards the id
  // would stay behind in the asset's list of wireframe entities.
  setWireframeVisible(uId, false);
  m_mapEntities.erase(uId);
  removeInstance(uId);
  markModified(ChangeFlag::Entities);
}

std::string AssetEntityType::getName(uint32_t uId) const {
  const EditorAssetInstance* pInstance = find(uId);
  const EditorAsset* pAsset = pInstance ? getAsset(pInstance->uuid) : nullptr;
  return pAsset ? pAsset->sName : std::string();
}

// Without rotation and at scale one, an entity at (10, 0, 0) with its pivot at (1, 2, 3) gives
// (11, 2, 3).
Transform AssetEntityType::getPivotWorldTransform(uint32_t uId) const {
  const EditorAssetInstance* pInstance = find(uId);
  return pInstance ? Transform(pInstance->transform, pInstance->pivot) : Transform();
}

// Takes the pivot offset off again: putting the pivot at (11, 2, 3) in that case moves the entity
// to (10, 0, 0). The change itself goes through setTransform.
void AssetEntityType::setPivotWorldTransform(uint32_t uId, const Transform& transform) {
  markIconsChanged();
  const EditorAssetInstance* pInstance = find(uId);
  if (pInstance != nullptr) setTransform(uId, Transform(transform, inverseOf(pInstance->pivot)));
}

Transform AssetEntityType::getTransform(uint32_t uId) const {
  const EditorAssetInstance* pInstance = find(uId);
  return pInstance ? pInstance->transform : Transform();
}

void AssetEntityType::setTransform(uint32_t uId, const Transform& transform) {
  markIconsChanged();
  EditorAssetInstance* pInstance = getAssetInstance(uId);
  // An unchanged transform ends here, so a drag that moves nothing does not mark the tile as
  // modified.
  if (pInstance == nullptr || pInstance->transform == transform) return;
  // Compared before the next statement overwrites the old scale.
  const bool bScaled = pInstance->transform.getScale() != transform.getScale();
  pInstance->transform = transform;
  // The drawn instance keeps its scale when moved: a new scale places it again.
  if (bScaled)
    place(*pInstance);
  else
    moveInstance(uId, transform.getPosition(), transform.getRotation());
  placeWireframe(*pInstance);
  markModified(ChangeFlag::Transforms);
}

// Built on createTransform, which setTransform leaves alone, so it stays where the entity was made
// however far that has been moved since.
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

// Takes the current transform, so an entity made again from these arguments has it as its create
// transform too. Passing the colours along keeps create() from drawing random ones.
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

// Shared by all objects of this class. -1 means that no row is chosen, and the next drawProperties
// starts at the entity's first slot.
int32_t AssetEntityType::s_iColorEditIndex = -1;

// Runs at each draw of the properties: it settles which slot is edited, carries changes between
// that slot and the colour editor's buffer, lays out the rows and binds the buffer. The colour
// editor works on one slot at a time.
void AssetEntityType::drawProperties(uint32_t uId, WidgetLayout& layout) {
  EditorAssetInstance* pInstance = getAssetInstance(uId);
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pInstance == nullptr || pEditor == nullptr) return;
  ColorMap& colorMap = pInstance->colorMap;
  // The index can outlive a larger colour map; resetting it makes the first slot the edited one
  // below.
  if (s_iColorEditIndex >= int32_t(colorMap.size())) {
    RW_ASSERT_TEXT(
        "s_iColorEditIndex < (int)pAssetInstance->m_colorMap.size() && \"100 colours in one asset?! "
        "gotta make the array bigger then :) \"");
    s_iColorEditIndex = -1;
  }
  ToolState& tools = pEditor->getToolState();
  EditorWindow* pColourWindow = pEditor->m_pInterface ? pEditor->m_pInterface->m_pColorEditorWindow : nullptr;
  // An asset without colour slots has nothing to edit, so an open colour window is closed.
  if (colorMap.empty()) {
    if (pColourWindow != nullptr && pColourWindow->getVisible()) pColourWindow->setVisible(false);
    return;
  }
  pEditor->showColourEditor();
  float* pSlotColour = tools.arrSlotColour.data();
  // Another entity shown (or a slot name it lacks): its first slot is edited.
  if (s_iColorEditIndex == -1 || m_uSlotEntity != uId || colorMap.count(pEditor->m_sColorSlotName) == 0) {
    s_iColorEditIndex = 0;
    pEditor->m_sColorSlotName = colorMap.begin()->first;
    tools.arrSlotColour = floatsOf(colorMap.begin()->second);
    m_uSlotEntity = uId;
    m_uSlotColour = colorMap.begin()->second;
  }
  // The buffer counts only while the colour editor is bound to it; otherwise the editor is working
  // on some other value. m_uSlotColour is the last colour both sides agreed on: a buffer that
  // differs means a user's edit, a slot that differs means a change from elsewhere, and the edit
  // wins.
  if (tools.pEditedColour == pSlotColour) {
    const auto it = colorMap.find(pEditor->m_sColorSlotName);
    // Compared as packed words, so float differences below a byte step are no edit: 0.5 and 0.501
    // both pack to 128.
    const uint32_t uEdited = packedOf(pSlotColour);
    if (uEdited != m_uSlotColour) {
      // What the colour editor changed goes into the edited slot.
      it->second = uEdited;
      m_uSlotColour = uEdited;
      refreshInstance(uId);
      pEditor->m_bTileModified = true;
    } else if (it->second != m_uSlotColour) {
      // The slot changed elsewhere (an undo, a pasted colour map): the editor shows it as it is.
      m_uSlotColour = it->second;
      tools.arrSlotColour = floatsOf(it->second);
    }
  }
  // The rows: as many slots as the table has rows (an asset with more shows its first ones).
  int32_t iRow = 0;
  for (const auto& [sSlot, uColor] : colorMap) {
    if (size_t(iRow) >= kColourRows) break;
    // The row gets a pointer into a member array, not to a local, so it stays valid after this
    // method returns.
    float* pShown = m_arrShownColours[size_t(iRow)].data();
    m_arrShownColours[size_t(iRow)] = floatsOf(uColor);
    layout.colourField(
        sSlot, pShown,
        [this, uId, iRow, sName = sSlot] {
          Plotsmith* pCore = Plotsmith::pInstance;
          const EditorAssetInstance* pPicked = getAssetInstance(uId);
          // The pick comes later than the drawing, so the entity and its slot are looked up again
          // by id and name; either may be gone by then.
          if (pCore == nullptr || pPicked == nullptr) return;
          const auto it = pPicked->colorMap.find(sName);
          if (it == pPicked->colorMap.end()) return;
          s_iColorEditIndex = iRow;
          pCore->m_sColorSlotName = sName;
          pCore->getToolState().arrSlotColour = floatsOf(it->second);
          m_uSlotEntity = uId;
          // Set together with the buffer. Otherwise the next draw would see a difference, take the
          // pick for an edit and mark the tile as modified.
          m_uSlotColour = it->second;
          pCore->m_bChanged = true;
        },
        {}, iRow == s_iColorEditIndex);
    ++iRow;
  }
  // Reset: the edited slot of the entity the properties window shows takes a random default.
  auto fnReset = [this] {
    Plotsmith* pCore = Plotsmith::pInstance;
    if (pCore == nullptr || !pCore->m_pInterface || !pCore->m_pInterface->m_pPropertiesWindow) return;
    const Entity shown = pCore->m_pInterface->m_pPropertiesWindow->getShownEntity();
    // The window is asked at the moment of the reset, and it may by then show an entity of another
    // kind, whose id means nothing in this map.
    EditorAssetInstance* pShown = shown.type == this ? getAssetInstance(shown.id) : nullptr;
    if (pShown == nullptr) return;
    const ColorMap defaults = getDefaultColors(pShown->uuid, true);
    const auto itDefault = defaults.find(pCore->m_sColorSlotName);
    const auto itSlot = pShown->colorMap.find(pCore->m_sColorSlotName);
    // A slot without a default colour keeps the one it has.
    if (itDefault == defaults.end() || itSlot == pShown->colorMap.end()) return;
    itSlot->second = itDefault->second;
    refreshInstance(shown.id);
    pCore->getToolState().arrSlotColour = floatsOf(itDefault->second);
    // Slot, buffer and last known colour now agree, so the next draw finds no edit to carry over.
    m_uSlotColour = itDefault->second;
    pCore->m_bTileModified = true;
    pCore->requestUndoSnapshot(ChangeFlag::ReportedValue);
    pCore->markChanged(ChangeFlag::ReportedValue);
  };
  // Bound once: binding again asks for another refresh.
  if (tools.pEditedColour != pSlotColour || tools.uColourKind != 1)
    pEditor->bindColourEditor(pSlotColour, 1, std::move(fnReset));
  else
    tools.fnResetColour = std::move(fnReset);
}

void AssetEntityType::onSelected(uint32_t uId) {
  s_iColorEditIndex = -1;
  setWireframeVisible(uId, true);
  EntityTypeI::onSelected(uId);
}

void AssetEntityType::onDeselected(uint32_t uId) {
  s_iColorEditIndex = -1;
  setWireframeVisible(uId, false);
}

bool AssetEntityType::isWireframeVisible(uint32_t uId) const {
  const auto it = m_mapEntities.find(uId);
  return it != m_mapEntities.end() && it->second.iWireframeIndex != -1;
}

// Index -1 means the entity has no wireframe instance, so moving an unselected entity ends here.
void AssetEntityType::placeWireframe(const EditorAssetInstance& instance) {
  if (instance.iWireframeIndex == -1) return;
  const EditorAsset* pAsset = getAsset(instance.uuid);
  if (pAsset == nullptr || !pAsset->pWireframe) return;
  pAsset->pWireframe->setInstanceData(size_t(instance.iWireframeIndex), instance.transform);
}

// Keeps three things in step: an entity's iWireframeIndex is the place of its id in the asset's
// list and of its instance in the wireframe. Asking for the state already in force does nothing.
// The ids are kept even for an asset without a wireframe.
void AssetEntityType::setWireframeVisible(uint32_t uId, bool bShow) {
  const auto it = m_mapEntities.find(uId);
  if (it == m_mapEntities.end()) return;
  EditorAssetInstance& instance = it->second;
  if ((instance.iWireframeIndex != -1) == bShow) return;
  auto* pAsset = const_cast<EditorAsset*>(getAsset(instance.uuid));
  if (pAsset == nullptr) {
    RW_LOG_ERROR("Failed to find asset uuid: {", instance.uuid.toString(), "}");
    return;
  }
  Renderable* pWireframe = pAsset->pWireframe.get();
  std::vector<uint32_t>& vecIds = pAsset->vecWireframeEntityIds;
  if (bShow) {
    // Read before the push: the old size is the place the new id takes.
    instance.iWireframeIndex = int32_t(vecIds.size());
    vecIds.push_back(uId);
    if (pWireframe != nullptr) {
      pWireframe->addInstance(instance.transform, rend::InstanceDataAsset{});
      listWireframe(pWireframe, true);
    }
    return;
  }
  // The last shown instance takes the freed place.
  const size_t uFreed = size_t(instance.iWireframeIndex);
  // Filling the gap from the end changes one other entity at most. Hiding 7 in the list 7, 9, 4
  // puts 4 in place 0, leaving 4, 9, and entity 4 gets index 0 and its transform written there.
  const size_t uLast = vecIds.size() - 1;
  if (uFreed != uLast) {
    const uint32_t uMoved = vecIds[uLast];
    vecIds[uFreed] = uMoved;
    if (const auto itMoved = m_mapEntities.find(uMoved); itMoved != m_mapEntities.end()) {
      itMoved->second.iWireframeIndex = int32_t(uFreed);
      if (pWireframe != nullptr) pWireframe->setInstanceData(uFreed, itMoved->second.transform);
    }
  }
  vecIds.pop_back();
  // The instance count is cut to the ids left, dropping the last instance, which was either the
  // hidden one or has been copied to its new place.
  if (pWireframe != nullptr) pWireframe->resizeInstances<rend::InstanceDataAsset>(vecIds.size());
  instance.iWireframeIndex = -1;
}

// Placing the entity again under its own id is how a changed colour map gets to the drawn
// instance; a move alone passes just position and rotation.
void AssetEntityType::refreshInstance(uint32_t uId) {
  const EditorAssetInstance* pInstance = getAssetInstance(uId);
  if (pInstance != nullptr) place(*pInstance);
}

} // namespace plotsmith
