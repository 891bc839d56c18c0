#pragma once
// Who may join the host's game: the access mode, the users always let in or always refused,
// the passphrase and the users that presented it. The network server asks it at connect time
// (isAdmittedAtConnect) and for every later message (isAdmitted).
//
// The passphrase is compared in constant time (over digests, so not even its length shows) and
// only ever arrives on a connection that is already encrypted. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

class SteamHostAccess {
public:
  enum EAccessMode : int32_t {
    AccessMode_AllowedUsers = 0,
    AccessMode_Friends = 1,
    AccessMode_Passphrase = 2,
    AccessMode_Anybody = 3,
  };
  using FriendCheck = std::function<bool(uint64_t uUserId)>;

  SteamHostAccess();
  ~SteamHostAccess();

  void setAccessMode(int32_t iMode) { m_iAccessMode = iMode; }
  int32_t getAccessMode() const { return m_iAccessMode; }
  void setFriendCheck(FriendCheck check) { m_friendCheck = std::move(check); }

  void setPassphrase(const std::string& sPassphrase);
  const std::string& getPassphrase() const { return m_sPassphrase; }

  void allowUser(uint64_t uUserId) { m_allowedUsers.insert(uUserId); }
  void refuseUser(uint64_t uUserId) { m_refusedUsers.insert(uUserId); }
  void forgetUser(uint64_t uUserId) { m_authenticatedUsers.erase(uUserId); }

  // Whether a user asking to connect is let in at all.
  bool isAdmittedAtConnect(uint64_t uUserId) const;
  // Whether a connected user's game messages are taken.
  bool isAdmitted(uint64_t uUserId) const;
  bool isAuthenticated(uint64_t uUserId) const { return m_authenticatedUsers.count(uUserId) != 0; }

  // Compares a presented passphrase; on a match the user counts as authenticated.
  bool checkPassphrase(uint64_t uUserId, const uint8_t* pText, size_t uSize);

private:
  using Digest = std::array<uint8_t, 32>;
  static Digest digest(const uint8_t* pText, size_t uSize);

  int32_t m_iAccessMode = AccessMode_Passphrase;
  std::string m_sPassphrase;
  Digest m_passphraseDigest{};
  FriendCheck m_friendCheck;
  std::unordered_set<uint64_t> m_allowedUsers;
  std::unordered_set<uint64_t> m_refusedUsers;
  std::unordered_set<uint64_t> m_authenticatedUsers;
};
