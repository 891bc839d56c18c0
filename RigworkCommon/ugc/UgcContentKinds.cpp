/*
 * Finds the files that belong to each kind of content and, for new content, writes the first ones.
 * The default constructors set the kind's number; those taking a folder delegate to them, run
 * initialize() and set m_bCreated only when their steps worked. For existing content the order is
 * UgcBase::load() with the folder, registerDirectoryKey(), the kind's own load() and then
 * validate(), since each relies on members set before it. Listings go through listKeyPaths(),
 * which returns sorted paths in directory key form.
 */
#include "ugc/UgcContentKinds.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/PopUpManager.h"
#include "ugc/ContentDataFiles.h"
#include "ugc/ContentIconSet.h"
#include "ugc/JsonFile.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// The key paths of the folder's direct entries that pass the test, sorted so that "the first"
// of several matches is the same on every machine.
template <typename Accept>
std::vector<std::string> listKeyPaths(const std::string& sFolder, bool bFilesOnly, const Accept& accept) {
  std::vector<std::string> vecPaths;
  // std::filesystem knows nothing of directory keys, so the key is resolved for the listing and
  // each hit is turned back into key form. A folder that does not exist gives an empty list
  // without a log entry.
  const std::string sResolved = DirectoryManager::resolvePath(sFolder);
  std::error_code error;
  std::filesystem::directory_iterator it(sResolved, error);
  if (error) {
    if (error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
      RW_LOG_ERROR("Unable to list '", sResolved, "': ", error.message());
    return vecPaths;
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) {
      RW_LOG_ERROR("Unable to list '", sResolved, "': ", error.message());
      break;
    }
    if (bFilesOnly && !it->is_regular_file(error)) continue;
    // accept() gets the whole key path, not just the file name. generic_string() supplies forward
    // slashes on Windows too.
    const std::string sKeyPath = DirectoryManager::replacePathWithKey(it->path().generic_string(), true);
    if (DirectoryManager::validatePath(sKeyPath, "") && accept(sKeyPath)) vecPaths.push_back(sKeyPath);
  }
  // Plain string order, in which capitals come first: "B.tile" stands before "a.tile".
  std::sort(vecPaths.begin(), vecPaths.end());
  return vecPaths;
}

// The text is logged in either case; the message on screen needs the pop-up manager, which may be
// null.
void postError(const std::string& sText) {
  RW_LOG_ERROR(sText);
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", sText, true, nullptr);
}

} // namespace

std::vector<std::string> listFilesWithSuffix(const std::string& sFolder, const std::string& sSuffix) {
  return listKeyPaths(sFolder, true, [&](const std::string& sPath) {
    // The size test comes first because the subtraction is unsigned and would wrap for a path
    // shorter than the suffix. Case matters: "a.TILE" does not match ".tile".
    return sPath.size() >= sSuffix.size() &&
           sPath.compare(sPath.size() - sSuffix.size(), sSuffix.size(), sSuffix) == 0;
  });
}

std::vector<std::string> findFilesContaining(const std::string& sFolder, const std::string& sText,
                                             const std::vector<std::string>& vecExcluded) {
  // Folders count as well as files, and the text may stand anywhere in the path: "preview." finds
  // both "preview.png" and "old_preview.jpg". An empty exclusion list excludes nothing.
  return listKeyPaths(sFolder, false, [&](const std::string& sPath) {
    if (sPath.find(sText) == std::string::npos) return false;
    return std::none_of(vecExcluded.begin(), vecExcluded.end(), [&](const std::string& sExcluded) {
      return sPath.find(sExcluded) != std::string::npos;
    });
  });
}

UgcBlueprint::UgcBlueprint() { m_uKind = UgcContentType::Blueprint; }

UgcBlueprint::UgcBlueprint(const std::string& sFolder, const Uuid& localId) : UgcBlueprint() {
  // The delegated constructor has already set m_uKind, which initialize() needs for "type". Inside
  // a constructor getVersion() resolves to this class's own version. Only the description is
  // written here, no blueprint.json.
  m_bCreated = initialize(sFolder, getVersion(), localId);
}

