#pragma once
// What the join tests of every transport share: a platform user whose friends and presence the
// test sets and reads, a few content files for the checksum exchange, and the wiring of a host and
// a joiner over any transport.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/io/DirectoryManager.h"
#include "network/GameInfo.h"
#include "network/NetTransport.h"
#include "network/SteamNetworkClient.h"
#include "network/SteamNetworkServer.h"

class FakePlatformUser : public NetPlatformUser {
public:
  explicit FakePlatformUser(uint64_t uId) : m_uId(uId) {}
  uint64_t getLocalUserId() const override { return m_uId; }
  std::string getPersonaName() const override { return "Tester"; }
  bool isFriend(uint64_t uUserId) const override { return m_friends.count(uUserId) != 0; }
  void setRichPresence(const std::string& sKey, const std::string& sValue) override {
    m_presence[sKey] = sValue;
  }
  uint64_t m_uId;
  std::set<uint64_t> m_friends;
  std::map<std::string, std::string> m_presence;
};

// Three small files under $TEST_DATA (the folder given), hashed into the host's game information
// (mode 15, seed 1234) as its content list; returns their paths for the joining client.
inline std::vector<std::string> addTestContentFiles(const std::filesystem::path& dir, GameInfo& gameInfo) {
  DirectoryManager::addKey("$TEST_DATA", dir.string());
  std::vector<std::string> vecFiles;
  for (int i = 0; i < 3; ++i) {
    const std::string sName = "file" + std::to_string(i) + ".json";
    std::ofstream(dir / sName) << "content " << i;
    vecFiles.push_back("$TEST_DATA/" + sName);
  }
  calculateFileChecksums(gameInfo, vecFiles);
  gameInfo.m_eGameMode = 15;
  gameInfo.m_uSeed = 1234;
  return vecFiles;
}

// The host's transport tells its own client first and the server what the client does not take;
// the joiner's tells the joiner. Both clients are started: the host's as the host's own.
inline void wireJoinSides(NetTransport& hostTransport, NetTransport& joinerTransport,
                          SteamNetworkServer& server, SteamNetworkClient& hostClient,
                          SteamNetworkClient& joiner) {
  hostTransport.setStatusCallback([&server, &hostClient](const NetConnectionStatusChanged& c) {
    if (!hostClient.onConnectionStatusChanged(c)) server.onConnectionStatusChanged(c);
  });
  joinerTransport.setStatusCallback(
      [&joiner](const NetConnectionStatusChanged& c) { joiner.onConnectionStatusChanged(c); });
  hostClient.start(true);
  joiner.start(false);
}
