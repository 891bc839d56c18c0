/*
 * Reads shape definitions from JSON shape sets and answers questions about them by uuid. Loading
 * runs from a list of sets to the single set, whose block and part lists are read in turn;
 * registerDefinition stores a result in m_shapeMap. Look-ups of definition data go through
 * findDefinition, which remembers the last hit per thread, and give a neutral value when the uuid
 * is unknown. Smaller maps hold the links between shapes, such as pipe variations, rotation
 * variants and item uuids. The one live manager also owns the shape rendering and the collision
 * shape pool, and feeds the former through callbacks that hold its own address.
 */
#include "shape/ShapeManager.h"

#include <cstring>

#include "core/io/DirectoryManager.h"

#include "Resources/MeshResource.h"
#include "Resources/MeshVertexFormat.h"
#include "Resources/ResourceManager.h"
#include "Resources/SkeletonResource.h"
#include "body/BodyHooks.h"
#include "body/ShapeCollisionManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "renderer/ShapeRendering.h"
#include "shape/ShapeDataFiles.h"
#include "shape/ShapeReadContext.h"

#include <json/value.h>

#include <atomic>
#include <cmath>
#include <limits>

ShapeManager* g_rigworkShapeManager = nullptr;

namespace {

// Getters that return a reference need a string that outlives the call when the uuid is unknown; a
// temporary would dangle.
const std::string& emptyString() {
  static const std::string s_empty;
  return s_empty;
}

const Json::Value& nullValue() {
  static const Json::Value s_null;
  return s_null;
}

// The last definition each thread found, by manager and uuid: the build logic and the HUD ask
// for the one held item's definition several times a frame, and the uuid's hash is the cost of a
// look-up. A definition's node stays where it is while others are added; the generation moves
// whenever definitions can go (a manager made, cleared or destroyed), which drops every thread's
// entry.
std::atomic<uint64_t> s_uDefinitionGeneration{0};
// The default entry has a null manager, which can never equal the manager asking, so a thread's
// first look-up always goes to the map.
struct LastDefinition {
  const ShapeManager* pManager = nullptr;
  uint64_t uGeneration = 0;
  Uuid uuid;
  const ShapeDefinition* pDefinition = nullptr;
};
thread_local LastDefinition tls_lastDefinition;

// One increment outdates the entries of all threads at once, since findDefinition compares the
// stored number with this one. No thread has to reach into another's storage.
void dropFoundDefinitions() { s_uDefinitionGeneration.fetch_add(1, std::memory_order_relaxed); }

} // namespace

ShapeManager::ShapeManager() {
  // A new manager may be placed at the address of a destroyed one, so comparing manager pointers
  // alone could accept a stale entry; the new generation rules that out.
  dropFoundDefinitions();
  RW_ASSERT(g_rigworkShapeManager == nullptr);
  g_rigworkShapeManager = this;
  // These global queries capture this, so they must be removed before the manager goes away, which
  // the destructor does first.
  setKnownShapeQuery([this](const Uuid& uuid) { return exists(uuid); });
  setJointScriptDataQuery(
      [this](const Uuid& uuid, Json::Value& out) { return getShapeScriptData(uuid, out); });
  m_pShapeRendering = std::make_unique<ShapeRendering>();
  // The shape rendering reads renderables, skeletons and slant looks from here.
  ShapeRenderingSource source;
  source.fnLoadPartRenderable = [this](const Uuid& uuid, int32_t iMode) {
    return createPartRenderable(uuid, iMode);
  };
  source.fnPartSkeleton = [this](const Uuid& uuid) { return getPartSkeleton(uuid); };
  source.fnPartAnimations = [this](const Uuid& uuid) { return getPartAnimations(uuid); };
  source.fnSlantInfo = [this](const Uuid& uuid) {
    const SlantRenderData& data = getSlantData(uuid);
    SlantRenderInfo info;
    // An empty name leaves the default material of SlantRenderInfo in place.
    if (!data.m_sName.empty()) info.sMaterial = data.m_sName;
    info.vecTextures = data.m_vecNames;
    // The byte count comes from the source array, so arrTilingData must be at least as large as
    // m_arrFactors and have the same element layout.
    std::memcpy(info.arrTilingData.data(), data.m_arrFactors, sizeof(data.m_arrFactors));
    info.fSlantValue = data.m_fValue;
    info.blockUuid = data.m_blockUuid;
    return info;
  };
  source.fnBlockTypeIndex = [this](const Uuid& uuid) { return getBlockRenderIndex(uuid); };
  m_pShapeRendering->setSource(std::move(source));
  m_pShapeCollisionManager = std::make_unique<ShapeCollisionManager>();
  // The count starts at 1 rather than 0, which is why registerDefinition stops at 256 and accepts
  // 255 block types.
  m_uBlockTypeCount = 1;
  loadRotationSets("$GAME_DATA/Objects/Database/rotationsets.json");
}

