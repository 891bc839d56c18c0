#pragma once
// The user-content manager: the content items found in the registered folders, the listeners told
// of content added and removed, and the content cache file (the name of every content seen so far
// under its local id, and the workshop file ids and versions of the items' folders, kept across
// runs).
//
// Folders are registered and listeners dispatched on the main thread; lookups (getContent,
// getContentByLocalId, getActiveContents) may come from any thread and take the shared lock.
#include "network/GameInfo.h"

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

class UgcBase;
class UgcChallengeLevel;
class UgcChallengePack;
class UgcTile;
class UgcWorld;

class UgcListener {
public:
  virtual ~UgcListener() = default;
  virtual void onContentAdded(const std::shared_ptr<UgcBase>& pContent) = 0;
  virtual void onContentRemoved(const std::shared_ptr<UgcBase>& pContent) = 0;
};

class UgcManager {
public:
  // Sets the singleton and loads the cache file. A malformed cache is logged and refused, and is
  // then never overwritten by saveCache.
  UgcManager(std::string sCacheFile, std::string sBuiltInFolder);
  ~UgcManager();
  UgcManager(const UgcManager&) = delete;
  UgcManager& operator=(const UgcManager&) = delete;

  // The folder of the content that ships with the game; its items are flagged built-in.
  const std::string& getOwnFolder() const { return m_sBuiltInFolder; }

  // Adds every subfolder of sFolder that holds a content description as a local item (a missing
  // folder adds nothing).
  void registerContentFolder(const std::string& sFolder);
  // The folders whose items are the player's own (blueprints, mods, tiles, worlds, challenges): an
  // item below one of them that is removed has its folder deleted at the next removed dispatch, so
  // that the next scan does not find it again. Built-in and workshop items keep their folders.
  void setUserFolders(std::vector<std::string> vecFolders) { m_vecUserFolders = std::move(vecFolders); }
  // Whether the content's folder lies right below one of those folders: the player's own item,
  // whose removal deletes its folder.
  bool isInUserFolder(const UgcBase& content) const;
  // One item folder, as the workshop manager adds its downloaded items; null when refused.
  std::shared_ptr<UgcBase> addContentItem(const std::string& sItemFolder, uint64_t uFileId);
  void removeContent(const Uuid& localId);
  // A registered content's workshop file id changes: written into its description as "fileId" and
  // taken as its own (the cache keeps it at the next save); false (logged) when the description
  // cannot be written, the content then unchanged.
  bool setContentFileId(const std::shared_ptr<UgcBase>& pContent, uint64_t uFileId);

  void addListener(UgcListener* pListener);
  void removeListener(UgcListener* pListener);
  void dispatchAddedContent();
  // Tells the listeners of each content removed since the last dispatch, then deletes the folders
  // of the removed items that are the player's own (setUserFolders).
  void dispatchRemovedContent();

  // Installs each listed item in order (a workshop item missing locally is taken from the
  // workshop folder first): 0 when all are installed, 2 at the first one not found, 3 at the first
  // without a local id or whose install fails; items installed before stay installed, and an item
  // installed already is passed over. Main thread, between games.
  int installContents(const std::vector<UgcIdPair>& vecContents);
  // Uninstalls every installed item and empties the list.
  bool uninstallAll();
  const std::vector<std::shared_ptr<UgcBase>>& getInstalledContents() const { return m_vecInstalled; }

  std::shared_ptr<UgcBase> getContentByLocalId(const Uuid& localId) const;
  // The content whose folder is the path or holds it (a path under a directory key is resolved
  // first); null when no registered content's folder does.
  std::shared_ptr<UgcBase> getContentByPath(const std::string& sPath) const;
  // The dependencies of the content that holds the path (getContentByPath); empty when none does.
  std::vector<UgcIdPair> getDependenciesAt(const std::string& sPath) const;
  // How many of the pairs name a registered blocks-and-parts mod (a pair given twice counts twice).
  int32_t countBlocksAndPartsMods(const std::vector<UgcIdPair>& vecPairs) const;
  // The registered contents of a kind, in registry order.
  std::vector<std::shared_ptr<UgcBase>> getContentsOfKind(uint32_t uKind) const;
  // The first blueprint whose name equals sName, ignoring letter case; null when none.
  std::shared_ptr<UgcBase> findBlueprintByName(const std::string& sName) const;
  // New content in a new folder below the given parent folder, named by a fresh random version-4
  // uuid that is also its local id, with its directory key registered; the content is not
  // registered (addContent does that once its creator has written its files). Null (logged) when
  // the folder or its files cannot be written. A blueprint's description holds "type", "version",
  // "localId" and "name"; a challenge pack's and level's hold "type", "version", "localId" and
  // their default "description", beside the pack's empty level list or the level's default file.
  // Their parent folder is the player's challenge folder.
  std::shared_ptr<UgcBase> createBlueprint(const std::string& sBlueprintsFolder, const std::string& sName);
  // A tile's and a world's hold "type", "version" and "localId" only; their parent folders are the
  // player's "Tiles" and "Worlds".
  static std::shared_ptr<UgcTile> createTile(const std::string& sTilesFolder);
  static std::shared_ptr<UgcWorld> createWorld(const std::string& sWorldsFolder);
  static std::shared_ptr<UgcChallengePack> createChallengePack(const std::string& sChallengesFolder);
  static std::shared_ptr<UgcChallengeLevel> createChallengeLevel(const std::string& sChallengesFolder);
  // Registers a content made this run from its folder (listeners hear it at the next dispatch);
  // the registered content, null when its folder does not read.
  std::shared_ptr<UgcBase> addContent(const UgcBase& content);
  // The first content whose workshop file id is the pair's (when not 0) or whose local id is the
  // pair's (when not nil); items whose own id pair is nil are never returned.
  std::shared_ptr<UgcBase> getContent(const UgcIdPair& idPair) const;
  std::vector<std::shared_ptr<UgcBase>> getActiveContents() const;
  // The name of a content this run or an earlier one has known by that local id (it may have gone
  // since); empty for an unknown one.
  std::string getCachedName(const Uuid& localId) const;
  // Fills each pair's missing half from the known content (the file id of a local id, the local id
  // of a file id) and drops later pairs that repeat a file id; true when anything changed.
  bool completeIdPairs(std::vector<UgcIdPair>& vecPairs) const;

  // Writes the cache file; false (logged) when it could not be written or when the file found at
  // start-up was malformed and is kept as it is.
  bool saveCache();
  bool isCacheRefused() const { return m_bCacheRefused; }

private:
  struct CacheEntry {
    std::string sLocalId;
    uint64_t uFileId = 0;
    uint32_t uVersion = 0;
  };
  void loadCache();
  void deleteUserFolder(const UgcBase& content);

  std::string m_sCacheFile;
  std::string m_sBuiltInFolder;
  std::vector<std::string> m_vecUserFolders;
  bool m_bCacheRefused = false;
  mutable std::shared_mutex m_mutex;
  std::vector<std::shared_ptr<UgcBase>> m_vecContents;
  // Keyed by item folder; entries of items not seen this run are kept.
  std::unordered_map<std::string, CacheEntry> m_mapCache;
  // Names of every content registered this run, by local id text.
  std::unordered_map<std::string, std::string> m_mapNames;
  std::vector<std::shared_ptr<UgcBase>> m_vecAdded;
  std::vector<std::shared_ptr<UgcBase>> m_vecRemoved;
  std::vector<UgcListener*> m_vecListeners;
  std::vector<std::shared_ptr<UgcBase>> m_vecInstalled;
};

extern UgcManager* g_rigworkUgcManager;
