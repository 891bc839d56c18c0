/*
 * Keeps two maps in memory, friends by user id and the user's own presence keys, and mirrors them
 * in two JSON files. load() fills both maps; the getters then read memory alone and give an empty
 * string for what they don't find. addFriend() writes its file before touching the map, while the
 * presence setters change the map and then write all of it out. Web links take a separate path:
 * they are checked, then go to the installed opener or to an xdg-open child process. The opener
 * and the list of child processes are static, so all instances share them.
 */
#include "platform/steam/SteamFriends.h"

#include "core/Log.h"
#include "core/io/ReplaceFile.h"

#include <json/json.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. It is passed to the spawned browser so that it
// sees the same display variables and PATH as the game.
extern char** environ;

namespace {

// Both limits count bytes and are inclusive: a key of 64 bytes passes, one of 65 does not. They
// apply to this user's own keys, in load() and setRichPresence(), not to the presence stored for
// friends.
constexpr size_t kMaxKeySize = 64;
constexpr size_t kMaxValueSize = 256;

// False only for a file that exists but cannot be parsed; a missing file leaves out null.
bool readJson(const std::string& sPath, Json::Value& out) {
  // Null stands for "no file" together with a true result; addFriend() relies on that to start a
  // fresh document.
  out = Json::Value();
  std::ifstream file(sPath, std::ios::binary);
  if (!file) return true;
  Json::CharReaderBuilder builder;
  std::string sErrors;
  if (!Json::parseFromStream(builder, file, &out, &sErrors)) {
    RW_LOG_ERROR("Failed to parse '", sPath, "': ", sErrors);
    // A failed parse may leave part of the document behind, so it is dropped and callers see null
    // rather than half the data.
    out = Json::Value();
    return false;
  }
  return true;
}

// Takes an id as a decimal string or as a JSON number and refuses 0. addFriend() writes the string
// form, because many JSON readers hold numbers as doubles and would round large 64-bit ids.
bool parseUserId(const Json::Value& value, uint64_t& uOut) {
  if (value.isString()) {
    const std::string& s = value.asString();
    // The largest 64-bit value, 18446744073709551615, has 20 digits. The digit check also keeps
    // out signs and spaces, which stoull would accept: "-1" would otherwise turn into a huge id.
    if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    try {
      uOut = std::stoull(s);
    } catch (...) {
      // Twenty digits can still overflow: 99999999999999999999 makes stoull throw out_of_range,
      // and the id is refused.
      return false;
    }
    return uOut != 0;
  }
  if (value.isUInt64()) {
    uOut = value.asUInt64();
    return uOut != 0;
  }
  return false;
}

// A function-local static exists from its first use, so setting an opener during static
// initialisation of another source file works too.
SteamFriends::WebPageOpener& webPageOpener() {
  static SteamFriends::WebPageOpener s_fnOpener;
  return s_fnOpener;
}

// The openers started and not yet reaped.
std::vector<pid_t>& runningOpeners() {
  static std::vector<pid_t> s_vecRunning;
  return s_vecRunning;
}

// Only s is lowered, so szPrefix must be given in lower case. The lowering covers ASCII letters
// alone and does not depend on the locale.
bool startsWithNoCase(const std::string& s, const char* szPrefix) {
  const size_t uSize = std::strlen(szPrefix);
  if (s.size() < uSize) return false;
  for (size_t i = 0; i < uSize; ++i) {
    const char c = s[i];
    if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != szPrefix[i]) return false;
  }
  return true;
}

// A variable that is set but empty counts as no display.
bool hasDisplay() {
  for (const char* szName : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* szValue = std::getenv(szName);
    if (szValue != nullptr && szValue[0] != '\0') return true;
  }
  return false;
}

} // namespace

SteamFriends::SteamFriends(std::string sDirectory) : m_sDirectory(std::move(sDirectory)) {}

bool SteamFriends::isWebPageLink(const std::string& sUrl) {
  if (sUrl.empty() || sUrl.size() > kMaxWebLinkSize) return false;
  size_t uHost = 0;
  if (startsWithNoCase(sUrl, "http://"))
    uHost = 7;
  else if (startsWithNoCase(sUrl, "https://"))
    uHost = 8;
  else
    return false;
  if (uHost >= sUrl.size() || sUrl[uHost] == '/' || sUrl[uHost] == '?' || sUrl[uHost] == '#') return false;
  for (const char c : sUrl) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
  }
  return true;
}

void SteamFriends::setWebPageOpener(WebPageOpener fnOpener) { webPageOpener() = std::move(fnOpener); }

bool SteamFriends::activateGameOverlayToWebPage(const std::string& sUrl) const {
  if (!isWebPageLink(sUrl)) {
    // The link is not echoed whole: it may hold anything.
    RW_LOG_ERROR(
        "A web page link is refused (only http:// and https:// links of printable characters open): ",
        std::to_string(sUrl.size()), " bytes");
    return false;
  }
  // The reference is read at each call, so a newly set opener takes effect with the next link.
  const WebPageOpener& fnOpener = webPageOpener();
  return fnOpener ? fnOpener(sUrl) : openInBrowser(sUrl);
}

