#include "platform/steam/SteamFriends.h"

#include "core/Log.h"

#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

constexpr size_t kMaxKeySize = 64;
constexpr size_t kMaxValueSize = 256;

// False only for a file that exists but cannot be parsed; a missing file leaves out null.
bool readJson(const std::string& sPath, Json::Value& out) {
  out = Json::Value();
  std::ifstream file(sPath, std::ios::binary);
  if (!file) return true;
  Json::CharReaderBuilder builder;
  std::string sErrors;
  if (!Json::parseFromStream(builder, file, &out, &sErrors)) {
    RW_LOG_ERROR("Failed to parse '", sPath, "': ", sErrors);
    out = Json::Value();
    return false;
  }
  return true;
}

bool parseUserId(const Json::Value& value, uint64_t& uOut) {
  if (value.isString()) {
    const std::string& s = value.asString();
    if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    try {
      uOut = std::stoull(s);
    } catch (...) {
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

} // namespace

SteamFriends::SteamFriends(std::string sDirectory) : m_sDirectory(std::move(sDirectory)) {}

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
  bIntact = readJson(getPresenceFile(), own) && bIntact;
  if (own.isObject()) {
    for (const std::string& sKey : own.getMemberNames()) {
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

bool SteamFriends::writePresence() const {
  std::error_code error;
  std::filesystem::create_directories(m_sDirectory, error);
  Json::Value root(Json::objectValue);
  for (const auto& [sKey, sValue] : m_mapPresence)
    root[sKey] = sValue;
  Json::StreamWriterBuilder builder;
  const std::string sText = Json::writeString(builder, root);
  // Written beside and renamed, so a crash never leaves half a file.
  const std::string sPath = getPresenceFile();
  const std::string sTemp = sPath + ".tmp";
  const mode_t uOldMask = ::umask(077);
  bool bOk = false;
  {
    std::ofstream file(sTemp, std::ios::binary | std::ios::trunc);
    file << sText;
    bOk = static_cast<bool>(file);
  }
  ::umask(uOldMask);
  ::chmod(sTemp.c_str(), S_IRUSR | S_IWUSR);
  if (bOk) bOk = std::rename(sTemp.c_str(), sPath.c_str()) == 0;
  if (!bOk) {
    std::filesystem::remove(sTemp, error);
    RW_LOG_ERROR("Failed to write rich presence to ", sPath);
  }
  return bOk;
}