ShapeManager::~ShapeManager() {
  // Teardown follows the dependencies: the callbacks that use the manager go first, then the
  // pending list, which points into m_shapeMap, and the generation moves before the definitions
  // are freed.
  setKnownShapeQuery(nullptr);
  setJointScriptDataQuery(nullptr);
  g_rigworkShapeManager = nullptr;
  m_vecPendingDefinitions.clear();
  dropFoundDefinitions();
  m_shapeMap.clear();
  m_pShapeCollisionManager.reset();
  m_pShapeRendering.reset();
}

// Loading ---------------------------------------------------------------------------------------

bool ShapeManager::loadGameShapeSets() {
  if (m_bGameShapesLoaded) return false;
  loadShapeSetList("$GAME_DATA/Objects/Database/shapesets.json", 0);
  m_bGameShapesLoaded = true;
  return true;
}

bool ShapeManager::loadSurvivalShapeSets() {
  if (m_bSurvivalShapesLoaded) return false;
  loadShapeSetList("$SURVIVAL_DATA/Objects/Database/shapesets.json", 0);
  m_bSurvivalShapesLoaded = true;
  return true;
}

bool ShapeManager::loadChallengeShapeSets() {
  if (m_bChallengeShapesLoaded) return false;
  loadShapeSetList("$CHALLENGE_DATA/Objects/Database/shapesets.json", 0);
  m_bChallengeShapesLoaded = true;
  return true;
}

void ShapeManager::loadModShapeSets(const std::vector<ShapeModContent>& vecContent) {
  int32_t iModIndex = 0;
  for (const ShapeModContent& content : vecContent) {
    // Raised before use, so the first content gets 1 and index 0 stays with the built-in sets.
    // Content without any paths still takes up a number, which keeps the index tied to the
    // position in vecContent.
    ++iModIndex;
    if (!content.m_sRotationSetPath.empty()) loadRotationSets(content.m_sRotationSetPath);
    if (!content.m_sShapeSetListPath.empty()) loadShapeSetList(content.m_sShapeSetListPath, iModIndex);
    for (const std::string& sPath : content.m_vecShapeSetPaths)
      loadShapeSet(sPath, shapefiles::getPathRootFlag(sPath), iModIndex);
    if (content.m_fnLoadIconMap) content.m_fnLoadIconMap();
  }
}

void ShapeManager::loadShapeSetList(const std::string& sPath, int32_t iModIndex) {
  const std::string sText = shapefiles::readText(sPath);
  // An empty file and a missing one end alike here; loadShapeSet tells them apart for its message.
  if (sText.empty()) {
    RW_LOG_ERROR("Failed to open shape database '", sPath, "'");
    return;
  }
  Json::Value doc;
  std::string sErrors;
  if (!shapefiles::parseJson(sText, doc, sErrors)) {
    RW_LOG_ERROR("Failed to parse '", sPath, "':\n", sErrors);
    return;
  }
  // Paths are resolved before the list is walked, so loadShapeSet and getPathRootFlag get the
  // resolved form.
  shapefiles::resolveContentPathsInJson(doc, shapefiles::getContentUuidFromPath(sPath));
  // The root must be known to be an object before the member access below, since jsoncpp rejects a
  // string key on an array or a plain value.
  if (!doc.isObject()) {
    RW_LOG_ERROR("Shape set list '", sPath, "' must be a JSON object");
    return;
  }
  const Json::Value& list = doc["shapeSetList"];
  // A missing list reads as null and passes as an empty one; only a value of the wrong type is
  // reported.
  if (!list.isNull() && !list.isArray() && !list.isObject()) {
    RW_LOG_ERROR("Shape set list '", sPath, "': shapeSetList must be an array");
    return;
  }
  // Elements that are not strings are skipped, and the result of loadShapeSet is ignored, so one
  // broken set does not keep the rest of the list from loading.
  forEachElement(list, [&](const Json::Value& element) {
    if (element.isString()) {
      const std::string sSetPath = element.asString();
      loadShapeSet(sSetPath, shapefiles::getPathRootFlag(sSetPath), iModIndex);
    }
    return true;
  });
}

