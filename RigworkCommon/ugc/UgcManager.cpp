/*
 * Keeps the registry of content folders: it reads each folder's description, makes an object of
 * the right kind, and finds contents again by id, path, kind or name. Additions and removals are
 * queued under m_mutex and reach the listeners only when the dispatch methods are called, and a
 * removed content's user folder is deleted at that point. A cache file carries file ids and names
 * from one run to the next. m_mutex guards the content list, the names and both queues; the
 * listener and installed lists are used without it, so calls that touch those belong on one
 * thread.
 */
#include "ugc/UgcManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "gui/PopUpManager.h"
#include "ugc/JsonFile.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcCustomGameMod.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <json/json.h>
#include <mutex>
#include <system_error>

UgcManager* g_rigworkUgcManager = nullptr;

namespace {
constexpr uint32_t kCacheVersion = 1;
}

// Only one manager may exist at a time. The cache is read here, before a folder can be registered,
// because addContentItem takes missing file ids from it.
UgcManager::UgcManager(std::string sCacheFile, std::string sBuiltInFolder)
    : m_sCacheFile(std::move(sCacheFile)), m_sBuiltInFolder(std::move(sBuiltInFolder)) {
  RW_ASSERT(g_rigworkUgcManager == nullptr);
  g_rigworkUgcManager = this;
  loadCache();
}

UgcManager::~UgcManager() {
  RW_ASSERT(g_rigworkUgcManager == this);
  g_rigworkUgcManager = nullptr;
  // The contents' folder keys go with the registry that made them.
  for (const std::shared_ptr<UgcBase>& pContent : m_vecContents)
    pContent->unregisterPathMacro();
}

void UgcManager::loadCache() {
  if (m_sCacheFile.empty()) return;
  Json::Value root;
  std::string sError;
  const ugc::JsonReadResult eResult = ugc::readJsonFile(m_sCacheFile, root, sError);
  // No file yet is normal and does not set m_bCacheRefused, so the first saveCache can create it.
  if (eResult == ugc::JsonReadResult::Missing) return;
  // An object without "contents" counts as an empty list; a "contents" of another type makes the
  // whole file count as malformed.
  const bool bListed = root.isObject() && (!root.isMember("contents") || root["contents"].isArray());
  if (eResult == ugc::JsonReadResult::Ok && bListed) {
    // A content's name under its local id: remembered after the content has gone, so that what
    // still names it (a world's mods, a download) can say which one is missing.
    for (const std::string& sMember : root.getMemberNames()) {
      Uuid localId;
      const Json::Value& jEntry = root[sMember];
      // Names sit at the top level beside "version" and "contents", so only a member that is a
      // uuid in exactly the form toString writes is taken. "contents" has 8 characters and drops
      // out at the size test.
      if (sMember.size() != 36 || !Uuid::tryParse(sMember, localId) || localId.toString() != sMember ||
          !jEntry.isObject() || !jEntry["name"].isString())
        continue;
      m_mapNames[sMember] = jEntry["name"].asString();
    }
    for (const Json::Value& entry : root["contents"]) {
      // The path is the entry's key, so an entry without one is dropped; an id or version of the
      // wrong type only falls back to empty or 0.
      if (!entry.isObject() || !entry["path"].isString()) continue;
      CacheEntry cacheEntry;
      cacheEntry.sLocalId = entry["localId"].isString() ? entry["localId"].asString() : std::string();
      cacheEntry.uFileId = entry["fileId"].isUInt64() ? entry["fileId"].asUInt64() : 0;
      cacheEntry.uVersion = entry["version"].isUInt() ? entry["version"].asUInt() : 0;
      m_mapCache[entry["path"].asString()] = cacheEntry;
    }
    RW_LOG(UTILS::LogFlag::UGC, "Loaded content cache with ", m_mapCache.size(), " entries");
    return;
  }
  // Keep the file for whoever can mend it: saving over it would lose every entry it holds.
  m_bCacheRefused = true;
  RW_LOG_ERROR("Content cache '", m_sCacheFile,
               "' is malformed and was not loaded; it will not be overwritten",
               sError.empty() ? std::string() : ": " + sError);
}

