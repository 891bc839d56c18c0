/*
 * Loads harvestable and kinematic definitions from set lists, places instances of them in the
 * editor, and shows and edits their colour and parameters. Set lists lead to set files, whose
 * elements become shared descriptors that instances refer to by pointer. Each instance lives twice
 * under one id, in the map here and in the rendering, and the methods that create, move, colour or
 * destroy it change both. A colour exists as a packed integer, as floats for the colour editor and
 * in the drawn records; setColor brings the three into line. Changes are reported to the editor
 * through markModified or directly, and are dropped when no editor exists.
 */
#include "PlotsmithCommon/HarvestableEntityType.h"

#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/KindCatalogue.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "effect/ParamValue.h"
#include "renderer/HarvestableAssetRendering.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "renderer/StaticCullingGroup.h"
#include "ugc/UgcBase.h"

#include <json/value.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>

namespace plotsmith {

namespace {

// The fraction is cut off, not rounded: 0.5 gives 127.5 and so 127, or 0x7F. Values outside 0 to 1
// are clamped first.
uint32_t channelOf(double d) {
  const double c = std::clamp(d, 0.0, 1.0) * 255.0;
  return uint32_t(int32_t(c)) & 0xFFu;
}

// The first number lands in the highest byte, and a missing or non-numeric channel counts as 1.0.
// So [1, 0.5, 0] becomes 0xFF7F00FF.
uint32_t colorOfNumbers(const Json::Value& values) {
  uint32_t uColor = 0;
  for (Json::ArrayIndex i = 0; i < 4; ++i)
    uColor =
        uColor << 8 | channelOf(values.isValidIndex(i) && values[i].isNumeric() ? values[i].asDouble() : 1.0);
  return uColor;
}

// Unpacks from the highest byte down, in the order colorOfNumbers packs: 0xFF7F00FF gives 1.0,
// about 0.498, 0.0 and 1.0.
std::array<float, 4> coloursOf(uint32_t uColor) {
  std::array<float, 4> arr{};
  for (int i = 0; i < 4; ++i)
    arr[size_t(i)] = float((uColor >> (24 - 8 * i)) & 0xFFu) / 255.0f;
  return arr;
}

// Rounds where channelOf cuts off. A byte that went through coloursOf must come back unchanged,
// because drawProperties compares the result with the stored colour; 127 / 255 * 255 may come out
// slightly below 127, and cutting it off would look like an edit.
uint32_t packedColourOf(const float* pColour) {
  uint32_t uColor = 0;
  for (int i = 0; i < 4; ++i)
    uColor = uColor << 8 | uint32_t(std::lround(std::clamp(pColour[i], 0.0f, 1.0f) * 255.0f));
  return uColor;
}

// The change bit of node links and parameters.
constexpr uint32_t kParametersChanged = 0x40;

// Negating the position is a full inverse only for a pivot without turn and with unit scale, which
// is how create builds them. A pivot with a rotation or scale would need both inverted here as
// well.
Transform inverseOf(const Transform& pivot) {
  return Transform(-pivot.getPosition(), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
}

} // namespace

// Accepts one hex string, one array of numbers, or an array mixing both forms. Any other kind of
// value yields opaque white, while an empty array yields an empty list, so callers have to check
// for that before picking a colour.
std::vector<uint32_t> harvestableColorsOf(const Json::Value& color) {
  if (color.isString()) return {parseHexColor(color.asString())};
  if (!color.isArray()) return {0xFFFFFFFFu};
  // A number in first place means that the whole array is one colour, not a list of colours.
  if (!color.empty() && color[0u].isNumeric()) return {colorOfNumbers(color)};
  std::vector<uint32_t> vec;
  for (const Json::Value& entry : color) {
    if (entry.isString()) {
      vec.push_back(parseHexColor(entry.asString()));
    } else if (entry.isArray() && !entry.empty() && entry[0u].isNumeric()) {
      vec.push_back(colorOfNumbers(entry));
    } else {
      // An entry in neither form is reported and left out, so the list can be shorter than the
      // array.
      RW_ASSERT_TEXT("jColor[i][0].isNumeric()");
    }
  }
  return vec;
}

HarvestableEntityType::HarvestableEntityType(bool bLoadGameData, bool bLoadContent)
    : m_pRendering(std::make_unique<HarvestableAssetRendering>()) {
  m_pRendering->setVisible(true);
  // The built-in lists are read before any content. A definition that repeats a uuid replaces the
  // earlier one, so content can override a built-in definition.
  if (bLoadGameData)
    for (const SetList& list : builtInSetLists(catalogueBaseContent()))
      loadHarvestableSetList(list.sPath, list.bKinematic);
  if (bLoadContent) {
    const std::vector<std::shared_ptr<UgcBase>> vecContents = startupCatalogueContents();
    if (!vecContents.empty()) addContents(vecContents);
  }
}

// Pairs each list with its kinematic flag, which later decides the JSON keys that are read. An id
// that is not handled has no built-in lists.
std::vector<HarvestableEntityType::SetList> HarvestableEntityType::builtInSetLists(int32_t iBaseContent) {
  switch (iBaseContent) {
  case -1:
  case 1:
    return {{kGameHarvestableSets, false}};
  case 3:
    return {{kSurvivalHarvestableSets, false}, {kSurvivalKinematicSets, true}};
  case 2:
    return {{kChallengeHarvestableSets, false}};
  default:
    return {};
  }
}

bool HarvestableEntityType::loadContent(const UgcBase& content) {
  // The order of the two tests matters: content that is no catalogue content returns before it can
  // be marked as loaded. A refused mark also ends here, so the lists are not read again.
  if (!isCatalogueContent(content) || !m_contents.markLoaded(content.getLocalId())) return false;
  if (!content.m_sHarvestableSetsPath.empty())
    loadHarvestableSetList(content.m_sHarvestableSetsPath, false, content.getLocalId());
  if (!content.m_sKinematicSetsPath.empty())
    loadHarvestableSetList(content.m_sKinematicSetsPath, true, content.getLocalId());
  return true;
}

void HarvestableEntityType::addContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  for (const std::shared_ptr<UgcBase>& pContent : vecContents)
    if (pContent) loadContent(*pContent);
  // The document is rebuilt once after the whole batch, not once per content.
  if (Plotsmith* pEditor = Plotsmith::pInstance) pEditor->rebuildDocument();
}

void HarvestableEntityType::removeContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  for (const std::shared_ptr<UgcBase>& pContent : vecContents) {
    if (!pContent || !isCatalogueContent(*pContent)) continue;
    // Forgetting a content returns the uuids whose descriptors are to go. Instances already placed
    // hold a shared pointer to their descriptor, so erasing it from the list does not leave them
    // with a dangling one.
    for (const Uuid& uuid : m_contents.forget(pContent->getLocalId()))
      std::erase_if(m_vecDescs, [&uuid](const auto& pDesc) { return pDesc->uuid == uuid; });
  }
}

