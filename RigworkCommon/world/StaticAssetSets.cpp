/*
 * Picks the asset set lists for a game mode and gives the loaders tolerant access to their JSON. A
 * loader reads a file with readAssetSetJson, walks a list with assetSetElements and takes texts
 * with assetSetString. Missing keys and wrong kinds come back as empty results, so one bad entry
 * need not stop a load.
 */
#include "world/StaticAssetSets.h"

#include "core/Log.h"
#include "core/Util.h"
#include "core/io/FileCache.h"
#include "shape/ShapeDataFiles.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <json/value.h>

#include <filesystem>

namespace terrain {

namespace {

constexpr const char* kGameAssetSets = "$GAME_DATA/Terrain/Database/assetsets.json";
constexpr const char* kSurvivalAssetSets = "$SURVIVAL_DATA/Terrain/Database/assetsets.json";
constexpr const char* kChallengeAssetSets = "$CHALLENGE_DATA/Terrain/Database/assetsets.json";

bool usesGameSets(uint32_t uGameMode, uint32_t uBaseContent) {
  switch (uGameMode) {
  case 0:
  case 1:
  case 2:
  case 4:
  case 7:
  case 8:
  case 14:
  case 16:
    return true;
  case 15:
    return uBaseContent == 1 || uBaseContent == 3;
  default:
    return false;
  }
}

bool usesChallengeSets(uint32_t uGameMode, uint32_t uBaseContent) {
  return uGameMode == 5 || uGameMode == 6 || (uGameMode == 15 && uBaseContent == 2);
}

} // namespace

// Order matters, because a physics asset loaded later replaces an earlier one with the same uuid.
// Mode 0 gives game, survival, then contents; mode 15 with base content 2 gives challenge, then
// contents.
std::vector<std::string> assetSetListPaths(uint32_t uGameMode, uint32_t uBaseContent, bool bRenderTerrain,
                                           const std::vector<std::string>& vecContentLists) {
  std::vector<std::string> vecPaths;
  const bool bGame = usesGameSets(uGameMode, uBaseContent);
  if (bGame || (bRenderTerrain && uGameMode == 255)) vecPaths.emplace_back(kGameAssetSets);
  if (usesChallengeSets(uGameMode, uBaseContent)) vecPaths.emplace_back(kChallengeAssetSets);
  if (bGame) vecPaths.emplace_back(kSurvivalAssetSets);
  vecPaths.insert(vecPaths.end(), vecContentLists.begin(), vecContentLists.end());
  return vecPaths;
}

std::vector<std::string> installedContentAssetSetLists() {
  std::vector<std::string> vecPaths;
  if (!g_rigworkUgcManager) return vecPaths;
  for (const auto& pContent : g_rigworkUgcManager->getInstalledContents()) {
    if (!pContent || pContent->m_sDirectoryKey.empty()) continue;
    std::error_code error;
    // The disk check uses the folder path, while the stored entry uses the directory key that file
    // reads expect. With the error code, a failed check counts as no file instead of throwing.
    if (std::filesystem::is_regular_file(pContent->m_sFolderPath + kContentAssetSetList, error))
      vecPaths.push_back(pContent->m_sDirectoryKey + kContentAssetSetList);
  }
  return vecPaths;
}

// The caller's file and line are passed in so that the log entry points to the loader.
bool readAssetSetJson(const std::string& sPath, Json::Value& root, Uuid& contentUuid, const char* szFile,
                      int iLine) {
  // The size is tested before parsing: 16777216 bytes are still accepted, one more is refused.
  const FileCache::Text text = FileCache::readFile(sPath, 0);
  std::string sErrors;
  if (!text || text->empty()) {
    sErrors = "the file is missing or empty";
  } else if (text->size() > kMaxAssetSetFileBytes) {
    sErrors = "the file is larger than " + std::to_string(kMaxAssetSetFileBytes) + " bytes";
  } else if (parseJsonBytes(*text, root, sErrors)) {
    contentUuid = shapefiles::getContentUuidFromPath(sPath);
    shapefiles::resolveContentPathsInJson(root, contentUuid);
    return true;
  }
  ::UTILS::logError(szFile, iLine, ::UTILS::concat("Failed to parse '", sPath, "':\n", sErrors));
  // Drops whatever a failed parse left behind, so the caller gets a null document.
  root = Json::Value();
  return false;
}

// The pointers lead into root, so root must stay alive and unchanged while they are used.
std::vector<const Json::Value*> assetSetElements(const Json::Value& root, const char* szKey) {
  std::vector<const Json::Value*> vecElements;
  if (!root.isObject()) return vecElements;
  // Root is const, so a missing key reads as null and is not added; the test below then returns an
  // empty list.
  const Json::Value& list = root[szKey];
  if (!list.isArray() && !list.isObject()) return vecElements;
  for (const Json::Value& element : list)
    vecElements.push_back(&element);
  return vecElements;
}

std::string assetSetString(const Json::Value& element, const char* szKey) {
  if (!element.isObject()) return {};
  const Json::Value& value = element[szKey];
  return value.isString() ? value.asString() : std::string();
}

uint8_t assetSlopeFlags(const std::string& sSlope) {
  if (sSlope == "skew") return 1;
  if (sSlope == "rotate") return 2;
  return 0;
}

} // namespace terrain