// Writes the entries loaded earlier, updated with the contents registered now. Entries are not
// taken out of m_mapCache here, so a folder that is absent this time keeps its file id for when it
// returns.
bool UgcManager::saveCache() {
  if (m_sCacheFile.empty()) return false;
  if (m_bCacheRefused) {
    RW_LOG_WARNING("Content cache not saved: '", m_sCacheFile, "' was malformed and is kept as it is");
    return false;
  }
  Json::Value root(Json::objectValue);
  root["version"] = kCacheVersion;
  // The reference stays valid while names are added to root below, since a JsonCpp object keeps
  // its members in a std::map.
  Json::Value& contents = root["contents"] = Json::Value(Json::arrayValue);
  {
    std::shared_lock lock(m_mutex);
    for (const auto& pContent : m_vecContents) {
      CacheEntry& entry = m_mapCache[pContent->m_sFolderPath];
      entry.sLocalId = pContent->m_idPair.m_localId.toString();
      entry.uFileId = pContent->m_idPair.m_uFileId;
      // Clamped, because a plain cast would wrap: version 5000000000 is stored as 4294967295 and
      // not as 705032704.
      entry.uVersion = uint32_t(std::min<uint64_t>(pContent->getJsonVersion(), UINT32_MAX));
    }
  }
  {
    std::shared_lock lock(m_mutex);
    for (const auto& [sLocalId, sName] : m_mapNames)
      root[sLocalId]["name"] = sName;
  }
  std::vector<std::string> vecPaths;
  for (const auto& [sPath, entry] : m_mapCache)
    vecPaths.push_back(sPath);
  // Sorted so that the same contents give the same list order at each save.
  std::sort(vecPaths.begin(), vecPaths.end());
  for (const std::string& sPath : vecPaths) {
    const CacheEntry& entry = m_mapCache[sPath];
    Json::Value item(Json::objectValue);
    item["path"] = sPath;
    item["localId"] = entry.sLocalId;
    item["fileId"] = Json::UInt64(entry.uFileId);
    item["version"] = entry.uVersion;
    contents.append(item);
  }
  if (!ugc::writeJsonFile(m_sCacheFile, root)) {
    RW_LOG_ERROR("Failed to write the content cache '", m_sCacheFile, "'");
    return false;
  }
  return true;
}

// Looks one level deep only: a subfolder counts as content when it holds a description file. An
// empty or missing folder registers nothing.
void UgcManager::registerContentFolder(const std::string& sFolder) {
  std::error_code error;
  if (sFolder.empty() || !std::filesystem::is_directory(sFolder, error)) return;
  std::vector<std::string> vecItems;
  for (const auto& entry : std::filesystem::directory_iterator(sFolder, error)) {
    if (!entry.is_directory(error)) continue;
    if (!std::filesystem::exists(entry.path() / UgcBase::kDescriptionFile, error)) continue;
    // Forward slashes on every platform, since addContentItem compares this text with the built-in
    // folder's prefix and uses it as the cache key.
    vecItems.push_back(entry.path().generic_string());
  }
  // Directory order is the file system's; a sorted order keeps the manager's order stable.
  std::sort(vecItems.begin(), vecItems.end());
  for (const std::string& sItem : vecItems)
    addContentItem(sItem, 0);
}