// False means that the text did not parse, the root was no object, or a list reader failed. An
// unreadable or empty file is logged but returns true, as does a set already seen. The path is
// recorded before the read, so a failed file is not tried again under the same mod index.
bool ShapeManager::loadShapeSet(const std::string& sPath, uint32_t uDataRootFlags, int32_t iModIndex) {
  // The game's, survival's and challenge's lists name the same set files: each file is read once
  // per mod index, so its shapes are not registered (and its faults not logged) again.
  if (!m_setReadShapeSets.insert({sPath, iModIndex}).second) return true;
  bool bFound = false;
  const std::string sText = shapefiles::readText(sPath, bFound);
  if (sText.empty()) {
    RW_LOG_ERROR("Shape set '", sPath, "' ", bFound ? "is empty" : "could not be read",
                 "; no shapes are read from it");
    return true;
  }
  Json::Value doc;
  std::string sErrors;
  if (!shapefiles::parseJson(sText, doc, sErrors)) {
    RW_LOG_ERROR("Failed to parse '", sPath, "':\n", sErrors);
    return false;
  }
  const Uuid contentUuid = shapefiles::getContentUuidFromPath(sPath);
  shapefiles::resolveContentPathsInJson(doc, contentUuid);
  if (!doc.isObject()) {
    RW_LOG_ERROR("Shape set '", sPath, "' must be a JSON object with \"blockList\" and \"partList\", not ",
                 jsonTypeName(doc.type()), "; no shapes are read from it");
    return false;
  }
  bool bHasList = false;
  for (const char* szList : {"blockList", "partList"}) {
    const Json::Value& list = doc[szList];
    if (list.isArray() || list.isObject()) {
      bHasList = true;
    } else if (!list.isNull()) {
      // A list of the wrong type still counts as present, so the same set does not also draw the
      // warning below about having neither list.
      RW_LOG_ERROR("Shape set '", sPath, "': \"", szList, "\" must be an array, not ",
                   jsonTypeName(list.type()), "; read as an empty list");
      bHasList = true;
    }
  }
  if (!bHasList)
    RW_LOG_WARNING("Shape set '", sPath,
                   "' has neither \"blockList\" nor \"partList\"; no shapes are read from it");
  // Blocks are read before parts, and a failure there leaves the part list unread.
  if (!readBlockList(doc, uDataRootFlags, contentUuid, iModIndex, sPath)) return false;
  return readPartList(doc, uDataRootFlags, contentUuid, sPath, iModIndex);
}

// Adds a definition, or overwrites the one with the same uuid in place. Overwriting keeps the
// address, so cached and pending pointers stay valid and show the new content. It neither raises
// the block count nor queues the definition again.
void ShapeManager::registerDefinition(const ShapeDefinition& definition) {
  auto it = m_shapeMap.find(definition.m_uuid);
  if (it != m_shapeMap.end()) {
    const uint32_t uKeptRoots = it->second.m_uDataRootFlags;
    it->second = definition;
    // The roots of both definitions are joined: kept flags 1 and new flags 2 give 3.
    it->second.m_uDataRootFlags |= uKeptRoots;
    return;
  }
  if (definition.m_uFlags & ShapeFlag::Block) {
    // The 255th new block type finds a count of 255 and raises it to 256; the next one is refused
    // and never enters the map.
    if (m_uBlockTypeCount >= 256) {
      RW_LOG_ERROR("Too many types of blocks! (Max 255) {", definition.m_uuid.toString(), "} ignored.");
      return;
    }
    ++m_uBlockTypeCount;
  }
  auto inserted = m_shapeMap.emplace(definition.m_uuid, definition);
  // The pending list holds the address of the stored copy, not of the argument, so it must be
  // emptied before the map is.
  m_vecPendingDefinitions.push_back(&inserted.first->second);
}