HarvestableEntityType::~HarvestableEntityType() = default;

// Without an editor, as in a preview, there is nothing to tell and the call does nothing.
void HarvestableEntityType::markModified(uint32_t uChangeBits) {
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor == nullptr) return;
  pEditor->m_bTileModified = true;
  pEditor->markChanged(uChangeBits);
}

// ---- the catalogue ----

void HarvestableEntityType::loadHarvestableSetList(const std::string& sPath, bool bKinematic,
                                                   const Uuid& listContentUuid) {
  Json::Value root;
  Uuid contentUuid;
  if (!readCatalogueFile(sPath, root, contentUuid)) return;
  for (const Json::Value* pElement :
       catalogueElements(root, bKinematic ? "kinematicSetList" : "harvestableSetList")) {
    // Categories are counted before the set's path is checked, so an element counts towards its
    // categories even when its set is not loaded.
    const std::vector<std::string> vecCategories = catalogueCategories(*pElement);
    for (const std::string& sCategory : vecCategories)
      m_contents.countCategory(sCategory, listContentUuid);
    const std::string sSet = catalogueString(*pElement, "name");
    if (!sSet.empty() && DirectoryManager::validatePath(sSet, ""))
      loadHarvestableSet(sSet, vecCategories, bKinematic, listContentUuid);
  }
}