namespace {

// The object of a kind with files of its own; null for the kinds the base describes whole.
std::shared_ptr<UgcBase> makeContentOfKind(uint32_t uKind) {
  switch (uKind) {
  case UgcContentType::Blueprint:
    return std::make_shared<UgcBlueprint>();
  case UgcContentType::BlocksAndPartsMod:
    return std::make_shared<UgcBlocksAndPartsMod>();
  case UgcContentType::Tile:
    return std::make_shared<UgcTile>();
  case UgcContentType::World:
    return std::make_shared<UgcWorld>();
  case UgcContentType::TerrainAssetsMod:
    return std::make_shared<UgcTerrainAssetsMod>();
  case UgcContentType::ChallengePack:
    return std::make_shared<UgcChallengePack>();
  case UgcContentType::ChallengeLevel:
    return std::make_shared<UgcChallengeLevel>();
  case UgcContentType::CustomGameMod:
    return std::make_shared<UgcCustomGameMod>();
  default:
    return nullptr;
  }
}

} // namespace

// Reads the folder first as a plain UgcBase, since the kind is known only from the description,
// and then moves to an object of that kind. Returns null for an unreadable description, a later
// version, or a local id that another folder holds; a folder that is already registered gives back
// its existing object.
std::shared_ptr<UgcBase> UgcManager::addContentItem(const std::string& sItemFolder, uint64_t uFileId) {
  std::shared_ptr<UgcBase> pContent = std::make_shared<UgcBase>();
  // The added "/" makes the match end at a folder boundary: with "Data/BuiltIn" as the built-in
  // folder, "Data/BuiltInOld/x" does not count as built in.
  const bool bBuiltIn = !m_sBuiltInFolder.empty() && sItemFolder.rfind(m_sBuiltInFolder + "/", 0) == 0;
  if (!pContent->load(sItemFolder, bBuiltIn, uFileId)) return nullptr;
  // A description that does not name its item leaves the file id this folder had last run.
  if (pContent->m_idPair.m_uFileId == 0) {
    if (auto it = m_mapCache.find(sItemFolder); it != m_mapCache.end())
      pContent->m_idPair.m_uFileId = it->second.uFileId;
  }
  // The description names the kind; a kind with files of its own reads them once the folder has
  // its key.
  if (std::shared_ptr<UgcBase> pKind = makeContentOfKind(pContent->m_uKind)) {
    // Copies just the base part, so the new object takes over everything read from the description
    // while its own fields and overrides stay those of its kind.
    static_cast<UgcBase&>(*pKind) = *pContent;
    pContent = std::move(pKind);
    // A folder written for a later version of its kind is not read with today's rules.
    if (pContent->getJsonVersion() > pContent->getVersion()) {
      const std::string sText = std::string(UgcBase::kindText(pContent->m_uKind)) + ": " + pContent->m_sName +
                                "\nThe content is created for a later version of the game";
      RW_LOG_ERROR(sText);
      if (g_rigworkPopUpManager != nullptr)
        g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", sText, false, nullptr);
      return nullptr;
    }
  }
  {
    // The search for a duplicate and the insertion share one exclusive lock; otherwise two threads
    // could both find an id free and add it twice.
    std::unique_lock lock(m_mutex);
    for (const auto& pExisting : m_vecContents) {
      if (pExisting->m_idPair.m_localId == pContent->m_idPair.m_localId) {
        if (pExisting->m_sFolderPath == sItemFolder) return pExisting;
        RW_LOG_ERROR("Content '", sItemFolder, "' has the local id of '", pExisting->m_sFolderPath,
                     "' and was skipped");
        return nullptr;
      }
    }
    m_vecContents.push_back(pContent);
    // Listeners hear of it at the next dispatchAddedContent, not here.
    m_vecAdded.push_back(pContent);
    m_mapNames[pContent->m_idPair.m_localId.toString()] = pContent->m_sName;
  }
  // The key must be registered before load, which builds and resolves its paths through it. Both
  // run after the lock is released, so they may call the manager's locking methods.
  pContent->registerDirectoryKey();
  pContent->load();
  return pContent;
}