// Lookups ---------------------------------------------------------------------------------------

const ShapeDefinition* ShapeManager::findDefinition(const Uuid& uuid) const {
  LastDefinition& last = tls_lastDefinition;
  const uint64_t uGeneration = s_uDefinitionGeneration.load(std::memory_order_relaxed);
  if (last.pManager == this && last.uGeneration == uGeneration && last.uuid == uuid) return last.pDefinition;
  auto it = m_shapeMap.find(uuid);
  // A miss is not remembered. Adding a definition does not move the generation, so a stored miss
  // would go on hiding a shape registered later.
  if (it == m_shapeMap.end()) return nullptr;
  last = LastDefinition{this, uGeneration, uuid, &it->second};
  return &it->second;
}

// Zero for an unknown uuid makes the tests for a set flag answer false. isNotGenericRotational
// tests for an absent flag and therefore answers true.
uint32_t ShapeManager::getShapeFlags(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_uFlags : 0;
}

bool ShapeManager::isBlock(const Uuid& uuid) const { return (getShapeFlags(uuid) & ShapeFlag::Block) != 0; }
bool ShapeManager::isSlant(const Uuid& uuid) const { return (getShapeFlags(uuid) & ShapeFlag::Slant) != 0; }

// A part needs a collision kind and none of the NotPartMask bits, so a shape without collision is
// not a part.
bool ShapeManager::isPart(const Uuid& uuid) const {
  const uint32_t u = getShapeFlags(uuid);
  return (u & ShapeFlag::CollisionMask) && !(u & ShapeFlag::NotPartMask);
}

bool ShapeManager::isInteractable(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  // Item stacks are excluded even when they carry an interactable flag; isItemStack finds them by
  // controller type.
  return p && (p->m_uFlags & ShapeFlag::InteractableMask) && p->m_eControllerType != ControllerType_ItemStack;
}

bool ShapeManager::isItemStack(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p && p->m_eControllerType == ControllerType_ItemStack;
}

bool ShapeManager::hasInteractiveFlag(const Uuid& uuid) const {
  return (getShapeFlags(uuid) & ShapeFlag::Interactive) != 0;
}

bool ShapeManager::isFlammable(const Uuid& uuid) const {
  return (getShapeFlags(uuid) & ShapeFlag::Flammable) != 0;
}

EControllerType ShapeManager::getControllerType(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_eControllerType : ControllerType_Null;
}

JointType ShapeManager::getJointType(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  if (!p) return JointType_Null;
  // The first matching flag decides. An unknown uuid returns the null type quietly, while a known
  // shape without a joint flag also triggers the assertion below.
  if (p->m_uFlags & ShapeFlag::Bearing) return JointType_Rotational;
  if (p->m_uFlags & ShapeFlag::GenericRotational) return JointType_GenericRotational;
  if (p->m_uFlags & ShapeFlag::Spring) return JointType_Spring;
  if (p->m_uFlags & ShapeFlag::Piston) return JointType_Piston;
  RW_ASSERT_TEXT("0 && \"Unimplemented!\"");
  return JointType_Null;
}

bool ShapeManager::isNotGenericRotational(const Uuid& uuid) const {
  return (getShapeFlags(uuid) & ShapeFlag::GenericRotational) == 0;
}

int32_t ShapeManager::getStackSize(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  // The fallback is 1, unlike the 0 of the level getters below, so an unknown item still counts as
  // a stack of one.
  return p ? p->m_iStackSize : 1;
}

int32_t ShapeManager::getDensityLevel(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_iDensityLevel : 0;
}

int32_t ShapeManager::getDurabilityLevel(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_iDurabilityLevel : 0;
}

int32_t ShapeManager::getFrictionLevel(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_iFrictionLevel : 0;
}

int32_t ShapeManager::getBuoyancy(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_iBuoyancyLevel : 0;
}

int32_t ShapeManager::getQualityLevel(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_iQualityLevel : 0;
}

bool ShapeManager::hasQualityLevelAtMost(const Uuid& uuid, int32_t iLevel) const {
  const ShapeDefinition* p = findDefinition(uuid);
  // Level 0 never matches, however high the limit: with a limit of 3, levels 1 to 3 pass while 0
  // and 4 fail.
  return p && p->m_iQualityLevel != 0 && p->m_iQualityLevel <= iLevel;
}