void UgcBlueprint::load() {
  // Each path is kept only if its file exists, so an empty member means it is missing; either loss
  // is only logged.
  m_sBlueprintPath = m_sDirectoryKey + "/blueprint.json";
  m_sIconPath = m_sDirectoryKey + "/icon.png";
  if (!DirectoryManager::pathExists(m_sBlueprintPath)) {
    m_sBlueprintPath.clear();
    RW_LOG_ERROR("Blueprint without blueprint file");
  }
  if (!DirectoryManager::pathExists(m_sIconPath)) {
    m_sIconPath.clear();
    RW_LOG_WARNING("Blueprint: '", m_sName, "' Missing icon file!");
  }
}

bool UgcBlueprint::isBuiltIn() const {
  // An empty directory has to be ruled out: the search below would then look for "/Blueprints"
  // alone and match other blueprint folders too.
  std::string sChallengeData;
  if (!DirectoryManager::getDirectoryForKey("$CHALLENGE_DATA", sChallengeData) || sChallengeData.empty())
    return false;
  return m_sFolderPath.find(sChallengeData + "/Blueprints") != std::string::npos;
}

UgcTile::UgcTile() { m_uKind = UgcContentType::Tile; }

UgcTile::UgcTile(const std::string& sFolder, const Uuid& localId) : UgcTile() {
  m_bCreated = initialize(sFolder, getVersion(), localId);
}

void UgcTile::load() {
  // Several tiles are logged as an error, yet the first is used: of "a.tile" and "b.tile" it is
  // "a.tile". With none, m_sTilePath keeps its value.
  const std::vector<std::string> vecTiles = listFilesWithSuffix(m_sFolderPath, ".tile");
  if (vecTiles.size() > 1)
    RW_LOG_ERROR("Multiple .tile files found in content directory: '", m_sFolderPath, "'");
  if (vecTiles.empty())
    RW_LOG_ERROR("No .tile file found for ", m_sName);
  else
    m_sTilePath = vecTiles.front();
  const std::vector<std::string> vecIcons = listFilesWithSuffix(m_sFolderPath, ".png");
  if (vecIcons.empty())
    RW_LOG_ERROR("No icon file found for tile: ", m_sName);
  else
    m_sIconPath = vecIcons.front();
}

// Tests the path chosen by load(), which must have run before. A missing icon does not count
// against the tile.
bool UgcTile::validate() { return DirectoryManager::pathExists(m_sTilePath); }

UgcWorld::UgcWorld() { m_uKind = UgcContentType::World; }

UgcWorld::UgcWorld(const std::string& sFolder, const Uuid& localId) : UgcWorld() {
  m_bCreated = initialize(sFolder, getVersion(), localId);
}

void UgcWorld::load() {
  const std::string sName = getDescriptionString("name");
  if (sName.empty()) return;
  // The name becomes part of a path: one that leaves the folder names nothing of it.
  if (sName.find('/') != std::string::npos || sName.find('\\') != std::string::npos || sName == "." ||
      sName == "..")
    return;
  // A world named "Desert" has Desert.png and Desert.world, or Desert.json when there is no .world
  // file. Since the name comes from the description, changing it there makes the next load() look
  // for files of the new name.
  const std::string sBase = m_sFolderPath + "/" + sName;
  if (DirectoryManager::pathExists(sBase + ".png"))
    m_sIconPath = DirectoryManager::replacePathWithKey(sBase + ".png", true);
  if (DirectoryManager::pathExists(sBase + ".world"))
    m_sWorldPath = DirectoryManager::replacePathWithKey(sBase + ".world", true);
  else if (DirectoryManager::pathExists(sBase + ".json"))
    m_sWorldPath = DirectoryManager::replacePathWithKey(sBase + ".json", true);
}

UgcBlocksAndPartsMod::UgcBlocksAndPartsMod() { m_uKind = UgcContentType::BlocksAndPartsMod; }