// Only moves the content to the removal queue, whose pointer keeps the object alive for the
// listeners. The folder stays on disk until dispatchRemovedContent, and the name stays in
// m_mapNames. An unknown id does nothing.
void UgcManager::removeContent(const Uuid& localId) {
  std::unique_lock lock(m_mutex);
  auto it = std::find_if(m_vecContents.begin(), m_vecContents.end(),
                         [&](const auto& pContent) { return pContent->m_idPair.m_localId == localId; });
  if (it == m_vecContents.end()) return;
  m_vecRemoved.push_back(*it);
  m_vecContents.erase(it);
}

// The description on disk is written first, so a failed write leaves the id in memory matching the
// file. The lock is taken only for the change in memory.
bool UgcManager::setContentFileId(const std::shared_ptr<UgcBase>& pContent, uint64_t uFileId) {
  if (!pContent || !pContent->setDescriptionUInt64("fileId", uFileId)) return false;
  std::unique_lock lock(m_mutex);
  pContent->m_idPair.m_uFileId = uFileId;
  return true;
}

void UgcManager::addListener(UgcListener* pListener) {
  if (std::find(m_vecListeners.begin(), m_vecListeners.end(), pListener) == m_vecListeners.end())
    m_vecListeners.push_back(pListener);
}

void UgcManager::removeListener(UgcListener* pListener) {
  m_vecListeners.erase(std::remove(m_vecListeners.begin(), m_vecListeners.end(), pListener),
                       m_vecListeners.end());
}

// The queue is emptied by a swap under the lock and the listeners run without it, because a
// listener that called back into a locking method would otherwise block on its own thread. Content
// added during the calls waits for the next dispatch.
void UgcManager::dispatchAddedContent() {
  std::vector<std::shared_ptr<UgcBase>> vecAdded;
  {
    std::unique_lock lock(m_mutex);
    vecAdded.swap(m_vecAdded);
  }
  // A copy, so that a listener can add or remove listeners from its callback without breaking the
  // loop.
  const std::vector<UgcListener*> vecListeners = m_vecListeners;
  for (const auto& pContent : vecAdded)
    for (UgcListener* pListener : vecListeners)
      pListener->onContentAdded(pContent);
}

void UgcManager::dispatchRemovedContent() {
  std::vector<std::shared_ptr<UgcBase>> vecRemoved;
  {
    std::unique_lock lock(m_mutex);
    vecRemoved.swap(m_vecRemoved);
  }
  const std::vector<UgcListener*> vecListeners = m_vecListeners;
  for (const auto& pContent : vecRemoved)
    for (UgcListener* pListener : vecListeners)
      pListener->onContentRemoved(pContent);
  // Deletion waits until every listener has been told about every removed content, so their
  // callbacks still find the files in place.
  for (const auto& pContent : vecRemoved)
    deleteUserFolder(*pContent);
}

bool UgcManager::isInUserFolder(const UgcBase& content) const {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(content.m_sFolderPath).lexically_normal();
  // Only an item folder right below one of the player's own folders: never a parent folder, nor a
  // folder some other path merely begins with.
  return std::any_of(m_vecUserFolders.begin(), m_vecUserFolders.end(), [&](const std::string& sFolder) {
    if (sFolder.empty() || !folder.has_filename() || folder.filename() == "..") return false;
    fs::path parent = fs::path(sFolder).lexically_normal();
    // A trailing slash leaves an empty last component, which would spoil the comparison: "Mods/"
    // becomes "Mods". With that folder "Mods/a" passes, while "Mods" itself and "Mods/a/b" do not.
    if (!parent.has_filename()) parent = parent.parent_path();
    return folder.parent_path() == parent;
  });
}