uint32_t ShapeManager::getDefaultColor(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_uColor : 0;
}

// The reference points into the definition, so a caller that needs the text after definitions are
// reloaded or cleared must copy it.
const std::string& ShapeManager::getPhysicsMaterial(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_physicsMaterial : emptyString();
}

const std::string& ShapeManager::getShapeName(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_name : emptyString();
}

const std::string& ShapeManager::getShapeSetPath(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_shapeSetPath : emptyString();
}

const std::string& ShapeManager::getBlueprintPath(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_blueprintPath : emptyString();
}

const std::string& ShapeManager::getKitPath(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  // Other shapes may have a blueprint path too, which getBlueprintPath returns; only the Blueprint
  // flag makes it a kit path.
  return p && (p->m_uFlags & ShapeFlag::Blueprint) ? p->m_blueprintPath : emptyString();
}

KitBlueprint ShapeManager::getKitBlueprint(const Uuid& uuid) const {
  // The path is filled in even when it fails the checks, so callers must look at bValid before
  // they open it. The disk is asked only after the path has passed validation.
  KitBlueprint kit;
  kit.sPath = getKitPath(uuid);
  // A kit's path comes from content files: it must stay inside the data roots and name a file.
  kit.bValid = !kit.sPath.empty() && DirectoryManager::validatePath(kit.sPath, std::string()) &&
               DirectoryManager::pathExists(kit.sPath);
  return kit;
}

std::vector<Uuid> ShapeManager::getShapeUuids() const {
  std::vector<Uuid> vecUuids;
  vecUuids.reserve(m_shapeMap.size());
  for (const auto& [uuid, definition] : m_shapeMap)
    vecUuids.push_back(uuid);
  return vecUuids;
}

const Json::Value& ShapeManager::getBlueprint(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_blueprint : nullValue();
}

bool ShapeManager::getShapeScriptData(const Uuid& uuid, Json::Value& out) const {
  const ShapeDefinition* p = findDefinition(uuid);
  if (!p) return false;
  // The output is written only on success; for an unknown uuid it keeps what the caller had in it.
  out = p->m_controllerData;
  return true;
}

// Merges the animations listed by the part's first lod into one collection, built on the first
// request and kept in m_mapPartAnimations. The manager owns the result, which is null when there
// is nothing to play.
const AnimationCollection* ShapeManager::getPartAnimations(const Uuid& uuid) const {
  auto itCached = m_mapPartAnimations.find(uuid);
  if (itCached != m_mapPartAnimations.end()) return itCached->second.get();
  // The empty entry is made before any check, so a null outcome is remembered as well and later
  // calls return it without loading files or logging again.
  std::unique_ptr<AnimationCollection>& pCollection = m_mapPartAnimations[uuid];
  const ShapeDefinition* pDef = findDefinition(uuid);
  if (!pDef || !pDef->m_renderable.isObject() || !g_rigworkResourceManager) return nullptr;
  const Json::Value& lodList = pDef->m_renderable["lodList"];
  // Only the first lod is looked at. The null singleton lives as long as the program, so the
  // references bound here and below stay valid when a level is missing.
  const Json::Value& lod = lodList.isArray() && !lodList.empty() ? lodList[0] : Json::Value::nullSingleton();
  const Json::Value& list = lod.isObject() ? lod["animationList"] : Json::Value::nullSingleton();
  if (!list.isArray()) return nullptr;
  auto pMerged = std::make_unique<AnimationCollection>();
  for (Json::ArrayIndex a = 0; a < list.size(); ++a) {
    const Json::Value& entry = list[a];
    if (!entry.isObject() || !entry["name"].isString()) {
      RW_LOG_ERROR("Animation ", a, " is missing 'name' field");
      // A faulty entry is logged and skipped, so the remaining animations of the part still load.
      continue;
    }
    if (!entry["file"].isString()) {
      RW_LOG_ERROR("Animation ", a, " is missing 'file' field");
      continue;
    }
    const std::string sName = entry["name"].asString(), sFile = entry["file"].asString();
    const bool bLooping = entry["looping"].isBool() && entry["looping"].asBool();
    // Animations only: no geometry, no bones.
    const uint64_t uFlags = MeshFlags::MESH_NO_GEOMETRY | MeshFlags::MESH_NO_BONES |
                            (bLooping ? uint64_t(MeshFlags::MESH_ANIM_LOOPING) : 0u);
    const MeshResource* pMesh = g_rigworkResourceManager->loadMesh(uFlags, sFile);
    if (!pMesh) {
      RW_LOG_ERROR("Failed to load animation ", a, " '", sName, "' file '", sFile, "' renderable: '",
                   pDef->m_name, "'");
      continue;
    }
    if (!pMesh->m_pAnimations || pMesh->m_pAnimations->m_mapAnimations.empty()) {
      RW_LOG_ERROR("Animation ", a, " '", sName, "' file '", sFile, "' has no animations . renderable: '",
                   pDef->m_name, "'");
      continue;
    }
    registerAnimationName(sName);
    // The part knows the animation by the name its list gives, whatever the file calls it.
    AnimationCollection::merge(*pMerged, *pMesh->m_pAnimations, SkeletonResource::hashName(sName));
  }
  // The collection is stored only if at least one animation was merged; otherwise the entry stays
  // null.
  if (!pMerged->m_mapAnimations.empty()) pCollection = std::move(pMerged);
  return pCollection.get();
}