void UgcBlocksAndPartsMod::load() {
  const std::vector<std::string> vecPreviews = findFilesContaining(m_sDirectoryKey, "preview.");
  if (vecPreviews.empty())
    RW_LOG_WARNING("No preview image found for block mod: ", m_sName);
  else
    m_sPreviewPath = vecPreviews.front();
  locateLanguageFolder();
  // The single database file wins; the separate .json files are listed only without it, and
  // m_sShapeSetsPath is empty then. Effect sets follow the same rule below.
  if (!locateShapeSets() && DirectoryManager::pathExists(m_sDirectoryKey + "/Objects/Database/ShapeSets"))
    m_shapeSetFiles = listFilesWithSuffix(m_sDirectoryKey + "/Objects/Database/ShapeSets", ".json");
  if (!locateRotationSets()) {
    // locateRotationSets() has cleared the member, so a second place is tried and cleared again if
    // nothing is there; empty keeps meaning none.
    m_sRotationSetsPath = m_sDirectoryKey + "/Objects/Database/rotationsets.json";
    if (!DirectoryManager::pathExists(m_sRotationSetsPath)) m_sRotationSetsPath.clear();
  }
  if (!locateParticles() &&
      DirectoryManager::pathExists(m_sDirectoryKey + "/Effects/Particles/particles.json"))
    m_sParticlesFolder = m_sDirectoryKey + "/Effects/Particles/";
  if (!locateEffectSets() && DirectoryManager::pathExists(m_sDirectoryKey + "/Effects/Database/EffectSets"))
    m_effectSetFiles = listFilesWithSuffix(m_sDirectoryKey + "/Effects/Database/EffectSets", ".json");
  // The local id keeps the icon sets of different contents apart. loadIconSet() uses this name, so
  // it has to come after load().
  m_sIconSetName = "ItemIconsSet_" + getLocalId().toString();
  // The results are ignored because these data are optional: whatever is missing leaves its path
  // empty.
  locateToolSets();
  locateProjectiles();
  locateMeleeAttacks();
  locateHarvestableSets();
}

void UgcBlocksAndPartsMod::loadIconSet() { loadOwnIconSet(m_sIconSetName, m_sDirectoryKey); }

bool UgcBlocksAndPartsMod::validate() {
  // Only the database path counts here, not the list of .json files load() may have gathered. The
  // two texts passed to loadContentDataFiles() are not used further.
  if (DirectoryManager::pathExists(m_sShapeSetsPath)) {
    std::string sFailedFile, sErrorDetail;
    return loadContentDataFiles(m_sFolderPath, getLocalId(), sFailedFile, sErrorDetail);
  }
  postError("Failed to find /Objects/Database/shapesets.shapedb");
  return false;
}

UgcTerrainAssetsMod::UgcTerrainAssetsMod() { m_uKind = UgcContentType::TerrainAssetsMod; }

void UgcTerrainAssetsMod::load() {
  const std::vector<std::string> vecPreviews = findFilesContaining(m_sFolderPath, "preview.");
  if (vecPreviews.empty())
    RW_LOG_WARNING("No preview image found for Terrain Assets mod: ", m_sName);
  else if (vecPreviews.size() > 1)
    RW_LOG_WARNING("Multiple matches found for 'preview.' Terrain Assets mod: ", m_sName);
  if (!vecPreviews.empty()) m_sPreviewPath = vecPreviews.front();
  // The second place lies directly below the key, in "/Database", without the "/Terrain" folder of
  // the first.
  if (!locateAssetSets()) {
    m_sAssetSetsPath = m_sDirectoryKey + "/Database/assetsets.json";
    if (!DirectoryManager::pathExists(m_sAssetSetsPath)) m_sAssetSetsPath.clear();
  }
  locateHarvestableSets();
  locateKinematicSets();
  m_sAssetIconsPath = m_sDirectoryKey + "/Icons/";
  // The second folder is not tested, so unlike the located data paths this one is set even when
  // neither folder exists.
  if (!DirectoryManager::pathExists(m_sAssetIconsPath))
    m_sAssetIconsPath = m_sDirectoryKey + "/Gui/AssetIcons/";
}

UgcChallengePack::UgcChallengePack() { m_uKind = UgcContentType::ChallengePack; }

UgcChallengePack::UgcChallengePack(const std::string& sFolder, const Uuid& localId) : UgcChallengePack() {
  // initialize() must come first: it sets the folder and description that setDescriptionString()
  // writes and the key that load() builds on. Any failed step returns with m_bCreated still false,
  // and files written up to then stay.
  if (!initialize(sFolder, getVersion(), localId) || !setDescriptionString("description", kNoDescription))
    return;
  Json::Value pack(Json::objectValue);
  // An explicit empty array, so that the new file holds a list without levels and not a null.
  pack["levelList"] = Json::Value(Json::arrayValue);
  if (!setPackJson(pack)) return;
  load();
  m_bCreated = true;
}