void UgcManager::deleteUserFolder(const UgcBase& content) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(content.m_sFolderPath).lexically_normal();
  // Content outside the player's own folders, such as built-in content, is only unregistered; its
  // files are left alone.
  if (!isInUserFolder(content)) return;
  {
    // A folder registered again since (the same item read afresh) stays.
    std::shared_lock lock(m_mutex);
    for (const auto& pContent : m_vecContents)
      if (fs::path(pContent->m_sFolderPath).lexically_normal() == folder) return;
  }
  std::error_code error;
  fs::remove_all(folder, error);
  if (error) {
    RW_LOG_ERROR("Failed to delete the content folder '", folder.generic_string(), "': ", error.message());
    return;
  }
  RW_LOG(UTILS::LogFlag::UGC, "Deleted the content folder '", folder.generic_string(), "'");
}

// Returns 0 when all are installed, 2 for a content that cannot be found and 3 for one without a
// local id or whose install fails. It stops at the first failure, and those installed before it
// stay in m_vecInstalled until uninstallAll.
int UgcManager::installContents(const std::vector<UgcIdPair>& vecContents) {
  for (const UgcIdPair& idPair : vecContents) {
    std::shared_ptr<UgcBase> pContent = getContent(idPair);
    // A content that is not here but has a file id is fetched through the workshop manager, which
    // gets this registry to add it to; the lookup is then repeated.
    if (!pContent && idPair.m_uFileId != 0 && g_rigworkSteamWorkshopManager != nullptr &&
        g_rigworkSteamWorkshopManager->installItem(idPair.m_uFileId, *this))
      pContent = getContent(idPair);
    if (!pContent) {
      RW_LOG_ERROR("Content not found! {", idPair.m_localId.toString(), "}, ", idPair.m_uFileId);
      return 2;
    }
    // A content listed twice, or still installed from an earlier call, is not installed again.
    if (std::find(m_vecInstalled.begin(), m_vecInstalled.end(), pContent) != m_vecInstalled.end()) continue;
    if (pContent->getLocalId().isNil() || !pContent->install()) return 3;
    m_vecInstalled.push_back(pContent);
    RW_LOG_COLOUR(UTILS::LogColour::Progress, UTILS::LogFlag::UGC, "Installed ", pContent->m_sName,
                  ", type: ", pContent->m_uKind, ", file id: ", idPair.m_uFileId,
                  ", local id: ", idPair.m_localId.toString());
  }
  return 0;
}

bool UgcManager::uninstallAll() {
  for (const auto& pContent : m_vecInstalled)
    pContent->uninstall();
  m_vecInstalled.clear();
  return true;
}

std::shared_ptr<UgcBase> UgcManager::getContentByLocalId(const Uuid& localId) const {
  // A nil id means "none", so it must not match a content that has no local id itself.
  if (localId.isNil()) return nullptr;
  std::shared_lock lock(m_mutex);
  for (const auto& pContent : m_vecContents)
    if (pContent->m_idPair.m_localId == localId) return pContent;
  return nullptr;
}

std::vector<UgcIdPair> UgcManager::getDependenciesAt(const std::string& sPath) const {
  const std::shared_ptr<UgcBase> pContent = getContentByPath(sPath);
  return pContent ? pContent->getDependencies() : std::vector<UgcIdPair>();
}

// Pairs that name no registered content are not counted; a mod named by two pairs counts twice.
int32_t UgcManager::countBlocksAndPartsMods(const std::vector<UgcIdPair>& vecPairs) const {
  int32_t iCount = 0;
  for (const UgcIdPair& pair : vecPairs)
    if (const std::shared_ptr<UgcBase> pContent = getContent(pair))
      if (pContent->m_uKind == UgcContentType::BlocksAndPartsMod) ++iCount;
  return iCount;
}