void HarvestableEntityType::loadHarvestableSet(const std::string& sPath,
                                               const std::vector<std::string>& vecCategories, bool bKinematic,
                                               const Uuid& listContentUuid) {
  Json::Value root;
  Uuid contentUuid;
  if (!readCatalogueFile(sPath, root, contentUuid)) return;
  for (const Json::Value* pElement :
       catalogueElements(root, bKinematic ? "kinematicList" : "harvestableList")) {
    const Json::Value& element = *pElement;
    if (!element.isObject()) continue;
    // Only an explicit false hides a definition; a missing key or a value that is not a bool
    // leaves it in.
    if (element["showInEditor"].isBool() && !element["showInEditor"].asBool()) continue;
    auto pDesc = std::make_shared<HarvestableDesc>();
    if (element["name"].isString()) pDesc->sName = element["name"].asString();
    pDesc->sRenderable = catalogueString(element, "renderable");
    Uuid::tryParse(catalogueString(element, "uuid"), pDesc->uuid);
    pDesc->contentUuid = contentUuid;
    pDesc->sSetPath = sPath;
    pDesc->vecCategories = vecCategories;
    pDesc->sIconDirectory = catalogueIconDirectory(sPath, "/Gui/HarvestableIcons/");
    pDesc->bKinematic = bKinematic;
    // Sizes end at 3: 7 is stored as 3. The second branch catches numbers that do not fit an
    // unsigned integer, such as 5.5, which also gives 3. A negative number or 2.5 passes neither
    // test and leaves the descriptor's default.
    const Json::Value& size = element["size"];
    if (size.isUInt64())
      pDesc->uSize = uint32_t(std::min<uint64_t>(size.asUInt64(), 3));
    else if (size.isNumeric() && size.asDouble() > 3.0)
      pDesc->uSize = 3;
    pDesc->vecParams = parseParamDefinitions(element["params"]);
    pDesc->vecOptionalParams = parseParamDefinitions(element["optionalParams"]);
    // The key is tested first because harvestableColorsOf would turn a missing value into opaque
    // white; without the key the descriptor keeps its own default.
    if (element.isMember("color")) pDesc->vecDefaultColor = harvestableColorsOf(element["color"]);
    const Json::Value& script = element["script"];
    pDesc->sScriptFile = catalogueString(script, "file");
    pDesc->sScriptClass = catalogueString(script, "class");
    // A definition without a renderable is still placed (it draws nothing but its icon).
    if (element.isMember("renderable") && m_pRendering->loadHarvestableAsset(element, contentUuid))
      if (auto* pAsset = const_cast<terrain::AssetRendering::Asset*>(m_pRendering->findAsset(pDesc->uuid)))
        pAsset->m_uFlags = 0; // upright in the editor: no slope adjustment
    m_contents.countDefinition(pDesc->uuid, listContentUuid);
    // A uuid already known is replaced in its place, so the order of the list stays and the last
    // definition read wins. Instances made from the old descriptor go on using it.
    const auto it = std::find_if(m_vecDescs.begin(), m_vecDescs.end(),
                                 [&pDesc](const auto& pOld) { return pOld->uuid == pDesc->uuid; });
    if (it == m_vecDescs.end())
      m_vecDescs.push_back(std::move(pDesc));
    else
      *it = std::move(pDesc);
  }
}

std::vector<std::shared_ptr<const HarvestableEntityType::HarvestableDesc>>
HarvestableEntityType::getHarvestables() const {
  std::vector<std::shared_ptr<const HarvestableDesc>> vec;
  for (const auto& pDesc : m_vecDescs)
    if (!pDesc->bKinematic) vec.push_back(pDesc);
  return vec;
}

std::vector<std::shared_ptr<const HarvestableEntityType::HarvestableDesc>>
HarvestableEntityType::getKinematics() const {
  std::vector<std::shared_ptr<const HarvestableDesc>> vec;
  for (const auto& pDesc : m_vecDescs)
    if (pDesc->bKinematic) vec.push_back(pDesc);
  return vec;
}

std::shared_ptr<const HarvestableEntityType::HarvestableDesc>
HarvestableEntityType::getDesc(const Uuid& uuid) const {
  for (const auto& pDesc : m_vecDescs)
    if (pDesc->uuid == uuid) return pDesc;
  return nullptr;
}