bool UgcChallengePack::setPackJson(const Json::Value& pack) const {
  const std::string sPath = m_sFolderPath + "/" + kPackFile;
  // The pack is not kept in memory; the file is replaced whole. The folder test keeps an empty
  // folder from giving a path at the root of the file system.
  if (m_sFolderPath.empty() || !ugc::writeJsonFile(sPath, pack)) {
    RW_LOG_ERROR("Failed to write the challenge pack file '", sPath, "'");
    return false;
  }
  return true;
}

UgcChallengeLevel::UgcChallengeLevel() { m_uKind = UgcContentType::ChallengeLevel; }

UgcChallengeLevel::UgcChallengeLevel(const std::string& sFolder, const Uuid& localId) : UgcChallengeLevel() {
  if (!initialize(sFolder, getVersion(), localId) || !setDescriptionString("description", kNoDescription))
    return;
  const std::string sPath = sFolder + "/" + kLevelFile;
  // load() would also make a missing level file but only log a failure; writing it here lets a
  // failure leave m_bCreated false.
  if (!ugc::writeJsonFile(sPath, defaultLevelJson())) {
    RW_LOG_ERROR("Failed to write the challenge level file '", sPath, "'");
    return;
  }
  load();
  m_bCreated = true;
}

Json::Value UgcChallengeLevel::defaultLevelJson() {
  Json::Value root(Json::objectValue);
  // A reference into root, so the lines below build the tree in place: operator[] turns a null
  // member into an object and append() turns one into an array.
  Json::Value& data = root["data"];
  data["world"]["filename"] = "$CONTENT_DATA/Scripts/ChallengeWorld.lua";
  data["world"]["classname"] = "ChallengeWorld";
  data["tiles"].append("$CHALLENGE_DATA/Terrain/Tiles/ChallengeBuilderDefault.tile");
  data["levelCreations"] = Json::Value(Json::arrayValue);
  data["startCreations"] = Json::Value(Json::arrayValue);
  return root;
}

void UgcChallengeLevel::load() {
  m_sLevelFile = m_sDirectoryKey + "/" + kLevelFile;
  std::error_code error;
  // u8path() reads the text as UTF-8; on Windows a path made from a plain string would use the
  // system's code page.
  const std::filesystem::path file = std::filesystem::u8path(DirectoryManager::resolvePath(m_sLevelFile));
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  // Tested before error, because status() can set error for a missing file as well. Only a file
  // known to be absent gets the default content.
  if (status.type() == std::filesystem::file_type::not_found) {
    if (!ugc::writeJsonFile(file.string(), defaultLevelJson()))
      RW_LOG_ERROR("Failed to write the challenge level file '", m_sLevelFile, "'");
  } else if (error) {
    // The file may be there all the same: a default one is not written over it.
    RW_LOG_ERROR("The challenge level file '", m_sLevelFile, "' could not be checked: ", error.message());
  }
  refreshIcons();
}

void UgcChallengeLevel::refreshIcons() {
  // The entries are const, but sIcon is a reference, so the assignments in the loop reach
  // m_sSmallIcon and m_sLargeIcon.
  const struct {
    std::string& sIcon;
    const char* szFile;
    const char* szMissing;
  } icons[] = {{m_sSmallIcon, "$CONTENT_DATA/icon_small.png", kMissingSmallIcon},
               {m_sLargeIcon, "$CONTENT_DATA/icon_large.png", kMissingLargeIcon}};
  for (const auto& icon : icons) {
    // An icon found earlier only has its texture refreshed. An empty path or the placeholder is
    // looked up again, so an icon file added after the first call replaces the placeholder on the
    // next one.
    if (!icon.sIcon.empty() && icon.sIcon != icon.szMissing) {
      GuiHelpersCommon::refreshGuiTexture(icon.sIcon);
      continue;
    }
    icon.sIcon = DirectoryManager::replaceContentKey(icon.szFile, m_sDirectoryKey);
    if (!DirectoryManager::pathExists(icon.sIcon)) icon.sIcon = icon.szMissing;
  }
}

// Unlike UgcBlocksAndPartsMod::validate(), this demands no database file first and posts no
// message of its own on failure.
bool UgcTerrainAssetsMod::validate() {
  std::string sFailedFile, sErrorDetail;
  return loadContentDataFiles(m_sFolderPath, getLocalId(), sFailedFile, sErrorDetail);
}
