/*
 * Reads, writes and assembles challenge packs on disk. A pack is a folder whose pack file holds a
 * "levelList" array, next to a folder for each level, named by its uuid, with the files copied
 * from that level. Paths in an entry begin with "$CONTENT_DATA", and a level that joins a pack
 * gets its uuid inserted after that prefix. appendLevelToPack and replaceLevelInPack both demand a
 * beaten level and build its entry with makePackLevelEntry, which also copies the files.
 * makePlayData and makeBuildData turn entries into a line of JSON.
 */
#include "Boltvale/menus/ChallengePack.h"

#include "Boltvale/game/FrontEndContent.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "core/io/ReplaceFile.h"
#include "ugc/JsonFile.h"
#include "ugc/ProgressionManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ChallengePack {
namespace {
constexpr const char* kContentData = "$CONTENT_DATA";

// A nil id finds nothing, so callers may pass an id that was never set. Only active contents are
// searched, and the kind has to match as well as the id.
std::shared_ptr<UgcBase> findOfKind(const Uuid& id, uint32_t uKind) {
  if (g_rigworkUgcManager == nullptr || id.isNil()) return nullptr;
  for (const auto& pContent : g_rigworkUgcManager->getActiveContents())
    if (pContent != nullptr && pContent->m_uKind == uKind && pContent->getLocalId() == id) return pContent;
  return nullptr;
}

bool startsWith(const std::string& s, const char* szPrefix) { return s.rfind(szPrefix, 0) == 0; }

// The path must begin with "$CONTENT_DATA", which is cut off by length without a test.
// "$CONTENT_DATA/a.png" in the folder "/p" becomes "/p/a.png".
std::string replaceContentData(const std::string& sPath, const std::string& sFolder) {
  return sFolder + sPath.substr(std::char_traits<char>::length(kContentData));
}

// The empty indentation makes the writer put everything on one line.
std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value) + "\n";
}

} // namespace

std::shared_ptr<UgcBase> findChallengePack(const Uuid& id) {
  return findOfKind(id, UgcContentType::ChallengePack);
}
std::shared_ptr<UgcBase> findChallengeLevel(const Uuid& id) {
  return findOfKind(id, UgcContentType::ChallengeLevel);
}

bool isBuiltIn(const UgcBase& pack) {
  // The slash is added so that a sibling such as "/x/Challenges2" does not pass for
  // "/x/Challenges". An empty folder is skipped, since "/" alone would match each absolute path.
  for (const std::string* pFolder : {&g_sChallengesPath, &g_sSecretChallengesPath})
    if (!pFolder->empty() && startsWith(pack.m_sFolderPath, (*pFolder + "/").c_str())) return true;
  return pack.m_bBuiltIn;
}

// The list is an array on every way out, and empty on failure, so callers that ignore the result
// can still count and loop. A pack file without "levelList" is a pack with no levels yet and
// counts as success.
bool readLevelList(const UgcBase& pack, Json::Value& list) {
  list = Json::Value(Json::arrayValue);
  const std::string sPath = pack.m_sFolderPath + "/" + kPackFile;
  Json::Value root;
  std::string sError;
  if (ugc::readJsonFile(sPath, root, sError) != ugc::JsonReadResult::Ok || !root.isObject()) {
    RW_LOG_ERROR("Failed to read the challenge pack '", sPath, "'", sError.empty() ? "" : ": ", sError);
    return false;
  }
  if (!root.isMember("levelList")) return true;
  if (!root["levelList"].isArray()) {
    RW_LOG_ERROR("The challenge pack '", sPath, "' has no level list");
    return false;
  }
  list = root["levelList"];
  return true;
}

bool writeLevelList(const UgcBase& pack, const Json::Value& list) {
  const std::string sPath = pack.m_sFolderPath + "/" + kPackFile;
  Json::Value root;
  std::string sError;
  // The file is read again so that its other members survive the write; one that cannot be read is
  // replaced by an object holding just the list.
  if (ugc::readJsonFile(sPath, root, sError) != ugc::JsonReadResult::Ok || !root.isObject())
    root = Json::Value(Json::objectValue);
  root["levelList"] = list;
  if (!ugc::writeJsonFile(sPath, root)) {
    RW_LOG_ERROR("Failed to write the challenge pack '", sPath, "'");
    return false;
  }
  return true;
}

