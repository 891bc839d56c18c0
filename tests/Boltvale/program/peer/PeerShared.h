#pragma once
// What a hosting or joining side of the two-process game tests shares, in the test process and in
// the peer program alike: the creations of world 1 as sorted lines (comparable between two
// machines, which hand out their own ids), a file written whole, and the line a host gives its
// friends once it listens.
#include "Boltvale/net/ListenServer.h"
#include "Boltvale/shell/PlayState.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/SteamNetworkServer.h"
#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamFriends.h"
#include "platform/steam/SteamSockets.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace game_peer {

// Every body's shapes of world 1, one sorted line per shape: the body's grid origin, the shape's
// kind, cell, size, axes and colour.
inline std::string creationLines() {
  std::vector<std::string> vecLines;
  if (g_rigworkCreationManager == nullptr) return {};
  for (const std::shared_ptr<RigidBody>& pBody : g_rigworkCreationManager->getBodiesInWorld(1)) {
    if (!pBody) continue;
    const Vec3 origin = pBody->getGridOrigin();
    for (const std::shared_ptr<ChildShape>& pShape :
         g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId())) {
      if (!pShape) continue;
      const Vec3i& p = pShape->getPosition();
      const Vec3i& s = pShape->getSize();
      const Vec3i& x = pShape->getXAxis();
      const Vec3i& z = pShape->getZAxis();
      std::ostringstream line;
      line << "origin " << std::lround(origin.x * 4.0f) << ' ' << std::lround(origin.y * 4.0f) << ' '
           << std::lround(origin.z * 4.0f) << " shape " << pShape->getUuid().toString() << " at " << p.x
           << ' ' << p.y << ' ' << p.z << " size " << s.x << ' ' << s.y << ' ' << s.z << " x " << x.x << ' '
           << x.y << ' ' << x.z << " z " << z.x << ' ' << z.y << ' ' << z.z << " colour " << std::hex
           << pShape->getColor();
      vecLines.push_back(line.str());
    }
  }
  std::sort(vecLines.begin(), vecLines.end());
  std::string sOut;
  for (const std::string& s : vecLines)
    sOut += s + "\n";
  return sOut;
}

// The creation lines without their bodies' grid origins, sorted again: a driven body's origin
// follows it about the world, so two sides compare its shapes by their cells in its grid alone.
inline std::string withoutOrigins(const std::string& sLines) {
  std::vector<std::string> vecLines;
  std::istringstream lines(sLines);
  for (std::string sLine; std::getline(lines, sLine);) {
    const size_t uShape = sLine.find(" shape ");
    vecLines.push_back(
        sLine.rfind("origin ", 0) == 0 && uShape != std::string::npos ? sLine.substr(uShape + 1) : sLine);
  }
  std::sort(vecLines.begin(), vecLines.end());
  std::string sOut;
  for (const std::string& s : vecLines)
    sOut += s + "\n";
  return sOut;
}

// The text written to a side file first and renamed over the path: a reader never sees half of it.
inline void writeFile(const std::string& sPath, const std::string& sText) {
  const std::string sTemp = sPath + ".part";
  std::ofstream(sTemp, std::ios::trunc) << sText;
  std::filesystem::rename(sTemp, sPath);
}

// "<user id> <address> <passphrase> <save path>" of a host that listens and has published its
// passphrase (friends learn it from the presence); empty until then. The address is the loopback
// one at the listening port.
inline std::string rendezvousLine(PlayState& play) {
  if (play.getListenServer() == nullptr || g_rigworkSteamApi == nullptr) return {};
  SteamNetworkServer* pServer = play.getListenServer()->getNetworkServer();
  std::string sAddress = g_rigworkSteamApi->getSockets()->getListenAddress(pServer->m_hSock);
  const size_t uColon = sAddress.rfind(':');
  if (uColon == std::string::npos) return {};
  sAddress = "127.0.0.1" + sAddress.substr(uColon);
  const std::string sPassphrase = g_rigworkSteamApi->getFriends()->getRichPresence("passphrase");
  if (sPassphrase.empty()) return {};
  return std::to_string(g_rigworkSteamApi->getSteamId()) + " " + sAddress + " " + sPassphrase + " " +
         play.getSavePath() + "\n";
}

// The arguments that join the host whose line the rendezvous file holds, once it does (until the
// deadline): the host goes into the user folder's friends file with its address and passphrase (a
// wrong one for a join that is to be refused). False when no host came.
inline bool joinArguments(const std::string& sRendezvous, std::chrono::steady_clock::time_point deadline,
                          bool bWrongPassphrase, std::vector<std::string>& vecArgs) {
  std::string sLine;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(sRendezvous);
    if (std::getline(in, sLine) && !sLine.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::istringstream words(sLine);
  std::string sId, sAddress, sPassphrase;
  if (!(words >> sId >> sAddress >> sPassphrase)) return false;
  if (bWrongPassphrase) sPassphrase = "00000000-0000-4000-8000-000000000000";
  const char* szUser = std::getenv("RIGWORK_USER_DIR");
  if (szUser == nullptr) return false;
  std::filesystem::create_directories(szUser);
  std::ofstream(std::filesystem::path(szUser) / "friends.json", std::ios::trunc)
      << "{ \"friends\": [ { \"id\": \"" << sId << "\", \"name\": \"Host\", \"address\": \"" << sAddress
      << "\", \"presence\": { \"passphrase\": \"" << sPassphrase << "\" } } ] }\n";
  vecArgs.insert(vecArgs.end(), {"-connect_steam_id", sId, "-friend_steam_id", sId});
  return true;
}

} // namespace game_peer
