#pragma once
// Friends and rich presence from local state in the user directory, in place of a platform
// service: "friends.json" lists the user's friends (id, name, where their game listens and the
// presence they last published to this user), "presence.json" keeps this user's own published
// keys. Both files are written readable by the owner only, since presence may carry the host's
// passphrase.
//
// friends.json: { "friends": [ { "id": "<decimal user id>", "name": "...",
//                                "address": "127.0.0.1:27015", "presence": { "key": "value" } } ] }
//
// Main thread only.
#include <cstdint>
#include <map>
#include <string>

class SteamFriends {
public:
  static constexpr int32_t k_EFriendRelationshipNone = 0;
  static constexpr int32_t k_EFriendRelationshipFriend = 3;

  // sDirectory: the folder that holds the two files (created when missing).
  explicit SteamFriends(std::string sDirectory);

  // Reads friends.json and presence.json; a missing file is an empty list, a damaged one is
  // logged and treated as empty (the file itself is left as it is). False when a file was damaged.
  bool load();

  int32_t getFriendRelationship(uint64_t uUserId) const;
  bool isFriend(uint64_t uUserId) const {
    return getFriendRelationship(uUserId) == k_EFriendRelationshipFriend;
  }
  std::string getFriendPersonaName(uint64_t uUserId) const;
  // Empty when the friend or the key is unknown.
  std::string getFriendRichPresence(uint64_t uUserId, const std::string& sKey) const;
  // Where the friend's game can be reached; empty when unknown.
  std::string getFriendAddress(uint64_t uUserId) const;

  // An empty value removes the key. Keys and values are limited (64 and 256 bytes); longer ones
  // are refused with false. The file is rewritten on every change.
  bool setRichPresence(const std::string& sKey, const std::string& sValue);
  std::string getRichPresence(const std::string& sKey) const;
  void clearRichPresence();

  std::string getFriendsFile() const { return m_sDirectory + "/friends.json"; }
  std::string getPresenceFile() const { return m_sDirectory + "/presence.json"; }

private:
  struct Friend {
    std::string sName;
    std::string sAddress;
    std::map<std::string, std::string> mapPresence;
  };
  bool writePresence() const;

  std::string m_sDirectory;
  std::map<uint64_t, Friend> m_mapFriends;
  std::map<std::string, std::string> m_mapPresence;
};