std::string HarvestableEntityType::getIconDirectory(const Uuid& uuid) const {
  if (const std::shared_ptr<const HarvestableDesc> pDesc = getDesc(uuid)) return pDesc->sIconDirectory;
  RW_LOG_ERROR("Failed to find icon directory for harvestable {", uuid.toString(), "}");
  return "./";
}

// The box encloses the sub-meshes of the first level of detail, in the mesh's own space. On false
// the caller's box has not been written to.
bool HarvestableEntityType::getDescBounds(const HarvestableDesc& desc, Aabb& box) const {
  const terrain::AssetRendering::Asset* pAsset = m_pRendering->findAsset(desc.uuid);
  if (pAsset == nullptr || !pAsset->m_pRenderable || pAsset->m_pRenderable->m_vecLods.empty()) return false;
  const auto& vecSubMeshes = pAsset->m_pRenderable->m_vecLods.front().m_vecSubMeshes;
  if (vecSubMeshes.empty()) return false;
  // Starting from a real box needs no artificial limits. With x ranges 0 to 2 and -1 to 1 the
  // result is -1 to 2.
  box = vecSubMeshes.front().m_bounds;
  for (const auto& subMesh : vecSubMeshes) {
    box.m_min = glm::min(box.m_min, subMesh.m_bounds.m_min);
    box.m_max = glm::max(box.m_max, subMesh.m_bounds.m_max);
  }
  return true;
}

// ---- the entity kind ----

const HarvestableEntityType::HarvestableInstance* HarvestableEntityType::find(uint32_t uId) const {
  // Reports an unknown id, so this lookup suits callers that expect the instance to exist;
  // getHarvestableInstance is the silent one.
  const auto it = m_mapInstances.find(uId);
  if (it != m_mapInstances.end()) return &it->second;
  RW_ASSERT_TEXT("pHarvestableInstance");
  return nullptr;
}

HarvestableEntityType::HarvestableInstance*
HarvestableEntityType::getHarvestableInstance(uint32_t uId) const {
  // Gives write access even from const methods, so a const caller must not change the instance
  // through it. An unknown id is an ordinary null here.
  const auto it = m_mapInstances.find(uId);
  return it == m_mapInstances.end() ? nullptr : const_cast<HarvestableInstance*>(&it->second);
}

std::vector<float> HarvestableEntityType::getHarvestablePoints() const {
  // Looks at the instance with id 0 and no other, so the points are those of whatever was created
  // under that id.
  const HarvestableInstance* pInstance = getHarvestableInstance(0);
  if (pInstance == nullptr || !pInstance->pDesc) {
    RW_ASSERT_TEXT("pHarvestableInstance");
    return {};
  }
  return RenderableUtil::getPositions(Json::Value(pInstance->pDesc->sRenderable));
}