bool SteamFriends::openInBrowser(const std::string& sUrl) {
  // Reaping comes before the checks, so even a refused link clears finished children from the
  // list.
  reapWebPageOpeners();
  // Checked again because this method is public and can be called without going through
  // activateGameOverlayToWebPage().
  if (!isWebPageLink(sUrl)) return false;
  if (!hasDisplay()) {
    RW_LOG_ERROR("No display to open a web page on; the link stays closed");
    return false;
  }
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The browser gets no input and none of the game's sockets or files.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Closing starts at descriptor 3, so the child keeps the game's standard output and error.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  std::string sProgram = "xdg-open";
  // The argument array needs writable char pointers, which the const sUrl cannot give, hence the
  // local copies. They need to live only until posix_spawnp returns.
  std::string sLink = sUrl;
  char* arrArgs[] = {sProgram.data(), sLink.data(), nullptr};
  pid_t pid = 0;
  const int iResult = posix_spawnp(&pid, "xdg-open", &actions, nullptr, arrArgs, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (iResult != 0) {
    // posix_spawnp returns the error number itself rather than setting errno, so iResult is what
    // strerror gets.
    RW_LOG_ERROR("Failed to start xdg-open for a web page: ", std::strerror(iResult));
    return false;
  }
  // The pid must be kept: until waitpid collects it, an ended child stays a zombie.
  runningOpeners().push_back(pid);
  return true;
}

size_t SteamFriends::reapWebPageOpeners() {
  std::vector<pid_t>& vecRunning = runningOpeners();
  for (size_t i = 0; i < vecRunning.size();) {
    int iStatus = 0;
    // WNOHANG makes waitpid return 0 at once for a child that is still running, which leaves it on
    // the list.
    const pid_t result = waitpid(vecRunning[i], &iStatus, WNOHANG);
    // Ended (or no longer ours to wait for): off the list.
    if (result == vecRunning[i] || (result < 0 && errno != EINTR)) {
      // The last pid moves into the freed slot and i stays put, so the moved pid is examined next.
      // With pids 10, 20, 30 and 10 ended, the list becomes 30, 20 and index 0 is looked at again.
      vecRunning[i] = vecRunning.back();
      vecRunning.pop_back();
      continue;
    }
    ++i;
  }
  return vecRunning.size();
}

// Clears both maps first, so a second call replaces the state instead of adding to it. Parts of
// the wrong JSON type are passed over without changing the result; false comes only from a file
// that does not parse.
bool SteamFriends::load() {
  m_mapFriends.clear();
  m_mapPresence.clear();
  Json::Value root;
  bool bIntact = readJson(getFriendsFile(), root);
  if (root.isObject()) {
    const Json::Value& list = root["friends"];
    if (list.isArray()) {
      for (const Json::Value& entry : list) {
        uint64_t uId = 0;
        if (!entry.isObject() || !parseUserId(entry["id"], uId)) {
          RW_LOG_WARNING("Skipped a friend entry without a valid id in ", getFriendsFile());
          continue;
        }
        // A repeated id lands on the same Friend: name and address come from the later entry, and
        // presence keys of both are merged.
        Friend& fr = m_mapFriends[uId];
        fr.sName = entry["name"].isString() ? entry["name"].asString() : std::string();
        fr.sAddress = entry["address"].isString() ? entry["address"].asString() : std::string();
        const Json::Value& presence = entry["presence"];
        if (presence.isObject()) {
          for (const std::string& sKey : presence.getMemberNames()) {
            if (presence[sKey].isString()) fr.mapPresence[sKey] = presence[sKey].asString();
          }
        }
      }
    }
  }
  Json::Value own;
  // readJson() stands left of && so that the presence file is read even when the friends file was
  // damaged.
  bIntact = readJson(getPresenceFile(), own) && bIntact;
  if (own.isObject()) {
    for (const std::string& sKey : own.getMemberNames()) {
      // An oversized or non-string entry is dropped from memory alone; it leaves the file at the
      // next presence write.
      if (own[sKey].isString() && sKey.size() <= kMaxKeySize && own[sKey].asString().size() <= kMaxValueSize)
        m_mapPresence[sKey] = own[sKey].asString();
    }
  }
  return bIntact;
}

int32_t SteamFriends::getFriendRelationship(uint64_t uUserId) const {
  return m_mapFriends.count(uUserId) != 0 ? k_EFriendRelationshipFriend : k_EFriendRelationshipNone;
}

std::string SteamFriends::getFriendPersonaName(uint64_t uUserId) const {
  auto itr = m_mapFriends.find(uUserId);
  return itr == m_mapFriends.end() ? std::string() : itr->second.sName;
}

std::string SteamFriends::getFriendRichPresence(uint64_t uUserId, const std::string& sKey) const {
  auto itr = m_mapFriends.find(uUserId);
  if (itr == m_mapFriends.end()) return {};
  auto itrKey = itr->second.mapPresence.find(sKey);
  return itrKey == itr->second.mapPresence.end() ? std::string() : itrKey->second;
}

std::string SteamFriends::getFriendAddress(uint64_t uUserId) const {
  auto itr = m_mapFriends.find(uUserId);
  return itr == m_mapFriends.end() ? std::string() : itr->second.sAddress;
}

bool SteamFriends::setRichPresence(const std::string& sKey, const std::string& sValue) {
  if (sKey.empty() || sKey.size() > kMaxKeySize || sValue.size() > kMaxValueSize) {
    RW_LOG_ERROR("Rich presence key \"", sKey.substr(0, kMaxKeySize), "\" or its value is too long");
    return false;
  }
  auto itr = m_mapPresence.find(sKey);
  if (sValue.empty()) {
    // Removing an absent key, like setting an equal value below, succeeds without touching the
    // disk.
    if (itr == m_mapPresence.end()) return true;
    m_mapPresence.erase(itr);
  } else {
    if (itr != m_mapPresence.end() && itr->second == sValue) return true;
    m_mapPresence[sKey] = sValue;
  }
  return writePresence();
}

std::string SteamFriends::getRichPresence(const std::string& sKey) const {
  auto itr = m_mapPresence.find(sKey);
  return itr == m_mapPresence.end() ? std::string() : itr->second;
}

void SteamFriends::clearRichPresence() {
  if (m_mapPresence.empty()) return;
  m_mapPresence.clear();
  writePresence();
}

// Works on the file's own document rather than on m_mapFriends, so fields and entries that load()
// passes over survive the rewrite.
bool SteamFriends::addFriend(uint64_t uUserId, const std::string& sName, const std::string& sAddress,
                             const std::map<std::string, std::string>& mapPresence) {
  if (uUserId == 0) return false;
  Json::Value root;
  // A missing file gives null and an object without "friends" is accepted as well; any other shape
  // is refused, since rewriting it would destroy what it holds.
  if (!readJson(getFriendsFile(), root) || (!root.isNull() && !root.isObject()) ||
      (root.isObject() && root.isMember("friends") && !root["friends"].isArray())) {
    RW_LOG_ERROR("The friend is not recorded: ", getFriendsFile(), " is damaged and stays as it is");
    return false;
  }
  if (root.isNull()) root = Json::Value(Json::objectValue);
  Json::Value entry(Json::objectValue);
  entry["id"] = std::to_string(uUserId);
  entry["name"] = sName;
  entry["address"] = sAddress;
  entry["presence"] = Json::Value(Json::objectValue);
  for (const auto& [sKey, sValue] : mapPresence)
    entry["presence"][sKey] = sValue;
  Json::Value list(Json::arrayValue);
  // Copies all entries except those with this id, so duplicates collapse into the one appended
  // below. Entries with unreadable ids are kept. A missing list is null here and the loop runs
  // zero times.
  for (const Json::Value& other : root["friends"]) {
    uint64_t uOther = 0;
    if (!other.isObject() || !parseUserId(other["id"], uOther) || uOther != uUserId) list.append(other);
  }
  list.append(entry);
  root["friends"] = list;
  Json::StreamWriterBuilder builder;
  if (!writePrivateFile(getFriendsFile(), Json::writeString(builder, root) + "\n")) {
    RW_LOG_ERROR("Failed to write the friends to ", getFriendsFile());
    return false;
  }
  // Memory changes only after the file was written, so a failed write leaves the friend as it was
  // known before.
  Friend& fr = m_mapFriends[uUserId];
  fr.sName = sName;
  fr.sAddress = sAddress;
  fr.mapPresence = mapPresence;
  return true;
}

// Writes the entire map each time; an empty map becomes an empty JSON object, which load() reads
// back as no keys.
bool SteamFriends::writePresence() const {
  Json::Value root(Json::objectValue);
  for (const auto& [sKey, sValue] : m_mapPresence)
    root[sKey] = sValue;
  Json::StreamWriterBuilder builder;
  if (writePrivateFile(getPresenceFile(), Json::writeString(builder, root))) return true;
  RW_LOG_ERROR("Failed to write rich presence to ", getPresenceFile());
  return false;
}

bool SteamFriends::writePrivateFile(const std::string& sPath, const std::string& sText) const {
  std::error_code error;
  // This overload reports through error instead of throwing. The result is not examined, because
  // the file replacement below decides success.
  std::filesystem::create_directories(m_sDirectory, error);
  // Written whole or not at all, so a crash never leaves half a file; readable by the owner only.
  return bool(FileUtil::replaceFile(sPath, sText, FileUtil::ReplaceAccess::OwnerOnly));
}