Uuid ShapeManager::getContentUuid(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_contentUuid : UidNil;
}

uint8_t ShapeManager::getRestrictions(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_uRestrictions : 0;
}

uint8_t ShapeManager::getRestrictionMask(const Uuid& uuid) const {
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_uRestrictionMask : 0;
}

const std::vector<PipeOpening>& ShapeManager::getPipeOpenings(const Uuid& uuid) const {
  static const std::vector<PipeOpening> s_empty;
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_pipeOpenings : s_empty;
}

const SlantRenderData& ShapeManager::getSlantData(const Uuid& uuid) const {
  static const SlantRenderData s_default;
  const ShapeDefinition* p = findDefinition(uuid);
  return p ? p->m_slantData : s_default;
}

namespace {
// Returns a copy, so the caller may change the value without touching the map. A missing uuid
// gives a JSON null and adds no entry.
Json::Value copyOrNull(const std::map<Uuid, Json::Value, UuidSignedLess>& map, const Uuid& uuid) {
  auto it = map.find(uuid);
  return it == map.end() ? Json::Value() : it->second;
}
} // namespace

Json::Value ShapeManager::getPlantableData(const Uuid& uuid) const {
  return copyOrNull(m_plantableMap, uuid);
}
Json::Value ShapeManager::getEdibleData(const Uuid& uuid) const { return copyOrNull(m_edibleMap, uuid); }
Json::Value ShapeManager::getCharacterShapeData(const Uuid& uuid) const {
  return copyOrNull(m_characterShapeMap, uuid);
}

std::vector<Uuid> ShapeManager::getPlantableUuids() const {
  std::vector<Uuid> vec;
  for (const auto& [uuid, value] : m_plantableMap)
    vec.push_back(uuid);
  return vec;
}

// Walks all definitions on each call, so the cost grows with the number of shapes.
std::vector<Uuid> ShapeManager::getUuidsOfControllerType(int32_t iType) const {
  std::vector<Uuid> vec;
  for (const auto& [uuid, def] : m_shapeMap)
    if (def.m_eControllerType == iType) vec.push_back(uuid);
  return vec;
}

Uuid ShapeManager::getAutoTool(const Uuid& uuid) const {
  auto it = m_autoToolMap.find(uuid);
  // Nil means that no tool is set, whereas getItemUuid and getPipeBaseUuid fall back to the uuid
  // they were given.
  return it == m_autoToolMap.end() ? UidNil : it->second;
}

Uuid ShapeManager::getItemUuid(const Uuid& uuid) const {
  auto it = m_itemUuidMap.find(uuid);
  return it == m_itemUuidMap.end() ? uuid : it->second;
}

bool ShapeManager::hasItemUuid(const Uuid& uuid) const { return m_itemUuidMap.count(uuid) != 0; }

void ShapeManager::setItemUuid(const Uuid& shapeUuid, const Uuid& itemUuid) {
  // Links to itself or to nil are erased rather than stored. getItemUuid then falls back to the
  // shape's own uuid and hasItemUuid answers false.
  if (itemUuid == shapeUuid || itemUuid == UidNil)
    m_itemUuidMap.erase(shapeUuid);
  else
    m_itemUuidMap[shapeUuid] = itemUuid;
}