bool HarvestableEntityType::create(EntityCreateArgs& args, PrefabStack /*prefabStack*/) {
  markIconsChanged();
  const EntityCreateArgs::Harvestable* pPayload = args.payloadAs<EntityCreateArgs::Harvestable>();
  if (pPayload == nullptr) {
    RW_ASSERT_TEXT("pHarvestableArgs");
    return false;
  }
  std::shared_ptr<const HarvestableDesc> pDesc = getDesc(pPayload->uuid);
  if (!pDesc) {
    RW_LOG_ERROR("No harvestable found for uuid {", pPayload->uuid.toString(), "}");
    return false;
  }
  // A second instance under a used id is refused before anything is placed, which keeps the map
  // and the rendering paired one to one.
  if (m_mapInstances.count(args.id) != 0) {
    RW_LOG_ERROR("Failed to create asset {", pPayload->uuid.toString(), "}: entity ", args.id, " exists");
    return false;
  }
  HarvestableInstance instance;
  // Kept unchanged for the instance's life as the place it was made at, while the transform below
  // follows each move.
  instance.createTransform = args.transform;
  instance.transform =
      Transform(args.transform.getPosition(), args.transform.getRotation(), args.transform.getScale());
  instance.pDesc = pDesc;
  instance.tags = pPayload->tags;
  // A restored instance keeps its stored colour. A new one draws a random entry from the
  // definition: a random 7 with three colours takes index 1. The emptiness test also guards the
  // modulo against zero.
  if (args.restored)
    instance.uColor = pPayload->color;
  else if (!pDesc->vecDefaultColor.empty())
    instance.uColor = pDesc->vecDefaultColor[size_t(m_random.next()) % pDesc->vecDefaultColor.size()];
  // Stored values of parameters the definition still has are kept; those it requires and lacks get
  // their default.
  instance.vecOptionalFlags.assign(pDesc->vecOptionalParams.size(), 0);
  // A parameter the definition no longer names is dropped. An optional one that is present
  // switches its flag on, so the flags are not stored separately but follow from the parameter
  // list. The parameters are shared with the payload, not copied.
  for (const std::shared_ptr<IParam>& pParam : pPayload->params) {
    if (!pParam) continue;
    const auto named = [&pParam](const ParamDefinition& def) { return def.name == pParam->name; };
    if (std::any_of(pDesc->vecParams.begin(), pDesc->vecParams.end(), named)) {
      instance.params.push_back(pParam);
    } else {
      const auto it = std::find_if(pDesc->vecOptionalParams.begin(), pDesc->vecOptionalParams.end(), named);
      if (it == pDesc->vecOptionalParams.end()) continue;
      instance.vecOptionalFlags[size_t(it - pDesc->vecOptionalParams.begin())] = 1;
      instance.params.push_back(pParam);
    }
  }
  // Runs after the stored values were taken over, so a default fills only a gap and never replaces
  // a stored value.
  for (const ParamDefinition& def : pDesc->vecParams) {
    const bool bHas = std::any_of(instance.params.begin(), instance.params.end(),
                                  [&def](const auto& pParam) { return pParam->name == def.name; });
    if (!bHas)
      if (std::shared_ptr<IParam> pParam = createParam(def.name, def.type, def.defaultValue))
        instance.params.push_back(std::move(pParam));
  }
  noteParams(instance);
  const Transform& t = args.transform;
  // Must come before setColor, which looks up the drawn instance to colour it.
  m_pRendering->addInstance(args.id, pDesc->uuid, t.getPosition(), t.getRotation(), t.getScale(),
                            Vec3(0.0f, 0.0f, 1.0f), {});
  Aabb box;
  // The pivot is the centre of the bounds: an axis from -1 to 3 gives 4 * 0.5 - 1 = 1. Without
  // bounds the pivot stays at its default.
  if (getDescBounds(*pDesc, box))
    instance.pivot =
        Transform((box.m_max - box.m_min) * 0.5f + box.m_min, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  // Copied out because the instance is moved into the map on the next line.
  const uint32_t uColor = instance.uColor;
  m_mapInstances.emplace(args.id, std::move(instance));
  // Called last, since it needs the instance both in the map and in the rendering; it also fills
  // the float copy of the colour.
  setColor(args.id, uColor);
  markModified(ChangeFlag::Entities);
  return true;
}

void HarvestableEntityType::setColor(uint32_t uId, uint32_t uColor) {
  HarvestableInstance* pInstance = getHarvestableInstance(uId);
  if (pInstance == nullptr) return;
  pInstance->uColor = uColor;
  pInstance->arrColour = coloursOf(uColor);
  terrain::AssetRendering::Instance* pDrawn = m_pRendering->findInstance(uId);
  if (pDrawn == nullptr) return;
  // These are the drawn instance's own colours; the culling group below holds further copies,
  // which have to be written too.
  for (std::vector<uint32_t>& vecColors : pDrawn->vecSubMeshColors)
    std::fill(vecColors.begin(), vecColors.end(), uColor);
  StaticCullingGroupMap* pGroups = m_pRendering->getCullingGroups();
  // A slot of -1 means the instance has no record in a group, and there is nothing further to
  // write.
  StaticCullingGroup* pGroup = pGroups && pDrawn->iSlot != -1 ? pGroups->find(pDrawn->uGroupId) : nullptr;
  if (pGroup == nullptr) return;
  const uint32_t uSlot = uint32_t(pDrawn->iSlot);
  // The record's tint has its lowest byte cleared, so 0xFF7F00FF is stored as 0xFF7F0000, while
  // the draw records take the full value.
  pGroup->m_instance.vecRecord[uSlot].uTint = uColor & 0xFFFFFF00u;
  for (StaticDrawRecord& draw : pGroup->m_instance.draws.records(uSlot))
    draw.uColor = uColor;
}

void HarvestableEntityType::destroy(uint32_t uId, bool /*bDetachLinks*/) {
  markIconsChanged();
  const auto it = m_mapInstances.find(uId);
  if (it == m_mapInstances.end()) return;
  // The colour editor lets go of the colour that goes with the instance.
  if (Plotsmith* pEditor = Plotsmith::pInstance;
      pEditor != nullptr && pEditor->getToolState().pEditedColour == it->second.arrColour.data())
    pEditor->bindColourEditor(nullptr, 2, {});
  m_mapInstances.erase(it);
  m_pRendering->removeInstance(uId);
  markModified(ChangeFlag::Entities);
}

std::string HarvestableEntityType::getName(uint32_t uId) const {
  const HarvestableInstance* pInstance = find(uId);
  return pInstance ? pInstance->pDesc->sName : std::string("<Null Harvestable>");
}

Transform HarvestableEntityType::getTransform(uint32_t uId) const {
  const HarvestableInstance* pInstance = find(uId);
  return pInstance != nullptr ? pInstance->transform : Transform();
}

void HarvestableEntityType::setTransform(uint32_t uId, const Transform& transform) {
  markIconsChanged();
  HarvestableInstance* pInstance = getHarvestableInstance(uId);
  // An unchanged transform returns here, so it does not mark the tile as modified.
  if (pInstance == nullptr || pInstance->transform == transform) return;
  pInstance->transform = Transform(transform.getPosition(), transform.getRotation(), transform.getScale());
  const terrain::AssetRendering::Instance* pDrawn = m_pRendering->findInstance(uId);
  if (pDrawn != nullptr && pDrawn->scale != transform.getScale()) {
    // The drawn instance keeps its scale when moved: a new scale places it again.
    m_pRendering->addInstance(uId, pInstance->pDesc->uuid, transform.getPosition(), transform.getRotation(),
                              transform.getScale(), Vec3(0.0f, 0.0f, 1.0f), {});
    // Placing the instance anew requires its colour to be written into the drawn records again.
    setColor(uId, pInstance->uColor);
  } else {
    m_pRendering->moveInstance(uId, transform.getPosition(), transform.getRotation());
  }
  markModified(ChangeFlag::Transforms);
}

Transform HarvestableEntityType::getPivotWorldTransform(uint32_t uId) const {
  const HarvestableInstance* pInstance = find(uId);
  // Composes the instance's transform with its pivot offset, so the result turns and scales with
  // the instance.
  return pInstance ? Transform(getTransform(uId), pInstance->pivot) : Transform();
}

void HarvestableEntityType::setPivotWorldTransform(uint32_t uId, const Transform& transform) {
  markIconsChanged();
  const HarvestableInstance* pInstance = find(uId);
  // Takes the pivot offset off again, the reverse of getPivotWorldTransform. With a pivot of (0,
  // 0, 1), no turn and unit scale, moving the pivot to (5, 0, 3) puts the instance at (5, 0, 2).
  if (pInstance != nullptr) setTransform(uId, Transform(transform, inverseOf(pInstance->pivot)));
}

Transform HarvestableEntityType::getCreatePivotTransform(uint32_t uId) const {
  const HarvestableInstance* pInstance = find(uId);
  // Built from the creation transform, so later moves do not affect it.
  return pInstance ? Transform(pInstance->createTransform, pInstance->pivot) : Transform();
}

Transform HarvestableEntityType::getCreateTransform(uint32_t uId) const {
  const HarvestableInstance* pInstance = find(uId);
  return pInstance ? pInstance->createTransform : Transform();
}

bool HarvestableEntityType::getBounds(uint32_t uId, Aabb& box) const {
  const HarvestableInstance* pInstance = find(uId);
  // The box is in the mesh's own space; the instance's position, turn and scale are not applied.
  return pInstance != nullptr && getDescBounds(*pInstance->pDesc, box);
}

void HarvestableEntityType::drawProperties(uint32_t uId, WidgetLayout& layout) {
  HarvestableInstance* pInstance = getHarvestableInstance(uId);
  if (pInstance == nullptr) {
    RW_ASSERT_TEXT("pHarvestable");
    return;
  }
  // Without an editor (a data window's preview) the rows show, and the colour cannot be edited.
  Plotsmith* pEditor = Plotsmith::pInstance;
  float* pColour = pInstance->arrColour.data();
  // The address of the float array identifies which instance the colour editor is bound to, so
  // that array must stay where it is while bound.
  const bool bEdited = pEditor != nullptr && pEditor->getToolState().pEditedColour == pColour;
  if (bEdited) {
    pEditor->showColourEditor();
    // What the colour editor changed is the instance's colour from now on.
    if (const uint32_t uEdited = packedColourOf(pColour); uEdited != pInstance->uColor) {
      setColor(uId, uEdited);
      pEditor->m_bTileModified = true;
    }
  } else {
    // While nobody edits the colour, the floats follow the packed value, so the swatch shows
    // changes made elsewhere.
    pInstance->arrColour = coloursOf(pInstance->uColor);
  }
  layout.colourField(
      "Color", pColour,
      [this, uId] {
        // The callbacks carry the id and look the instance up again, because it may have been
        // destroyed since the row was drawn.
        HarvestableInstance* pPicked = getHarvestableInstance(uId);
        Plotsmith* pCore = Plotsmith::pInstance;
        if (pPicked == nullptr || pCore == nullptr) return;
        float* pTarget = pPicked->arrColour.data();
        pCore->bindColourEditor(pTarget, 5, [this, uId] {
          HarvestableInstance* pReset = getHarvestableInstance(uId);
          if (pReset == nullptr) return;
          // Resetting draws a random default again, so with several defaults it need not return
          // the colour the instance was created with.
          const std::vector<uint32_t>& vecDefaults = pReset->pDesc->vecDefaultColor;
          if (vecDefaults.empty()) {
            RW_ASSERT_TEXT("pHarvestable->pDesc->vecDefaultColor.size() > 0");
            return;
          }
          setColor(uId, vecDefaults[size_t(m_random.next()) % vecDefaults.size()]);
          if (Plotsmith* pReported = Plotsmith::pInstance) {
            pReported->m_bTileModified = true;
            pReported->requestUndoSnapshot(ChangeFlag::ReportedValue);
            pReported->markChanged(ChangeFlag::ReportedValue);
          }
        });
        pCore->showColourEditor();
      },
      {}, bEdited);
  // One open state for every harvestable, for the whole run.
  static bool s_bParamsOpen = true;
  // A closed section ends the drawing here, so the step below that adds or removes optional
  // parameters runs only while it is open.
  if (!layout.foldout("PARAMS", &s_bParamsOpen)) return;
  const Entity owner{uId, this};
  const HarvestableDesc& desc = *pInstance->pDesc;
  const auto named = [pInstance](const std::string& sName) {
    return std::find_if(pInstance->params.begin(), pInstance->params.end(),
                        [&sName](const auto& pParam) { return pParam->name == sName; });
  };
  // Rows follow the order of the definition, whatever the order in which the parameters are
  // stored.
  for (const ParamDefinition& def : desc.vecParams)
    if (const auto it = named(def.name); it != pInstance->params.end()) (*it)->drawProperties(layout, owner);
  // The check boxes need addresses of bools, which the byte flags cannot give. The buffer is
  // shared by the harvestables and only grows, so it is replaced just when a definition has more
  // optional parameters than the ones before.
  if (m_uShownOptional < desc.vecOptionalParams.size()) {
    m_uShownOptional = desc.vecOptionalParams.size();
    m_pShownOptional = std::make_unique<bool[]>(m_uShownOptional);
  }
  for (size_t i = 0; i < desc.vecOptionalParams.size(); ++i) {
    const ParamDefinition& def = desc.vecOptionalParams[i];
    bool& bOn = m_pShownOptional[i];
    // Refilled from the instance's flags on each draw, so values left by another instance do not
    // show.
    bOn = pInstance->vecOptionalFlags[i] != 0;
    layout.nextId = optionalRowId(def.name);
    // The callback changes only the flag. The parameter itself is created or erased by the code
    // below, on a draw that sees the new flag. The index is checked again because the id is looked
    // up afresh.
    layout.checkBox(def.name, &bOn, [this, uId, i](bool bValue) {
      HarvestableInstance* pTarget = getHarvestableInstance(uId);
      if (pTarget == nullptr || i >= pTarget->vecOptionalFlags.size()) return;
      pTarget->vecOptionalFlags[i] = bValue ? 1 : 0;
      markModified(kParametersChanged);
    });
    const auto it = named(def.name);
    if (bOn) {
      // A parameter just switched on starts with the definition's default. Since switching it off
      // erases it, its former value does not come back.
      if (it == pInstance->params.end()) {
        if (std::shared_ptr<IParam> pParam = createParam(def.name, def.type, def.defaultValue))
          pInstance->params.push_back(std::move(pParam));
        noteParams(*pInstance);
      }
      // Searched again because adding to the list may invalidate the earlier iterator, and because
      // createParam may have returned nothing.
      if (const auto itShown = named(def.name); itShown != pInstance->params.end())
        (*itShown)->drawProperties(layout, owner);
    } else if (it != pInstance->params.end()) {
      pInstance->params.erase(it);
    }
  }
}

// The id depends on the name alone, so a parameter's row keeps its id from draw to draw and
// between instances. The prefix sets it apart from a hash of the bare name, and a hash of 0
// becomes 1 so that the result is never 0.
uint64_t HarvestableEntityType::optionalRowId(const std::string& sName) {
  const std::string sKey = "optional " + sName;
  const uint64_t uId = XXH3_64bits(sKey.data(), sKey.size());
  return uId != 0 ? uId : 1;
}

void HarvestableEntityType::noteParams(const HarvestableInstance& instance) {
  // The flag is only ever set here, not cleared, so the per-frame walk in update goes on even
  // after the last track parameter is gone.
  for (const std::shared_ptr<IParam>& pParam : instance.params)
    if (pParam && pParam->type == ParamType::Track) m_bHeldTrackParam = true;
}

void HarvestableEntityType::update(float fDt) {
  // The other parameters have nothing to step: walking thousands of them would be the whole cost.
  if (!m_bHeldTrackParam) return;
  // Once a track parameter was seen, the parameters of all instances are stepped. They are used
  // without a null test, which holds because create and drawProperties add none that are null.
  for (auto& [uId, instance] : m_mapInstances)
    for (const std::shared_ptr<IParam>& pParam : instance.params)
      pParam->update(fDt);
}

bool HarvestableEntityType::makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const {
  const HarvestableInstance* pInstance = getHarvestableInstance(uId);
  if (pInstance == nullptr) {
    RW_ASSERT_TEXT("pHarvestableInstance");
    return false;
  }
  ParamList params;
  // Parameters are cloned so that editing the copy does not change this instance. One that cannot
  // be cloned is shared instead.
  for (const std::shared_ptr<IParam>& pParam : pInstance->params) {
    std::shared_ptr<IParam> pCopy = pParam->clone();
    params.push_back(pCopy ? std::move(pCopy) : pParam);
  }
  // Optional flags are not passed on; create works them out again from the parameters present.
  args = EntityCreateArgs::makeHarvestable(pInstance->pDesc->uuid, getTransform(uId), pInstance->uColor,
                                           params, pInstance->tags);
  return true;
}

// A kinematic adds the lowest bit to the value the others have. An unknown id counts as not
// kinematic and gives 2.
uint8_t HarvestableEntityType::getScaleFlags(uint32_t uId) const { return isKinematic(uId) ? 3 : 2; }

bool HarvestableEntityType::isKinematic(uint32_t uId) const {
  const HarvestableInstance* pInstance = getHarvestableInstance(uId);
  return pInstance != nullptr && pInstance->pDesc->bKinematic;
}

uint32_t HarvestableEntityType::getSizeLevel(uint32_t uId) const {
  const HarvestableInstance* pInstance = getHarvestableInstance(uId);
  return pInstance ? pInstance->pDesc->uSize : 0;
}

uint32_t HarvestableEntityType::getGizmo(uint32_t uId) const {
  const HarvestableInstance* pInstance = getHarvestableInstance(uId);
  if (pInstance == nullptr) return 0;
  return uint32_t(
      Gizmo::getGizmoByHash(Gizmo::hashName(pInstance->pDesc->bKinematic ? "kinematic" : "harvestable")));
}

} // namespace plotsmith
