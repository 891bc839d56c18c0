/*
 * Reads set lists and sets from JSON and keeps a tally of what each content put into a kind's
 * catalogue. A path goes through readCatalogueFile, the parsed root through catalogueElements, and
 * the string and category readers then take members out, giving empty results for a wrong type
 * instead of failing. CatalogueContents ties the counts to contents: each count call also records
 * the content, and forget replays that record to undo it. The functions at the end pick what to
 * read from the running content or, without one, from the installed contents.
 */
#include "PlotsmithCommon/KindCatalogue.h"

#include "PlotsmithCommon/OpenTileWindow.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcCustomGameMod.h"
#include "ugc/UgcManager.h"

#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileCache.h"
#include "shape/ShapeDataFiles.h"

#include <json/value.h>

#include <algorithm>

namespace plotsmith {

namespace {

// A definition file larger than this could only be damaged or hostile, and would be parsed whole.
constexpr size_t kMaxCatalogueFileBytes = 16u << 20;

} // namespace

// root is cleared on entry and again on failure, so no half-read document reaches the caller;
// contentUuid is written on success alone.
bool readCatalogueFile(const std::string& sPath, Json::Value& root, Uuid& contentUuid) {
  root = Json::Value();
  if (!DirectoryManager::pathExists(sPath)) return false;
  const FileCache::Text text = FileCache::readFile(sPath, 0);
  std::string sErrors;
  if (!text || text->empty()) {
    sErrors = "the file is empty or cannot be read";
  } else if (text->size() > kMaxCatalogueFileBytes) {
    sErrors = "the file is larger than " + std::to_string(kMaxCatalogueFileBytes) + " bytes";
  } else if (parseJsonBytes(*text, root, sErrors) && root.isObject()) {
    contentUuid = shapefiles::getContentUuidFromPath(sPath);
    shapefiles::resolveContentPathsInJson(root, contentUuid);
    return true;
  } else if (sErrors.empty()) {
    // A document that parses but is, say, an array leaves no parser message, so the log gets this
    // one.
    sErrors = "the top level is not an object";
  }
  RW_LOG_ERROR("Failed to parse '", sPath, "':\n", sErrors);
  root = Json::Value();
  return false;
}

// The pointers lead into root and hold only while root lives unchanged. A missing member reads as
// JSON null and gives an empty list.
std::vector<const Json::Value*> catalogueElements(const Json::Value& root, const char* szKey) {
  std::vector<const Json::Value*> vecElements;
  if (!root.isObject()) return vecElements;
  const Json::Value& list = root[szKey];
  if (!list.isArray() && !list.isObject()) return vecElements;
  for (const Json::Value& element : list)
    vecElements.push_back(&element);
  return vecElements;
}

std::string catalogueString(const Json::Value& element, const char* szKey) {
  if (!element.isObject()) return {};
  const Json::Value& value = element[szKey];
  return value.isString() ? value.asString() : std::string();
}

// An array under "categories" wins even when it is empty. Repeated names are kept.
std::vector<std::string> catalogueCategories(const Json::Value& element) {
  std::vector<std::string> vec;
  if (!element.isObject()) return vec;
  const Json::Value& list = element["categories"];
  if (list.isArray()) {
    for (const Json::Value& category : list)
      if (category.isString()) vec.push_back(category.asString());
  } else if (element["category"].isString()) {
    vec.push_back(element["category"].asString());
  }
  return vec;
}

// The two texts are joined as they stand, with no separator put between them.
std::string catalogueIconDirectory(const std::string& sSetPath, const char* szFolder) {
  const std::string sKey = DirectoryManager::findKeyForPath(sSetPath);
  return sKey.empty() ? std::string() : sKey + szFolder;
}

// Both maps must grow together, since forget takes one off the count for each recorded name. If
// content A counts "rocks" twice and B once, the count is 3; forgetting A leaves 1.
void CatalogueContents::countCategory(const std::string& sCategory, const Uuid& contentUuid) {
  ++mapCategoryCounts[sCategory];
  mapContentCategories[contentUuid].push_back(sCategory);
}

void CatalogueContents::countDefinition(const Uuid& uuid, const Uuid& contentUuid) {
  ++mapReferenceCounts[uuid];
  mapContentDefinitions[contentUuid].push_back(uuid);
}

// Clearing the loaded mark lets markLoaded accept the content again. If A and B both define X, its
// count is 2: forgetting A lowers it to 1 and returns nothing for X, and forgetting B then returns
// X.
std::vector<Uuid> CatalogueContents::forget(const Uuid& contentUuid) {
  setLoadedContents.erase(contentUuid);
  if (const auto it = mapContentCategories.find(contentUuid); it != mapContentCategories.end()) {
    for (const std::string& sCategory : it->second) {
      const auto itCount = mapCategoryCounts.find(sCategory);
      // Erasing at zero keeps the map's keys equal to the categories still in use.
      if (itCount != mapCategoryCounts.end() && --itCount->second == 0) mapCategoryCounts.erase(itCount);
    }
    mapContentCategories.erase(it);
  }
  std::vector<Uuid> vecGone;
  if (const auto it = mapContentDefinitions.find(contentUuid); it != mapContentDefinitions.end()) {
    for (const Uuid& uuid : it->second) {
      const auto itCount = mapReferenceCounts.find(uuid);
      if (itCount == mapReferenceCounts.end()) continue;
      if (--itCount->second == 0) {
        mapReferenceCounts.erase(itCount);
        vecGone.push_back(uuid);
      }
    }
    mapContentDefinitions.erase(it);
  }
  return vecGone;
}

bool isCatalogueContent(const UgcBase& content) {
  return content.m_uKind == UgcContentType::TerrainAssetsMod ||
         content.m_uKind == UgcContentType::CustomGameMod;
}

int32_t catalogueBaseContent() {
  const std::shared_ptr<UgcBase> pRunning = runningContent();
  if (!pRunning) return -1;
  if (const auto* pGame = dynamic_cast<const UgcCustomGameMod*>(pRunning.get()))
    return int32_t(pGame->getBaseGameContent());
  return 0;
}

std::vector<std::shared_ptr<UgcBase>> startupCatalogueContents() {
  // Running content decides alone; the installed contents are looked at only when nothing runs.
  if (const std::shared_ptr<UgcBase> pRunning = runningContent()) {
    if (dynamic_cast<const UgcCustomGameMod*>(pRunning.get()) != nullptr) return {pRunning};
    return {};
  }
  if (g_rigworkUgcManager == nullptr) return {};
  return g_rigworkUgcManager->getContentsOfKind(UgcContentType::TerrainAssetsMod);
}

} // namespace plotsmith
