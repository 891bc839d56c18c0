/*
 * Reads a content item's description.json into members, answers look-ups from the parsed copy and
 * writes changes back. load() with a folder takes up an existing item, initialize() makes a new
 * one; both leave the description in m_jDescription, which the getters and setters need. Setters
 * go through setDescriptionValue(), which changes that copy first and then has writeDescription()
 * replace the whole file. initialize() also registers the directory key; after load() the caller
 * has to do so before using the locators, which build their paths on it. listTiles() and
 * listWorlds() in turn need the folders the locators fill in.
 */
#include "ugc/UgcBase.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "script/ScriptPaths.h"
#include "ugc/JsonFile.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"

#include <json/json.h>

#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>

namespace {

// The form a local id keeps: lower-case hexadecimal, version digit 4 and a variant digit of 8, 9, a
// or b (either case); anything else is renewed.
bool isLowerCaseVersion4(const std::string& sId) {
  // "01234567-89ab-4cde-8f01-23456789abcd" passes: 32 digits and 4 hyphens, the hyphens at 8, 13,
  // 18 and 23, the version digit at 14 and the variant digit at 19. With "4CDE" in the third group
  // it fails at index 15.
  if (sId.size() != 36) return false;
  for (size_t u = 0; u < sId.size(); ++u) {
    const char c = sId[u];
    if (u == 8 || u == 13 || u == 18 || u == 23) {
      if (c != '-') return false;
    } else if (u == 14) {
      if (c != '4') return false;
    } else if (u == 19) {
      if (std::string_view("89abAB").find(c) == std::string_view::npos) return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// Negative numbers, text and numbers past 32 bits fail isUInt() and give 0, just as a missing
// member does.
uint32_t readUnsigned(const Json::Value& root, const char* szName) {
  const Json::Value& value = root[szName];
  if (value.isUInt()) return value.asUInt();
  return 0;
}

// The index is the kind's number in UgcContentType, so both must keep the same order: "Tile"
// stands at 3. A new kind needs its name here too, because the array's size (9) is the upper bound
// in readKind() and kindText().
constexpr const char* s_kindNames[] = {"",           "Blueprint",      "Blocks and Parts", "Tile",
                                       "World",      "Terrain Assets", "Challenge Pack",   "Challenge Level",
                                       "Custom Game"};

// A description's "type": the kind's name as the description files write it (or its number);
// a description without one is a blueprint's. False for a type no kind has.
bool readKind(const Json::Value& root, uint32_t& uKind) {
  const Json::Value& value = root["type"];
  if (value.isNull()) {
    uKind = UgcContentType::Blueprint;
    return true;
  }
  if (value.isString()) {
    for (uint32_t i = 1; i < std::size(s_kindNames); ++i) {
      if (value.asString() == s_kindNames[i]) {
        uKind = i;
        return true;
      }
    }
  } else if (value.isUInt() && value.asUInt() >= 1 && value.asUInt() < std::size(s_kindNames)) {
    uKind = value.asUInt();
    return true;
  }
  // Names must match with their case: "Tile" gives 3, "tile" ends here, as do the numbers 0 and 9.
  // uKind is then left as it was.
  return false;
}

// The text of a description member for a message: strings as they are, anything else in its
// compact JSON form.
std::string memberText(const Json::Value& value) {
  // asString() would throw for an array or an object, so anything but text is serialized instead.
  if (value.isString()) return value.asString();
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

} // namespace

// initialize() writes this text as "type" and readKind() looks it up in the same table. "Unknown"
// is not in the table, so load() refuses a description that holds it.
const char* UgcBase::kindText(uint32_t uKind) {
  return uKind >= 1 && uKind < std::size(s_kindNames) ? s_kindNames[uKind] : "Unknown";
}

bool UgcBase::load(const std::string& sFolder, bool bBuiltIn, uint64_t uFileId) {
  const std::string sPath = sFolder + "/" + kDescriptionFile;
  Json::Value root;
  std::string sError;
  switch (ugc::readJsonFile(sPath, root, sError)) {
  case ugc::JsonReadResult::Missing:
    RW_LOG_ERROR("Content description not found: '", sPath, "'");
    return false;
  case ugc::JsonReadResult::Malformed:
    RW_LOG_ERROR("Content description '", sPath, "' is malformed and was skipped: ", sError);
    return false;
  case ugc::JsonReadResult::Ok:
    break;
  }
  if (!root.isObject()) {
    RW_LOG_ERROR("Content description '", sPath, "' is not an object and was skipped");
    return false;
  }

  // The description is kept as it was read: looking members up must not add null ones to it.
  const Json::Value& described = root;
  // Members change from here on although a later check can still refuse the content.
  // m_jDescription is replaced only at the end, so after false the folder and name may be the new
  // ones while the getters answer from the earlier description.
  m_sFolderPath = sFolder;
  m_bBuiltIn = bBuiltIn;
  m_sName = described["name"].isString() ? described["name"].asString() : std::string();
  if (!readKind(root, m_uKind)) {
    RW_LOG_ERROR("Unknown UGC type: ", memberText(described["type"]), " (", sPath, " was skipped)");
    return false;
  }
  m_uDescriptionVersion = readUnsigned(root, "description_version");
  // Descriptions that wrote the version as text predate numbered layouts.
  if (described["version"].isString()) root["version"] = 0;
  // The workshop item a content came from names it; otherwise the description's own "fileId" (set
  // when the content was published) does.
  const Json::Value& describedFileId = described["fileId"];
  // uFileId 77 with a "fileId" of 12 gives 77; uFileId 0 gives 12, or 0 when "fileId" is text. The
  // description itself is not changed.
  m_idPair.m_uFileId = uFileId != 0 ? uFileId : describedFileId.isUInt64() ? describedFileId.asUInt64() : 0;

  Uuid localId;
  const Json::Value& idValue = described["localId"];
  // A content without a readable local id is no content; one that is not a lower-case version-4
  // uuid gets a new one, written back into its description.
  if (!idValue.isString() || idValue.asString().size() != 36 ||
      !Uuid::tryParse(idValue.asString(), localId) || localId.isNil()) {
    RW_LOG_ERROR("Content description '", sPath, "' has no valid \"localId\" and was skipped");
    return false;
  }
  if (!isLowerCaseVersion4(idValue.asString())) {
    localId = Uuid::generateRandom();
    root["localId"] = localId.toString();
    // The write carries all of root, including a "version" set to 0 above. If it fails, the
    // content still loads with the new id, but the file keeps the old one and the next load draws
    // another.
    if (!ugc::writeJsonFile(sPath, root))
      RW_LOG_WARNING("Could not write the new local id back to '", sPath, "'");
  }
  m_idPair.m_localId = localId;
  m_vecDependencies.clear();
  const Json::Value& dependencies = described["dependencies"];
  if (dependencies.isArray()) {
    for (const Json::Value& element : dependencies) {
      // Each element yields a pair, even one that is not an object, so positions match the array:
      // two elements give two pairs whatever they hold.
      UgcIdPair pair;
      if (element.isObject()) {
        const Json::Value& fileId = element["fileId"];
        pair.m_uFileId = fileId.isUInt64() ? fileId.asUInt64() : 0;
        const Json::Value& dependencyId = element["localId"];
        if (!dependencyId.isString() || !Uuid::tryParse(dependencyId.asString(), pair.m_localId))
          pair.m_localId = Uuid();
      }
      m_vecDependencies.push_back(pair);
    }
  } else if (!dependencies.isNull()) {
    RW_LOG_WARNING("Content description '", sPath, "': \"dependencies\" is not an array and was ignored");
  }
  // This has to come last: described, idValue and dependencies all refer into root, and the move
  // takes its contents away.
  m_jDescription = std::move(root);
  return true;
}

std::string UgcBase::getDescriptionString(const std::string& sKey) const {
  if (!m_jDescription.isObject()) return {};
  const Json::Value* pValue = m_jDescription.find(sKey.data(), sKey.data() + sKey.size());
  return pValue != nullptr && pValue->isString() ? pValue->asString() : std::string();
}

// isUInt64() also accepts a real number without a fraction: 3.0 gives 3, while 3.5, -1 and "3"
// give 0.
uint64_t UgcBase::getDescriptionUInt64(const std::string& sKey) const {
  if (!m_jDescription.isObject()) return 0;
  const Json::Value* pValue = m_jDescription.find(sKey.data(), sKey.data() + sKey.size());
  return pValue != nullptr && pValue->isUInt64() ? pValue->asUInt64() : 0;
}

bool UgcBase::getDescriptionBool(const std::string& sKey) const {
  const Json::Value value = getDescriptionValue(sKey);
  // Null stands for a missing member, one written as null and a content without a description
  // alike. Below, 0.5 gives true and the text "true" gives false.
  if (value.isNull()) return true;
  if (value.isBool()) return value.asBool();
  if (value.isNumeric()) return value.asDouble() != 0.0;
  return false;
}

Json::Value UgcBase::getDescriptionValue(const std::string& sKey) const {
  if (!m_jDescription.isObject()) return Json::Value();
  const Json::Value* pValue = m_jDescription.find(sKey.data(), sKey.data() + sKey.size());
  return pValue != nullptr ? *pValue : Json::Value();
}

bool UgcBase::setDependencies(const std::vector<UgcIdPair>& vecDependencies) {
  // Starts as null and becomes an array with the first append; load() takes null as no
  // dependencies, without a warning.
  Json::Value list;
  std::vector<UgcIdPair> vecKept;
  for (const UgcIdPair& pair : vecDependencies) {
    // Only the own id is filtered out. Repeated pairs stay, in both list and vecKept, so the two
    // keep the same length and order.
    if (pair.m_localId == m_idPair.m_localId) continue;
    Json::Value entry(Json::objectValue);
    entry["fileId"] = Json::UInt64(pair.m_uFileId);
    entry["localId"] = pair.m_localId.toString();
    // The name is copied as it is now and does not follow later renames; load() reads back only
    // the two ids. A pair the registry does not know is still written, without a name.
    if (g_rigworkUgcManager)
      if (std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContent(pair))
        entry["name"] = pContent->getDescriptionString("name");
    list.append(entry);
    vecKept.push_back(pair);
  }
  // The list mirrors the description: it changes only where the description does.
  if (!m_jDescription.isObject()) return setDescriptionValue("dependencies", list);
  // Set before the write, so if writing fails the list and the description in memory still agree
  // and only the file is behind.
  m_vecDependencies = std::move(vecKept);
  return setDescriptionValue("dependencies", list);
}

std::vector<std::string> UgcBase::listTiles() const {
  // locateTilesFolder() fills the member, so the list is empty until that has run. The second test
  // covers a folder removed since then.
  if (m_sTilesFolder.empty() || !DirectoryManager::pathExists(m_sTilesFolder)) return {};
  return listFilesWithSuffix(m_sTilesFolder, ".tile");
}

std::vector<std::string> UgcBase::listWorlds() const {
  if (m_sWorldsFolder.empty() || !DirectoryManager::pathExists(m_sWorldsFolder)) return {};
  return listFilesWithSuffix(m_sWorldsFolder, ".world");
}

void UgcBase::unregisterPathMacro() const {
  // Key and local id must still be those of the registration, so this has to run before another
  // item is loaded into the object.
  if (!m_sDirectoryKey.empty()) DirectoryManager::removeKey(m_sDirectoryKey);
  ScriptPaths::forgetContentName(m_idPair.m_localId);
}

bool UgcBase::setDescriptionValue(const std::string& sKey, const Json::Value& value) {
  // Without a loaded description there is nothing whole to write: writing the one member would
  // replace whatever the file holds.
  if (!m_jDescription.isObject()) {
    RW_LOG_ERROR("Content '", m_sFolderPath, "' has no description to set \"", sKey, "\" in");
    return false;
  }
  m_jDescription[sKey] = value;
  // The name is also held in m_sName and, once a key is registered, in ScriptPaths, and all have
  // to change together. A value that is not text is stored but leaves m_sName alone.
  if (sKey == "name" && value.isString()) {
    m_sName = value.asString();
    if (!m_sDirectoryKey.empty()) ScriptPaths::setContentName(m_idPair.m_localId, m_sName);
  }
  return writeDescription();
}

bool UgcBase::setDescriptionString(const std::string& sKey, const std::string& sValue) {
  return setDescriptionValue(sKey, sValue);
}

bool UgcBase::setDescriptionUInt64(const std::string& sKey, uint64_t uValue) {
  return setDescriptionValue(sKey, Json::UInt64(uValue));
}

bool UgcBase::writeDescription() const {
  const std::string sPath = m_sFolderPath + "/" + kDescriptionFile;
  // The folder test must come before the write: without a folder the path would be
  // "/description.json", at the root of the file system.
  if (m_sFolderPath.empty() || !m_jDescription.isObject() || !ugc::writeJsonFile(sPath, m_jDescription)) {
    RW_LOG_ERROR("Content description '", sPath, "' could not be written");
    return false;
  }
  return true;
}

bool UgcBase::initialize(const std::string& sFolder, uint32_t uVersion, const Uuid& localId) {
  m_sFolderPath = sFolder;
  std::error_code error;
  // create_directories() returns false for a failure and also for a folder that is already there;
  // only the error tells them apart. is_directory() then refuses a path taken by something else,
  // such as a file.
  if (sFolder.empty() || (!std::filesystem::create_directories(sFolder, error) && error) ||
      !std::filesystem::is_directory(sFolder, error)) {
    RW_LOG_ERROR("Could not make the content folder '", sFolder, "'", error ? ": " + error.message() : "");
    return false;
  }
  const std::string sPath = sFolder + "/" + kDescriptionFile;
  Json::Value root(Json::objectValue);
  std::string sError;
  switch (ugc::readJsonFile(sPath, root, sError)) {
  case ugc::JsonReadResult::Missing:
    root = Json::Value(Json::objectValue);
    break;
  case ugc::JsonReadResult::Malformed:
    // What the file holds would be lost by writing over it.
    RW_LOG_ERROR("Content description '", sPath, "' is malformed; no new content was made there: ", sError);
    return false;
  case ugc::JsonReadResult::Ok:
    if (!root.isObject()) {
      RW_LOG_ERROR("Content description '", sPath, "' is not an object; no new content was made there");
      return false;
    }
    break;
  }
  // m_uKind must be set by now; the kinds' constructors see to it by delegating to their default
  // constructor. Other members already in the description, such as "name", stay.
  root["type"] = kindText(m_uKind);
  root["version"] = uVersion;
  root["localId"] = localId.toString();
  m_jDescription = std::move(root);
  if (!writeDescription()) return false;
  // The name and local id have to be in place before registerDirectoryKey(), which builds the key
  // from the id and passes the name on.
  m_sName = getDescriptionString("name");
  m_idPair = UgcIdPair{};
  m_idPair.m_localId = localId;
  registerDirectoryKey();
  return true;
}

void UgcBase::registerDirectoryKey() {
  m_sDirectoryKey = "$CONTENT_" + m_idPair.m_localId.toString();
  DirectoryManager::addKey(m_sDirectoryKey, m_sFolderPath);
  ScriptPaths::setContentName(m_idPair.m_localId, m_sName);
}

// The result is a reference that must outlive the call, hence a static shared by all objects. The
// two getters below work the same way.
const std::string& UgcBase::getIconSetName() const {
  static const std::string s_empty;
  return s_empty;
}

const std::vector<std::string>& UgcBase::getShapeSetFiles() const {
  static const std::vector<std::string> s_empty;
  return s_empty;
}

const std::vector<std::string>& UgcBase::getEffectSetFiles() const {
  static const std::vector<std::string> s_empty;
  return s_empty;
}

bool UgcBase::locate(std::string& sMember, const char* szSuffix) {
  // The path is built in the member itself and cleared on failure, so an empty member means no
  // such data. Without the key test, the suffix alone would be looked up as an absolute path such
  // as "/Terrain/Tiles".
  sMember = m_sDirectoryKey + szSuffix;
  if (!m_sDirectoryKey.empty() && DirectoryManager::pathExists(sMember)) return true;
  sMember.clear();
  return false;
}

bool UgcBase::locateAssetSets() { return locate(m_sAssetSetsPath, "/Terrain/Database/assetsets.assetdb"); }
bool UgcBase::locateHarvestableSets() {
  return locate(m_sHarvestableSetsPath, "/Harvestables/Database/harvestablesets.harvestabledb");
}
bool UgcBase::locateKinematicSets() {
  return locate(m_sKinematicSetsPath, "/Kinematics/Database/kinematicsets.kinematicdb");
}
bool UgcBase::locateCharacterSets() { return locate(m_sCharacterSetsPath, kCharacterSetsSuffix); }
bool UgcBase::locateToolSets() { return locate(m_sToolSetsPath, "/Tools/Database/toolsets.tooldb"); }
bool UgcBase::locateProjectiles() {
  return locate(m_sProjectilesPath, "/Projectiles/projectiles.projectileset");
}
bool UgcBase::locateMeleeAttacks() {
  return locate(m_sMeleeAttacksPath, "/MeleeAttacks/meleeattacks.meleeattackset");
}
bool UgcBase::locateShapeSets() { return locate(m_sShapeSetsPath, "/Objects/Database/shapesets.shapedb"); }
bool UgcBase::locateRotationSets() {
  return locate(m_sRotationSetsPath, "/Objects/Database/rotationsets.rotationset");
}
// Does not use locate() because it tests for files but stores their folder, with a closing slash
// so that a file name can be appended directly. The folders located below carry no such slash.
bool UgcBase::locateParticles() {
  if (!DirectoryManager::pathExists(m_sDirectoryKey + "/Particles/particles.json") &&
      !DirectoryManager::pathExists(m_sDirectoryKey + "/Particles/particles_2d.json"))
    return false;
  m_sParticlesFolder = m_sDirectoryKey + "/Particles/";
  return true;
}
bool UgcBase::locateEffectSets() {
  return locate(m_sEffectSetsPath, "/Effects/Database/effectsets.effectdb");
}
bool UgcBase::locateLanguageFolder() { return locate(m_sLanguageFolder, "/Gui/Language"); }
bool UgcBase::locateTilesFolder() { return locate(m_sTilesFolder, "/Terrain/Tiles"); }
bool UgcBase::locateWorldsFolder() { return locate(m_sWorldsFolder, "/Terrain/Worlds"); }
bool UgcBase::locateBlueprintsFolder() { return locate(m_sBlueprintsFolder, "/Blueprints"); }
bool UgcBase::locateNodes() { return locate(m_sNodesPath, "/Nodes/nodes.nodeset"); }
bool UgcBase::locateScriptableObjectSets() {
  return locate(m_sScriptableObjectSetsPath, "/ScriptableObjects/scriptableObjectSets.sobdb");
}
bool UgcBase::locateLogs() { return locate(m_sLogsPath, "/Logs/logs.logset"); }