Uuid ShapeManager::getPipeBaseUuid(const Uuid& uuid) const {
  auto it = m_pipeBaseMap.find(uuid);
  return it == m_pipeBaseMap.end() ? uuid : it->second;
}

bool ShapeManager::isExtendablePipe(const Uuid& uuid) const {
  // Going through the base uuid makes the answer the same for a base pipe and for its variations.
  return m_pipeVariantMap.count(getPipeBaseUuid(uuid)) != 0;
}

Uuid ShapeManager::getPipeVariation(const Uuid& uuid, uint32_t uIndex) const {
  const Uuid base = getPipeBaseUuid(uuid);
  // Passing a variation is logged but still served, since the look-up goes on with its base.
  if (base != uuid) RW_LOG_ERROR("Base pipe item shoud be used to get pipe variation");
  auto itr = m_pipeVariantMap.find(base);
  if (itr != m_pipeVariantMap.end()) {
    RW_ASSERT(uIndex < itr->second.size());
    // An index past the list would read out of bounds; the last variation stands in for it.
    if (uIndex >= itr->second.size()) return itr->second.empty() ? uuid : itr->second.back();
    return itr->second[uIndex];
  }
  RW_LOG_ERROR("Could not find extendable pipe for {", uuid.toString(), "}");
  return uuid;
}

uint32_t ShapeManager::getPipeVariationCount(const Uuid& uuid) const {
  auto itr = m_pipeVariantMap.find(getPipeBaseUuid(uuid));
  if (itr == m_pipeVariantMap.end()) {
    RW_LOG_ERROR("Could not find extendable pipe for {", uuid.toString(), "}");
    // An unknown pipe counts as one variation, which matches getPipeVariation handing back the
    // uuid itself.
    return 1;
  }
  return uint32_t(itr->second.size());
}

bool ShapeManager::hasRotationVariants(const Uuid& uuid) const {
  // Lists are stored under the owning shape. A variant is first led to its owner, and a uuid
  // without an owner entry is taken as the owner itself; the next two methods do the same.
  auto itOwner = m_rotationVariantOwnerMap.find(uuid);
  return m_rotationVariantMap.count(itOwner != m_rotationVariantOwnerMap.end() ? itOwner->second : uuid) != 0;
}

uint32_t ShapeManager::getRotationVariantCount(const Uuid& uuid) const {
  auto itOwner = m_rotationVariantOwnerMap.find(uuid);
  auto itr = m_rotationVariantMap.find(itOwner != m_rotationVariantOwnerMap.end() ? itOwner->second : uuid);
  // An empty list is treated like a missing one, so the count is at least 1 and back() in
  // getRotationVariant always has an element.
  if (itr == m_rotationVariantMap.end() || itr->second.empty()) {
    RW_LOG_ERROR("No rotation variants for {", uuid.toString(), "}");
    return 1;
  }
  return uint32_t(itr->second.size());
}

Uuid ShapeManager::getRotationVariant(const Uuid& uuid, uint32_t uIndex) const {
  auto itOwner = m_rotationVariantOwnerMap.find(uuid);
  auto itr = m_rotationVariantMap.find(itOwner != m_rotationVariantOwnerMap.end() ? itOwner->second : uuid);
  if (itr == m_rotationVariantMap.end() || itr->second.empty()) {
    RW_LOG_ERROR("No rotation variants for {", uuid.toString(), "}");
    return uuid;
  }
  // Past the end the last variant stands in: index 5 in a list of three asserts and then gives
  // entry 2.
  if (uIndex >= itr->second.size()) {
    RW_ASSERT_TEXT("uIndex < itr->second.size()");
    return itr->second.back();
  }
  return itr->second[uIndex];
}

const RotationSet* ShapeManager::getRotationSet(int32_t iIndex) const {
  auto it = m_rotationSets.find(iIndex);
  return it == m_rotationSets.end() ? nullptr : &it->second;
}

uint32_t ShapeManager::getBlockRenderIndex(const Uuid& uuid) const {
  auto it = m_blockRenderIndexMap.find(uuid);
  // Index 0 is the answer for a uuid without an entry, so it does not prove that the block has
  // one.
  return it == m_blockRenderIndexMap.end() ? 0 : uint32_t(it->second);
}

