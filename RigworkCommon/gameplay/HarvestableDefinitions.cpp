// The harvestable manager's definitions: which set lists a game reads, and one record per type.
#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/io/DirectoryManager.h"
#include "gameplay/HarvestableCatalog.h"
#include "gameplay/HarvestableData.h"
#include "gameplay/HarvestableManager.h"
#include "network/UuidNetworkMap.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "world/StaticAssetSets.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace {

constexpr uint32_t kHarvestableDomain = 2;

// A list that the data roots of this installation do not hold is not an error: not every
// installation carries every root.
bool listPresent(const std::string& sPath) {
  // The part before the first slash is the root key, "$GAME_DATA" for example. Its directory has
  // to be known before the path can be resolved; a file error counts as absent because the
  // error_code overload does not throw.
  std::string sDirectory;
  if (!DirectoryManager::getDirectoryForKey(sPath.substr(0, sPath.find('/')), sDirectory)) return false;
  if (!DirectoryManager::validatePath(sPath, "")) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(DirectoryManager::resolvePath(sPath), error);
}

// The root lists of a game mode, in reading order, with their family.
std::vector<std::pair<std::string, bool>> rootSetLists(uint32_t uGameMode, uint32_t uBaseContent) {
  // Mode 15 has no list of its own: uBaseContent 1, 2 or 3 picks the root, so mode 15 with base 3
  // reads the same two lists as mode 14. A mode that matches none of the tests gets an empty
  // result.
  const bool bCustom = uGameMode == 15;
  std::vector<std::pair<std::string, bool>> vecLists;
  const uint32_t arrGameModes[] = {0, 1, 2, 4, 7, 16};
  if (std::find(std::begin(arrGameModes), std::end(arrGameModes), uGameMode) != std::end(arrGameModes) ||
      (bCustom && uBaseContent == 1))
    vecLists.emplace_back("$GAME_DATA/Harvestables/Database/harvestablesets.json", false);
  if (uGameMode == 5 || uGameMode == 6 || (bCustom && uBaseContent == 2))
    vecLists.emplace_back("$CHALLENGE_DATA/Harvestables/Database/harvestablesets.json", false);
  if (uGameMode == 14 || (bCustom && uBaseContent == 3)) {
    vecLists.emplace_back("$SURVIVAL_DATA/Harvestables/Database/harvestablesets.json", false);
    vecLists.emplace_back("$SURVIVAL_DATA/Kinematics/Database/kinematicsets.json", true);
  }
  return vecLists;
}

// Also called from loadSet's catch block with the refused element, so a non-object or a non-string
// uuid gives an empty text; jsoncpp would throw when a plain number or string is indexed by key.
std::string uuidText(const Json::Value& definition) {
  const Json::Value& value = definition.isObject() ? definition["uuid"] : Json::Value::nullSingleton();
  return value.isString() ? value.asString() : std::string();
}

} // namespace

// Root lists are read before installed content, and readHarvestableData overwrites by uuid, so a
// content definition replaces a root one with the same uuid. A second call changes nothing and
// returns false.
bool HarvestableManager::loadDefinitions(uint32_t uGameMode, uint32_t uBaseContent) {
  if (m_bLoaded) return false;
  for (const auto& [sPath, bKinematic] : rootSetLists(uGameMode, uBaseContent))
    if (listPresent(sPath)) loadSetList(sPath, bKinematic);
  if (g_rigworkUgcManager) {
    for (const auto& pContent : g_rigworkUgcManager->getInstalledContents()) {
      if (!pContent || pContent->m_sDirectoryKey.empty()) continue;
      const std::pair<const char*, bool> arrContent[] = {
          {"/Harvestables/Database/harvestablesets.harvestabledb", false},
          {"/Kinematics/Database/kinematicsets.kinematicdb", true}};
      // The presence test needs the real folder path, while loadSetList gets the path under the
      // content's directory key. Content without such a file is passed over without a message.
      for (const auto& [szFile, bKinematic] : arrContent) {
        std::error_code error;
        if (std::filesystem::is_regular_file(pContent->m_sFolderPath + szFile, error))
          loadSetList(pContent->m_sDirectoryKey + szFile, bKinematic);
      }
    }
  }
  // Set even when no list was found, so true means that the pass has run and not that a type
  // exists.
  m_bLoaded = true;
  return true;
}