// Finds the content whose folder holds the path, or is the path. Key paths are resolved to
// file-system paths first, as the contents' folders are kept in that form.
std::shared_ptr<UgcBase> UgcManager::getContentByPath(const std::string& sPath) const {
  if (sPath.empty()) return nullptr;
  const std::filesystem::path path =
      std::filesystem::path(DirectoryManager::resolvePath(sPath)).lexically_normal();
  std::shared_lock lock(m_mutex);
  for (const auto& pContent : m_vecContents) {
    if (pContent->m_sFolderPath.empty()) continue;
    const std::filesystem::path folder = std::filesystem::path(pContent->m_sFolderPath).lexically_normal();
    // The folder's own components must all start the path: "Worlds/A" does not hold "Worlds/AB".
    auto itFolder = folder.begin(), itPath = path.begin();
    for (; itFolder != folder.end() && itPath != path.end() && *itFolder == *itPath; ++itFolder, ++itPath) {
    }
    // Matches when all of the folder's components were used up, or when only the empty one left by
    // a trailing slash remains, as in "Worlds/A/".
    if (itFolder == folder.end() || (itFolder->empty() && std::next(itFolder) == folder.end()))
      return pContent;
  }
  return nullptr;
}

// Fills in the missing half of each pair from the registered contents, then drops repeats. If
// content A has file id 77, the pairs {0, A} and {77, nil} both become {77, A}, the second is
// dropped and the result is true. Pairs that name no registered content keep their missing half.
bool UgcManager::completeIdPairs(std::vector<UgcIdPair>& vecPairs) const {
  bool bChanged = false;
  for (UgcIdPair& pair : vecPairs) {
    if (pair.m_uFileId == 0 && !pair.m_localId.isNil()) {
      const std::shared_ptr<UgcBase> pContent = getContentByLocalId(pair.m_localId);
      if (pContent && pContent->m_idPair.m_uFileId != 0) {
        pair.m_uFileId = pContent->m_idPair.m_uFileId;
        bChanged = true;
      }
    } else if (pair.m_uFileId != 0 && pair.m_localId.isNil()) {
      const std::shared_ptr<UgcBase> pContent = getContent(UgcIdPair{pair.m_uFileId, Uuid()});
      if (pContent && !pContent->m_idPair.m_localId.isNil()) {
        pair.m_localId = pContent->m_idPair.m_localId;
        bChanged = true;
      }
    }
  }
  std::vector<UgcIdPair> vecKept;
  vecKept.reserve(vecPairs.size());
  for (const UgcIdPair& pair : vecPairs) {
    // Repeats are told by file id alone; pairs without one are all kept, since 0 only means that
    // the id is unknown.
    const bool bRepeat = pair.m_uFileId != 0 &&
                         std::any_of(vecKept.begin(), vecKept.end(),
                                     [&](const UgcIdPair& kept) { return kept.m_uFileId == pair.m_uFileId; });
    if (bRepeat)
      bChanged = true;
    else
      vecKept.push_back(pair);
  }
  vecPairs.swap(vecKept);
  return bChanged;
}

// Either half of the pair is enough, and the first match in registration order wins. Zero and nil
// halves never match, so an empty pair finds nothing.
std::shared_ptr<UgcBase> UgcManager::getContent(const UgcIdPair& idPair) const {
  std::shared_lock lock(m_mutex);
  for (const auto& pContent : m_vecContents) {
    const UgcIdPair& own = pContent->m_idPair;
    if (own.m_uFileId == 0 && own.m_localId.isNil()) continue;
    // A file id that names no content here (an item saved before it was published, or published
    // again) still finds it by its local id.
    if ((idPair.m_uFileId != 0 && own.m_uFileId == idPair.m_uFileId) ||
        (!idPair.m_localId.isNil() && own.m_localId == idPair.m_localId))
      return pContent;
  }
  return nullptr;
}

// Also answers for contents that are no longer registered, from the names read from the cache;
// empty for an id never seen.
std::string UgcManager::getCachedName(const Uuid& localId) const {
  std::shared_lock lock(m_mutex);
  auto itr = m_mapNames.find(localId.toString());
  return itr == m_mapNames.end() ? std::string() : itr->second;
}