// Shared value readers --------------------------------------------------------------------------

int32_t jsonAsIntClampedDouble(double d) {
  // NaN fails both comparisons below and would reach the cast. Converting NaN or an out-of-range
  // double to int is undefined behaviour, hence the tests before it; values in range are cut
  // toward zero, so -1.9 gives -1.
  if (std::isnan(d)) return 0;
  if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return int32_t(d);
}

// Turns text such as "#CA5D1F" into a packed colour with red in the lowest byte and full alpha,
// here 0xFF1F5DCA. Text shorter than six characters gives opaque white.
uint32_t parseColorHex(const std::string& sText) {
  // The length includes any leading '#', so "#12345" passes with five digits; it reads as 0x012345
  // and returns 0xFF452301.
  if (sText.size() < 6) return 0xFFFFFFFFu;
  size_t i = 0;
  while (i < sText.size() && sText[i] == '#')
    ++i;
  uint32_t uRgb = 0;
  for (size_t n = 0; n < 6; ++n) {
    // Past the end a zero character stands in, which is no digit and ends the loop. The cast to
    // unsigned char is needed because tolower is undefined for negative values.
    const char c = i + n < sText.size() ? char(std::tolower(static_cast<unsigned char>(sText[i + n]))) : '\0';
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else
      break; // the number ends at the first character that is no digit
    uRgb = uRgb << 4 | uint32_t(v);
    if (n == 5) break;
  }
  // Fewer than six digits read: the digits read form the number, as a hexadecimal read would.
  const uint32_t r = (uRgb >> 16) & 0xFF, g = (uRgb >> 8) & 0xFF, b = uRgb & 0xFF;
  return r | g << 8 | b << 16 | 0xFFu << 24;
}

Vec3 jsonReadVec3(const Json::Value& value) {
  Vec3 v(0.0f);
  // Anything but an object gives the zero vector, and a missing or non-numeric component leaves
  // just that one at 0.
  if (!value.isObject()) return v;
  if (value["x"].isNumeric()) v.x = value["x"].asFloat();
  if (value["y"].isNumeric()) v.y = value["y"].asFloat();
  if (value["z"].isNumeric()) v.z = value["z"].asFloat();
  return v;
}

// Clears the no-bones bit from the position-only flags, so the mesh keeps its skeleton. The bit is
// widened to 64 bits before it is inverted, or the upper flags could be masked away.
const uint64_t ShapeManager::kPartSkeletonLoad =
    MeshFlags::CPU_ONLY_POSITION & ~uint64_t(MeshFlags::MESH_NO_BONES);

// The mesh whose skeleton a part's renderable takes: the first lod's (the cube when it names none).
bool ShapeManager::partSkeletonMesh(const Uuid& uuid, std::string& sPath) const {
  // Any collision kind, joint or controller makes a part.
  constexpr uint32_t kPartBits = 0x1E3E;
  const ShapeDefinition* pDef = findDefinition(uuid);
  // sPath is written only when the method returns true, so the caller must test the result before
  // using it.
  if (!pDef || !(pDef->m_uFlags & kPartBits) || !pDef->m_renderable.isObject()) return false;
  const Json::Value& lodList = pDef->m_renderable["lodList"];
  if (!lodList.isArray() || lodList.empty()) return false;
  const Json::Value& lod = lodList[0];
  const Json::Value& mesh = lod.isObject() ? lod["mesh"] : Json::Value::nullSingleton();
  sPath = mesh.isString() ? mesh.asString() : std::string("$GAME_DATA/Mesh/cube.mesh");
  return true;
}

// The skeleton belongs to the mesh resource, and the caller gets a plain pointer that it must not
// delete. Null covers a uuid that is no part, an absent resource manager, a failed load and a mesh
// without a skeleton.
const SkeletonResource* ShapeManager::getPartSkeleton(const Uuid& uuid) const {
  std::string sPath;
  if (!partSkeletonMesh(uuid, sPath) || !g_rigworkResourceManager) return nullptr;
  const MeshResource* pMesh = g_rigworkResourceManager->loadMesh(kPartSkeletonLoad, sPath);
  return pMesh ? pMesh->m_pSkeleton.get() : nullptr;
}