void HarvestableManager::loadSetList(const std::string& sPath, bool bKinematic) {
  Json::Value root;
  Uuid contentUuid;
  if (!terrain::readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  for (const Json::Value* pElement :
       terrain::assetSetElements(root, bKinematic ? "kinematicSetList" : "harvestableSetList")) {
    const std::string sSet = terrain::assetSetString(*pElement, "name");
    if (sSet.empty() || !DirectoryManager::validatePath(sSet, "")) {
      RW_LOG_ERROR("Harvestable set list '", sPath, "': set '", sSet, "' is not a data path inside its root");
      continue;
    }
    loadSet(sSet, bKinematic);
  }
}

void HarvestableManager::loadSet(const std::string& sPath, bool bKinematic) {
  Json::Value root;
  Uuid contentUuid;
  if (!terrain::readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  for (const Json::Value* pElement :
       terrain::assetSetElements(root, bKinematic ? "kinematicList" : "harvestableList")) {
    std::string sKey;
    try {
      // A definition that throws gets no record, catalog entry or network map entry from this
      // pass, because registration comes after a successful read. An earlier record of the same
      // uuid stays in place.
      readHarvestableData(*pElement, bKinematic, contentUuid, &sKey);
    } catch (const std::exception& e) {
      // One broken definition must not take the game's other types with it.
      RW_LOG_ERROR("Harvestable set '", sPath, "': the definition {", uuidText(*pElement),
                   "} is refused at key '", sKey, "': ", e.what());
      continue;
    }
    const Uuid uuid = Uuid::fromString(uuidText(*pElement));
    m_pCatalog->setKind(uuid, bKinematic);
    if (g_rigworkUuidNetworkMap) g_rigworkUuidNetworkMap->addUuid(kHarvestableDomain, uuid);
  }
}

// Fills a private record and stores it as the last step, so an exception from a conversion leaves
// the map as it was. sKey follows the value being converted; loadSet reads it after a throw to
// name the key in its message.
void HarvestableManager::readHarvestableData(const Json::Value& definition, bool bKinematic,
                                             const Uuid& contentUuid, std::string* pKey) {
  std::string sLocalKey;
  std::string& sKey = pKey ? *pKey : sLocalKey;
  sKey = "uuid";
  if (!definition.isObject()) throw RigworkException("a definition is not an object");
  const std::string sUuid = uuidText(definition);
  Uuid uuid;
  if (!Uuid::tryParse(sUuid, uuid) || uuid.isNil()) throw RigworkException("'" + sUuid + "' is not a uuid");

  auto pData = std::make_shared<HarvestableData>();
  HarvestableData& data = *pData;
  data.m_bKinematic = bKinematic;
  sKey = "name";
  data.m_strName = definition.get("name", "").asString();
  data.m_uuidContent = contentUuid;

  sKey = "script";
  // A missing key reads as null and is accepted as no script; any other non-object value refuses
  // the whole definition.
  const Json::Value& script = definition["script"];
  if (!script.isNull() && !script.isObject()) throw RigworkException("\"script\" is not an object");
  if (script.isObject()) {
    sKey = "script.file";
    data.m_strScriptFile = script.get("file", "").asString();
    sKey = "script.class";
    data.m_strScriptClass = script.get("class", "").asString();
    data.m_jsonData = script["data"];
    if (bKinematic)
      data.m_jsonSeat = script["seat"];
    else if (script.isMember("seat"))
      RW_LOG_WARNING("{", sUuid, "}, 'seat' not allowed for harvestable! '", data.m_strName, "'");
  }

  sKey = "size";
  // jsoncpp throws for a negative number or a text, which refuses the definition. A too large one
  // is reported and then limited: 6 is stored as 3.
  const uint64_t uSize = definition.get("size", 0).asUInt64();
  if (uSize >= 4) RW_ASSERT_TEXT("pHarvestableData->m_uSizeLevel < 4");
  data.m_uSizeLevel = uint8_t(std::min<uint64_t>(uSize, 3));
  sKey = "material";
  data.m_strMaterial = definition.get("material", "Default").asString();
  sKey = "mass";
  data.m_fMass = definition.get("mass", 10000.0f).asFloat();
  sKey = "type";
  data.m_strType = definition.get("type", "null").asString();
  sKey = "removable";
  data.m_bRemovable = definition.get("removable", false).asBool();
  sKey = "destroyTime";
  const float fDestroyTime = definition.get("destroyTime", 0.0f).asFloat();
  // The negated comparison also catches NaN, which fails every ordered test: -2 and NaN give 0,
  // 12.5 gives 10.
  data.m_fDestroyTime = !(fDestroyTime >= 0.0f) ? 0.0f : std::min(fDestroyTime, 10.0f);

  // The manager loads collision assets and builds physics just for types with this flag; one shape
  // key of the right kind is enough.
  data.m_bHasCollision =
      definition["col"].isString() || definition["col_sphere"].isObject() || definition["col_box"].isObject();
  // Presence decides, whatever the value; addWorld tests the same key before it loads the asset.
  data.m_bRenderable = definition.isMember("renderable");

  const Json::Value& collides = definition["collides"];
  if (collides.isObject()) {
    const std::pair<const char*, bool*> arrFlags[] = {{"character", &data.m_bCollidesCharacter},
                                                      {"body", &data.m_bCollidesBody},
                                                      {"projectile", &data.m_bCollidesProjectile},
                                                      {"melee", &data.m_bCollidesMelee}};
    for (const auto& [szName, pFlag] : arrFlags) {
      sKey = std::string("collides.") + szName;
      *pFlag = collides.get(szName, true).asBool();
    }
  }

  sKey = "disableClutter";
  data.m_bDisableClutter = definition.get("disableClutter", false).asBool();
  if (bKinematic && data.m_bDisableClutter) {
    data.m_bDisableClutter = false;
    RW_LOG_WARNING("{", sUuid, "}, 'disableClutter' not allowed for kinematic! '", data.m_strName, "'");
  }

  const Json::Value& color = definition["color"];
  auto addColor = [&data](const std::string& sText) {
    Color colour;
    Color::fromHexString(colour, sText);
    data.m_vecColors.push_back(colour);
  };
  // One text gives a list of one, an array adds its text elements in order and passes over the
  // rest. createHarvestable draws from this list and leaves the initial colour when it is empty.
  if (color.isString()) {
    addColor(color.asString());
  } else if (color.isArray()) {
    for (const Json::Value& element : color)
      if (element.isString()) addColor(element.asString());
  }

  data.m_jsonDefinition = definition;
  sKey.clear();
  m_mapHarvestableData[uuid] = std::move(pData);
}

// The default record stands in for an unknown uuid, so the result is not null and callers
// dereference it without a test; hasHarvestableData tells the two cases apart.
std::shared_ptr<const HarvestableData> HarvestableManager::getHarvestableData(const Uuid& uuid) const {
  auto it = m_mapHarvestableData.find(uuid);
  return it != m_mapHarvestableData.end() ? it->second : m_pDefaultHarvestableData;
}

bool HarvestableManager::hasHarvestableData(const Uuid& uuid) const {
  return m_mapHarvestableData.count(uuid) != 0;
}