std::vector<std::shared_ptr<UgcBase>> UgcManager::getContentsOfKind(uint32_t uKind) const {
  std::vector<std::shared_ptr<UgcBase>> vec;
  std::shared_lock lock(m_mutex);
  for (const auto& pContent : m_vecContents)
    if (pContent->m_uKind == uKind) vec.push_back(pContent);
  return vec;
}

std::shared_ptr<UgcBase> UgcManager::findBlueprintByName(const std::string& sName) const {
  const auto lower = [](std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold. Case is folded byte by byte, so "Big CAR" finds "big car", while
    // multi-byte letters are not reliably matched across case.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
  };
  const std::string sWanted = lower(sName);
  // With several blueprints of the same name, the one registered first is returned.
  for (const auto& pContent : getContentsOfKind(UgcContentType::Blueprint))
    if (lower(pContent->m_sName) == sWanted) return pContent;
  return nullptr;
}

namespace {

// The creators' common steps: a fresh local id names the new folder below sParent, and the kind's
// constructor for new content writes its files there.
template <typename Kind>
std::shared_ptr<Kind> createNewContent(const std::string& sParent, const char* szCreated) {
  // With an empty parent the path would begin with "/" and point at the root of the file system.
  if (sParent.empty()) {
    RW_LOG_ERROR("No parent folder was given for the new content; nothing was made");
    return nullptr;
  }
  const Uuid localId = Uuid::generateRandom();
  auto pContent = std::make_shared<Kind>(sParent + "/" + localId.toString(), localId);
  // The constructor cannot return a failure, so isCreated tells whether the files were written.
  // The new object is not in the registry yet; addContent does that.
  if (!pContent->isCreated()) return nullptr;
  RW_LOG(UTILS::LogFlag::UGC, szCreated);
  return pContent;
}

} // namespace

std::shared_ptr<UgcBase> UgcManager::createBlueprint(const std::string& sBlueprintsFolder,
                                                     const std::string& sName) {
  std::shared_ptr<UgcBlueprint> pContent =
      createNewContent<UgcBlueprint>(sBlueprintsFolder, "Created new blueprint");
  if (pContent == nullptr || !pContent->setDescriptionString("name", sName)) return nullptr;
  // Set by hand, because neither file exists yet and load would clear the paths of missing files.
  pContent->m_sBlueprintPath = pContent->m_sFolderPath + "/blueprint.json";
  pContent->m_sIconPath = pContent->m_sFolderPath + "/icon.png";
  return pContent;
}

std::shared_ptr<UgcTile> UgcManager::createTile(const std::string& sTilesFolder) {
  return createNewContent<UgcTile>(sTilesFolder, "Created new tile");
}

std::shared_ptr<UgcWorld> UgcManager::createWorld(const std::string& sWorldsFolder) {
  return createNewContent<UgcWorld>(sWorldsFolder, "Created new world");
}

std::shared_ptr<UgcChallengePack> UgcManager::createChallengePack(const std::string& sChallengesFolder) {
  return createNewContent<UgcChallengePack>(sChallengesFolder, "Created new challenge");
}

std::shared_ptr<UgcChallengeLevel> UgcManager::createChallengeLevel(const std::string& sChallengesFolder) {
  return createNewContent<UgcChallengeLevel>(sChallengesFolder, "Created new challenge level");
}

// Registers the folder, not the object passed in: the description is read again into a new object,
// and callers should go on with the returned pointer. File id 0 leaves the id to the description
// or the cache.
std::shared_ptr<UgcBase> UgcManager::addContent(const UgcBase& content) {
  return addContentItem(content.m_sFolderPath, 0);
}

// Returns a copy of the list, so callers can walk it without the lock; the shared pointers keep
// the contents alive even if they are removed meanwhile.
std::vector<std::shared_ptr<UgcBase>> UgcManager::getActiveContents() const {
  std::shared_lock lock(m_mutex);
  return m_vecContents;
}
