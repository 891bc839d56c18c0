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
// Web pages the game asks to show (the handbook's video links) open in the desktop's browser: an
// http:// or https:// link of printable characters only is handed as one argument to xdg-open,
// started without a shell and only while a display is present; finished openers are reaped on the
// next open or reap call, so none stays a zombie for longer than a frame.
//
// Main thread only.
#include <cstdint>
#include <functional>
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

  // Records a friend (replacing an entry of the same id) in memory and in friends.json, the other
  // entries of the file kept as they are. False, logged, when the file is damaged (it is left as it
  // is) or cannot be written.
  bool addFriend(uint64_t uUserId, const std::string& sName, const std::string& sAddress,
                 const std::map<std::string, std::string>& mapPresence);

  // An empty value removes the key. Keys and values are limited (64 and 256 bytes); longer ones
  // are refused with false. The file is rewritten on every change.
  bool setRichPresence(const std::string& sKey, const std::string& sValue);
  std::string getRichPresence(const std::string& sKey) const;
  void clearRichPresence();

  // Opens the link as a web page for the player: refused (logged, false) unless isWebPageLink
  // holds; otherwise the opener's answer.
  bool activateGameOverlayToWebPage(const std::string& sUrl) const;
  // An http:// or https:// link (scheme in any case) with a host, at most kMaxWebLinkSize bytes,
  // every byte a printable ASCII character other than the space (anything else is to be
  // percent-encoded): no control character reaches the browser's command line.
  static constexpr size_t kMaxWebLinkSize = 2048;
  static bool isWebPageLink(const std::string& sUrl);
  // What opens an accepted link; openInBrowser unless replaced (tests observe what was asked
  // for). An empty function puts openInBrowser back.
  using WebPageOpener = std::function<bool(const std::string& sUrl)>;
  static void setWebPageOpener(WebPageOpener fnOpener);
  // Starts "xdg-open <link>" through posix_spawnp (searched in PATH, no shell), its input from
  // /dev/null and none of the game's other descriptors; false, logged, without a display
  // (DISPLAY or WAYLAND_DISPLAY) or when it cannot be started.
  static bool openInBrowser(const std::string& sUrl);
  // Reaps the openers that have ended, without waiting; the number still running.
  static size_t reapWebPageOpeners();

  std::string getFriendsFile() const { return m_sDirectory + "/friends.json"; }
  std::string getPresenceFile() const { return m_sDirectory + "/presence.json"; }

private:
  struct Friend {
    std::string sName;
    std::string sAddress;
    std::map<std::string, std::string> mapPresence;
  };
  bool writePresence() const;
  bool writePrivateFile(const std::string& sPath, const std::string& sText) const;

  std::string m_sDirectory;
  std::map<uint64_t, Friend> m_mapFriends;
  std::map<std::string, std::string> m_mapPresence;
};