// The root is an object after failure too, so makePackLevelEntry and makeSingleLevelEntry can use
// it without testing the result.
bool readLevelFile(const UgcBase& level, Json::Value& root) {
  const std::string sPath = level.m_sFolderPath + "/" + kLevelFile;
  std::string sError;
  if (ugc::readJsonFile(sPath, root, sError) != ugc::JsonReadResult::Ok || !root.isObject()) {
    RW_LOG_ERROR("Failed to read the challenge level '", sPath, "'", sError.empty() ? "" : ": ", sError);
    root = Json::Value(Json::objectValue);
    return false;
  }
  return true;
}

// A malformed uuid text throws BadUuidException, which a caller looping over entries has to catch.
// removeLevelFromPack uses tryParse instead and goes on past such an entry.
Uuid entryUuid(const Json::Value& entry) {
  const Json::Value& uuid = entry.isObject() ? entry["uuid"] : Json::Value::nullSingleton();
  return Uuid::parse(uuid.isString() ? uuid.asString() : std::string());
}

namespace {
// The part after "$CONTENT_DATA" names a file inside the level's folder only as "/" and a path of
// plain names: no "..", "." or empty step (which would climb out of it, or out of the level's
// folder in the pack) and no backslash.
bool staysInContentFolder(const std::string& sPath) {
  const std::string sRest = sPath.substr(std::char_traits<char>::length(kContentData));
  if (sRest.size() < 2 || sRest[0] != '/' || sRest.find('\\') != std::string::npos) return false;
  size_t uStart = 1;
  // The <= matters for a trailing slash: "/a/" has size 3, and the round that starts at 3 sees an
  // empty last step and refuses the path.
  while (uStart <= sRest.size()) {
    const size_t uEnd = std::min(sRest.find('/', uStart), sRest.size());
    const std::string_view step(sRest.data() + uStart, uEnd - uStart);
    if (step.empty() || step == "." || step == "..") return false;
    uStart = uEnd + 1;
  }
  return true;
}

// Missing and Link are kept apart from Failed because rebaseLevelPath treats them differently: a
// missing file is accepted silently, a link makes it drop the path.
enum class LevelFileCopy { Copied, Missing, Link, Failed };

// Closes the descriptor it holds when it goes.
struct OwnedFile {
  int iFile = -1;
  explicit OwnedFile(int i) : iFile(i) {}
  // A copy would close the same descriptor a second time, by which point the number may belong to
  // another file.
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  ~OwnedFile() {
    if (iFile >= 0) ::close(iFile);
  }
};

// Opens the file the plain names name below the folder, one step at a time, never through a link:
// a level's folder is the player's (or a download's) and a link in it could name any file of the
// machine, whose bytes would then be copied into a pack that is shared. -1 with errno set (ELOOP
// for a link) on failure.
int openBelowWithoutLinks(const std::string& sFolder, const std::vector<std::string_view>& vecSteps) {
  int iAt = ::open(sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; iAt >= 0 && i < vecSteps.size(); ++i) {
    const bool bLast = i + 1 == vecSteps.size();
    const std::string sStep(vecSteps[i]);
    // Each step is opened relative to the folder already held, so renaming or swapping a folder
    // above it cannot redirect the walk. O_NONBLOCK on the last step keeps the open of a named
    // pipe from waiting for a writer; copyLevelFile then refuses it as not a regular file.
    const int iNext =
        ::openat(iAt, sStep.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (bLast ? O_NONBLOCK : O_DIRECTORY));
    // Kept aside because fstatat and close below may overwrite errno, which the caller reads to
    // tell a link from a missing file.
    int iError = errno;
    // A link where a folder must be is refused as "not a folder": it is a link all the same.
    struct stat status {};
    if (iNext < 0 && iError == ENOTDIR && ::fstatat(iAt, sStep.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode))
      iError = ELOOP;
    ::close(iAt);
    errno = iError;
    iAt = iNext;
  }
  return iAt;
}

// Splits "/a/b.png" into "a" and "b.png", starting at 1 to pass the leading slash. The views point
// into the caller's text, which must outlive them.
std::vector<std::string_view> stepsOf(std::string_view sRest) {
  std::vector<std::string_view> vecSteps;
  size_t uStart = 1;
  while (uStart <= sRest.size()) {
    const size_t uEnd = std::min(sRest.find('/', uStart), sRest.size());
    vecSteps.push_back(sRest.substr(uStart, uEnd - uStart));
    uStart = uEnd + 1;
  }
  return vecSteps;
}

// Copies the level's file at sRest ("/" and plain names, checked already) to sTarget, whole or not
// at all; a link anywhere on the way is not followed.
LevelFileCopy copyLevelFile(const std::string& sFolder, std::string_view sRest, const std::string& sTarget) {
  OwnedFile source(openBelowWithoutLinks(sFolder, stepsOf(sRest)));
  if (source.iFile < 0)
    return errno == ELOOP    ? LevelFileCopy::Link
           : errno == ENOENT ? LevelFileCopy::Missing
                             : LevelFileCopy::Failed;
  struct stat status {};
  // Folders, pipes and devices are refused here; the open alone lets them through.
  if (::fstat(source.iFile, &status) != 0 || !S_ISREG(status.st_mode)) return LevelFileCopy::Failed;
  std::error_code error;
  fs::create_directories(fs::path(sTarget).parent_path(), error);
  const FileUtil::ReplaceResult result = FileUtil::replaceFileFrom(sTarget, [&](const std::string& sPath) {
    // There is no O_CREAT, so the file at sPath must exist by the time this callback runs.
    // Returning false on any error reports the copy as failed.
    OwnedFile target(::open(sPath.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (target.iFile < 0) return false;
    char buffer[1 << 16];
    for (;;) {
      const ssize_t iRead = ::read(source.iFile, buffer, sizeof(buffer));
      if (iRead < 0 && errno == EINTR) continue;
      if (iRead < 0) return false;
      if (iRead == 0) return true;
      // A write may take fewer bytes than asked: of 65536 read it may take 40000, and the next
      // round writes the remaining 25536.
      for (ssize_t iDone = 0; iDone < iRead;) {
        const ssize_t iWritten = ::write(target.iFile, buffer + iDone, size_t(iRead - iDone));
        if (iWritten < 0 && errno == EINTR) continue;
        if (iWritten < 0) return false;
        iDone += iWritten;
      }
    }
  });
  return result ? LevelFileCopy::Copied : LevelFileCopy::Failed;
}
} // namespace

// Copies the named file into the pack and returns the path it has there: for a level with uuid U,
// "$CONTENT_DATA/tiles/a.tile" becomes "$CONTENT_DATA/U/tiles/a.tile". A path without the prefix
// comes back unchanged and nothing is copied. For a path with the prefix, an empty result means it
// was refused; a missing file or a failed copy still gives the new path.
std::string rebaseLevelPath(const std::string& sPath, const UgcBase& pack, const UgcBase& level) {
  if (!startsWith(sPath, kContentData)) return sPath;
  if (!staysInContentFolder(sPath)) {
    RW_LOG_ERROR("The challenge level '", level.m_sFolderPath, "' names the file '", sPath,
                 "', which lies outside its folder; it is left out of the pack");
    return {};
  }
  const std::string sNew = std::string(kContentData) + "/" + level.getLocalId().toString() +
                           sPath.substr(std::char_traits<char>::length(kContentData));
  const std::string sTarget = replaceContentData(sNew, pack.m_sFolderPath);
  const std::string_view sRest = std::string_view(sPath).substr(std::char_traits<char>::length(kContentData));
  switch (copyLevelFile(level.m_sFolderPath, sRest, sTarget)) {
  case LevelFileCopy::Link:
    RW_LOG_ERROR("The challenge level '", level.m_sFolderPath, "' reaches the file '", sPath,
                 "' through a link, which is not followed; it is left out of the pack");
    return {};
  case LevelFileCopy::Failed:
    RW_LOG_ERROR("Failed to copy the file '", sPath, "' of the challenge level '", level.m_sFolderPath,
                 "' into the pack '", pack.m_sFolderPath, "'");
    break;
  case LevelFileCopy::Missing: // an icon the level never had: the pack shows the missing icon
  case LevelFileCopy::Copied:
    break;
  }
  return sNew;
}

// Building the entry has an effect on disk: both icons and each file in the three lists are copied
// into the pack's folder on the way.
Json::Value makePackLevelEntry(const UgcBase& pack, const UgcBase& level) {
  Json::Value levelFile;
  readLevelFile(level, levelFile);
  Json::Value entry;
  entry["uuid"] = level.getLocalId().toString();
  entry["name"] = getDescriptionString(level, "name");
  entry["description"] = getDescriptionString(level, "description");
  entry["smallIcon"] = rebaseLevelPath("$CONTENT_DATA/icon_small.png", pack, level);
  entry["largeIcon"] = rebaseLevelPath("$CONTENT_DATA/icon_large.png", pack, level);
  const Json::Value& data = levelFile["data"];
  for (const char* szName : {"levelCreations", "startCreations", "tiles"}) {
    const Json::Value& from = data.isObject() ? data[szName] : Json::Value::nullSingleton();
    Json::Value& to = entry["data"][szName];
    if (!from.isArray() || from.empty()) {
      // A list that is absent, empty or not an array is stored as null.
      to = Json::Value::nullSingleton();
      continue;
    }
    for (const Json::Value& path : from) {
      const std::string sPath = path.isString() ? path.asString() : std::string();
      const std::string sRebased = rebaseLevelPath(sPath, pack, level);
      if (sRebased.empty() && !sPath.empty()) continue; // refused
      to.append(sRebased);
    }
  }
  entry["data"]["settings"] = data.isObject() ? data["settings"] : Json::Value(Json::objectValue);
  return entry;
}

// A level played on its own is recorded with its own id as both pack and level. The stored
// checksum must equal that of the level file as it is now, so editing a level after beating it
// means beating it again.
bool isLevelBeaten(const UgcBase& level) {
  if (g_rigworkProgressionManager == nullptr ||
      !g_rigworkProgressionManager->isLevelCompleted(level.getLocalId(), level.getLocalId()))
    return false;
  Json::Value levelFile;
  if (!readLevelFile(level, levelFile)) return false;
  return ProgressionManager::computeLevelChecksum(level, levelFile) ==
         g_rigworkProgressionManager->getChecksum(level.getLocalId(), level.getLocalId());
}

// The callback, when given, runs on each way out, so the pop-ups close whether or not the level
// was added.
bool appendLevelToPack(const UgcBase& pack, const UgcBase& level, const std::function<void()>& closePopups) {
  if (!isLevelBeaten(level)) {
    if (closePopups) closePopups();
    return false;
  }
  std::error_code error;
  fs::create_directories(pack.m_sFolderPath + "/" + level.getLocalId().toString(), error);
  Json::Value list;
  readLevelList(pack, list);
  list.append(makePackLevelEntry(pack, level));
  writeLevelList(pack, list);
  // A pack without a preview takes over the level's. Of the failures only a link is logged, as the
  // level may simply have no preview.
  if (previewOf(pack) == kMissingIcon &&
      copyLevelFile(level.m_sFolderPath, "/preview.jpg", pack.m_sFolderPath + "/preview.jpg") ==
          LevelFileCopy::Link)
    RW_LOG_ERROR("The challenge level '", level.m_sFolderPath,
                 "' has a link for its preview, which is not followed; the pack keeps no preview");
  if (closePopups) closePopups();
  return true;
}

bool replaceLevelInPack(const UgcBase& pack, const UgcBase& level, uint32_t uIndex,
                        const std::function<void()>& closePopups) {
  if (!isLevelBeaten(level)) {
    if (closePopups) closePopups();
    return false;
  }
  Json::Value list;
  readLevelList(pack, list);
  if (uIndex >= list.size()) {
    if (closePopups) closePopups();
    return false;
  }
  // Taken before makePackLevelEntry, which overwrites the entry and copies files over those in the
  // pack.
  const uint32_t uBefore = ProgressionManager::computeLevelChecksum(pack, list[uIndex]);
  list[uIndex] = makePackLevelEntry(pack, level);
  writeLevelList(pack, list);
  // Progress is reset only when the checksum differs, so putting an unchanged level in again keeps
  // its completion and time.
  if (ProgressionManager::computeLevelChecksum(pack, list[uIndex]) != uBefore &&
      g_rigworkProgressionManager != nullptr)
    g_rigworkProgressionManager->resetLevel(pack.getLocalId(), level.getLocalId());
  if (closePopups) closePopups();
  return true;
}

// Besides the level asked for, entries whose uuid is absent, malformed or nil are dropped as well,
// so the list written back holds only entries that can be identified.
bool removeLevelFromPack(const UgcBase& pack, const Uuid& level) {
  if (g_rigworkProgressionManager != nullptr)
    g_rigworkProgressionManager->resetLevel(pack.getLocalId(), level);
  Json::Value list;
  // Stops before writing: after a failed read the list is empty, and saving it would wipe the
  // pack's levels.
  if (!readLevelList(pack, list)) return false;
  Json::Value kept(Json::arrayValue);
  for (const Json::Value& entry : list) {
    Uuid id;
    const Json::Value& uuid = entry.isObject() ? entry["uuid"] : Json::Value::nullSingleton();
    if (!uuid.isString() || !Uuid::tryParse(uuid.asString(), id) || id.isNil() || id == level) continue;
    kept.append(entry);
  }
  removePathRecursive(pack.m_sFolderPath + "/" + level.toString());
  return writeLevelList(pack, kept);
}

// "$CONTENT_DATA" stands for the pack's folder here, and other paths go through the directory
// manager. The result names a regular file or is the missing icon, so callers need no test of
// their own.
std::string largeIconOf(const UgcBase& pack, const Json::Value& entry) {
  const Json::Value& icon = entry.isObject() ? entry["largeIcon"] : Json::Value::nullSingleton();
  if (!icon.isString()) return kMissingIcon;
  const std::string sPath = startsWith(icon.asString(), kContentData)
                                ? replaceContentData(icon.asString(), pack.m_sFolderPath)
                                : DirectoryManager::resolvePath(icon.asString());
  std::error_code error;
  return fs::is_regular_file(sPath, error) ? sPath : std::string(kMissingIcon);
}

// Any extension will do, as only the stem has to be "preview". If several files match, the
// folder's own order decides. A folder that cannot be read gives the missing icon instead of an
// exception.
std::string previewOf(const UgcBase& pack) {
  std::error_code error;
  for (const fs::directory_entry& file : fs::directory_iterator(pack.m_sFolderPath, error))
    if (file.is_regular_file(error) && file.path().stem() == "preview") return file.path().string();
  return kMissingIcon;
}

std::string makePlayData(const Json::Value& levelList, int32_t iStartLevelIndex) {
  Json::Value root(Json::objectValue);
  root["levelList"] = levelList;
  root["startLevelIndex"] = iStartLevelIndex;
  return compact(root);
}

// Keeps the whole level file and its paths as they are, unlike makePackLevelEntry, which picks
// members and copies files. The uuid, name and description are laid over what the file says.
Json::Value makeSingleLevelEntry(const UgcBase& level) {
  Json::Value root;
  readLevelFile(level, root);
  root["uuid"] = level.getLocalId().toString();
  // The challenge HUD names the level in play by its entry's name.
  root["name"] = getDescriptionString(level, "name");
  root["description"] = getDescriptionString(level, "description");
  return root;
}

std::string makeBuildData(const UgcBase& level) { return compact(makeSingleLevelEntry(level)); }

namespace {
// A new content made by the registry's creator, named and registered; null when it could not be
// made or named.
std::shared_ptr<UgcBase> registerNew(const std::shared_ptr<UgcBase>& pNew, const std::string& sName) {
  if (pNew == nullptr || g_rigworkUgcManager == nullptr) return nullptr;
  // Named before it is registered, so listeners told of the new content can find its name. An
  // empty name skips the step, which is how createLevel makes a level without choosing one.
  if (!sName.empty() && !pNew->setDescriptionString("name", sName)) return nullptr;
  return g_rigworkUgcManager->addContent(*pNew);
}
} // namespace

std::shared_ptr<UgcBase> createPack(const std::string& sName) {
  // Tested before the creator runs, so that nothing is made that could not be registered
  // afterwards.
  if (g_rigworkUgcManager == nullptr) return nullptr;
  return registerNew(UgcManager::createChallengePack(g_sUserChallengesPath), sName);
}

std::shared_ptr<UgcBase> createLevel() {
  if (g_rigworkUgcManager == nullptr) return nullptr;
  return registerNew(UgcManager::createChallengeLevel(g_sUserChallengesPath), "");
}

bool setDescriptionValue(UgcBase& content, const std::string& sKey, const Json::Value& value) {
  return content.setDescriptionValue(sKey, value);
}

} // namespace ChallengePack
