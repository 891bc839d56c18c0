// One side of the two-process network test over UDP on 127.0.0.1.
//   network_udp_peer host <rendezvous file> <seconds> [protocol version]
//   network_udp_peer client <rendezvous file> [content folder]
// The host writes two content files beside the rendezvous file and hashes them, then writes
// "<user id> <address> <passphrase>" to the file once it listens, replicates a few changing objects
// for the given time and exits 0 when a client joined, received them and left.
// The client hashes the same two files (from the content folder when one is given), joins, counts
// object records and leaves; it exits 0 when it received some, 3 when the host runs another
// protocol version ("VERSION_MISMATCH"), 4 when its content differs (the refusal's text), 1 on any
// other failure.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "core/RigworkException.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "network/ClientCommunication.h"
#include "network/NetObjManager.h"
#include "network/NetObjReceiver.h"
#include "network/SteamNetTransport.h"
#include "network/SteamNetworkClient.h"
#include "network/SteamNetworkServer.h"
#include "platform/steam/SteamIdentity.h"
#include "platform/steam/SteamSockets.h"

namespace {

// A minimal replicated object whose whole state is its revision number, so each change() gives the
// host something new to send.
class Box : public NetObj {
public:
  explicit Box(uint32_t uId) : NetObj(uId) { m_iRevision = 1; }
  uint8_t getType() const override { return NetObjType::Container; }
  // Writes exactly one 32-bit value, which Counter::readNetObjUpdate must read back in the same
  // width.
  void writeNetState(BitStream& s, bool, bool, int32_t) const override { s.Write(uint32_t(m_iRevision)); }
  void change() { ++m_iRevision; }
};

// The client's receiving end: it accepts whatever arrives and keeps only two totals, from which
// runClient derives its exit code.
class Counter : public NetObjHandler {
public:
  bool createNetObj(uint8_t, uint8_t, uint32_t, BitStream&) override { return ++uCreates, true; }
  bool applyPreUpdate(uint8_t, uint32_t) override { return true; }
  bool readNetObjUpdate(uint8_t, uint32_t, BitStream& s) override {
    uint32_t u = 0;
    // The value is not used, but it has to be taken out of the stream so that reading continues
    // behind this record.
    s.Read(u);
    return ++uUpdates, true;
  }
  bool removeNetObj(uint8_t, uint32_t, BitStream&) override { return true; }
  bool readNetObjActiveBit(uint8_t, uint32_t, BitStream&) override { return true; }
  bool readNetObjTickData(uint8_t, uint32_t, uint32_t, BitStream&) override { return true; }
  uint32_t uCreates = 0, uUpdates = 0;
};

using Clock = std::chrono::steady_clock;

// The content files both sides hash, under a path key that names the folder they are read from.
std::vector<std::string> contentFiles(const std::string& sFolder) {
  DirectoryManager::addKey("$PEER_DATA", sFolder);
  return {"$PEER_DATA/content0.json", "$PEER_DATA/content1.json"};
}

// "/tmp/a/rendezvous" gives "/tmp/a"; a bare "rendezvous" gives ".", the current folder.
std::string folderOf(const std::string& sFile) {
  const size_t uSlash = sFile.find_last_of('/');
  return uSlash == std::string::npos ? std::string(".") : sFile.substr(0, uSlash);
}

// Sets up the server, publishes its address, then runs a loop of receive, change, queue and send
// until the time is up or the client has left.
int runHost(const std::string& sFile, int iSeconds, uint32_t uVersion) {
  SteamIdentity identity = SteamIdentity::createEphemeral();
  SteamSockets sockets(identity);
  SteamNetTransport transport(sockets);
  NetObjManager manager;
  SteamNetworkServer server(transport);
  server.start();
  server.setNetObjManager(&manager);
  // Has to be set before listening, as it is the version that a joining client is measured
  // against.
  server.m_gameInfo.m_uProtocolVersion = uVersion;
  server.m_gameInfo.m_eGameMode = 15;
  server.m_passphrase = "6f1c2d3e-aaaa-4bbb-8ccc-123456789abc";
  DirectoryManager dirs;
  for (int i = 0; i < 2; ++i)
    std::ofstream(folderOf(sFile) + "/content" + std::to_string(i) + ".json") << "shared " << i;
  // The streams above are temporaries that close at the end of their statement, so the files are
  // complete when they are hashed. A result of 0 counts as failure.
  if (calculateFileChecksums(server.m_gameInfo, contentFiles(folderOf(sFile))) == 0) return 1;
  transport.setStatusCallback(
      [&](const NetConnectionStatusChanged& c) { server.onConnectionStatusChanged(c); });
  NetConnectOptions options;
  options.sAddress = "127.0.0.1:0";
  if (!server.listen(options)) return 1;
  {
    // Written under another name and closed by the end of this scope, then renamed. The polling
    // client thus finds either no file or the complete line, never half of it.
    std::ofstream out(sFile + ".tmp");
    out << transport.getLocalUserId() << " " << transport.getListenAddress(server.m_hSock) << " "
        << server.m_passphrase;
  }
  std::rename((sFile + ".tmp").c_str(), sFile.c_str());
  std::vector<std::shared_ptr<Box>> boxes;
  for (uint32_t i = 1; i <= 5; ++i)
    boxes.push_back(std::make_shared<Box>(i));
  bool bJoined = false, bLeft = false;
  uint32_t uTick = 1;
  const auto end = Clock::now() + std::chrono::seconds(iSeconds);
  while (Clock::now() < end && !bLeft) {
    transport.runCallbacks();
    server.receive();
    // Every box changes in every round, and is then queued for each client before the two sends
    // below.
    for (auto& b : boxes)
      b->change();
    for (auto& [uUser, pUser] : manager.m_mapClients)
      for (auto& b : boxes)
        pUser->queueObjectUpdate(b);
    for (auto& [uUser, pClient] : server.getClientCommunication()->getClients())
      pClient->m_sendBudget = 2048;
    server.sendReliableUpdates(uTick);
    server.sendObjectStates(uTick);
    for (auto& [uUser, pClient] : server.getClientCommunication()->getClients())
      server.getSendInterface()->flushMessages(uUser);
    ++uTick;
    // bJoined stays set once a client was seen, and only then can an empty list mean that it left.
    // With 0, 1, 0 clients in three rounds, the third sets bLeft and ends the loop.
    const bool bAny = !server.getClientCommunication()->getClients().empty();
    if (bAny) bJoined = true;
    if (bJoined && !bAny) bLeft = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  server.shutdown();
  std::cout << "host: joined " << bJoined << " left " << bLeft << std::endl;
  // A host started with another protocol version expects no client to play, so it exits 0 either
  // way. Otherwise a client must have both joined and left.
  return uVersion != GameInfo::kProtocolVersion ? 0 : (bJoined && bLeft ? 0 : 1);
}

int runClient(const std::string& sFile, const std::string& sContentFolder) {
  std::ifstream in;
  // Up to 500 tries 10 ms apart, about five seconds. A successful open clears the error state left
  // by the failed ones, so the reads below work.
  for (int i = 0; i < 500 && !in.is_open(); ++i) {
    in.open(sFile);
    if (!in.is_open()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  uint64_t uHost = 0;
  std::string sAddress, sPassphrase;
  // The three fields are split at white space, so neither the address nor the passphrase may
  // contain any.
  if (!(in >> uHost >> sAddress >> sPassphrase)) return 1;
  DirectoryManager dirs;
  const std::vector<std::string> vecFiles =
      contentFiles(sContentFolder.empty() ? folderOf(sFile) : sContentFolder);
  SteamIdentity identity = SteamIdentity::createEphemeral();
  SteamSockets sockets(identity);
  SteamNetTransport transport(sockets);
  SteamNetworkClient client(transport);
  client.start(false);
  Counter counter;
  client.getNetObjReceiver()->setHandler(&counter);
  transport.setStatusCallback(
      [&](const NetConnectionStatusChanged& c) { client.onConnectionStatusChanged(c); });
  NetConnectOptions options;
  options.sAddress = sAddress;
  if (!client.connectToHost(uHost, sPassphrase, options)) return 1;
  try {
    // One deadline of 20 seconds covers all three waits below together, not each of them.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The comparison relies on the order of the connection states: any state from GameInfo on ends
    // the wait.
    while (client.getConnectionState() < NetworkClient::ConnectionState_GameInfo && Clock::now() < deadline) {
      transport.runCallbacks();
      client.receive(true);
      if (client.getConnectionState() == NetworkClient::ConnectionState_Disconnected) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!client.sendFileChecksums(vecFiles)) return 1;
    while (client.getConnectionState() < NetworkClient::ConnectionState_ChecksumsAccepted &&
           Clock::now() < deadline) {
      transport.runCallbacks();
      client.receive(true);
      if (client.getConnectionState() == NetworkClient::ConnectionState_Disconnected) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The loop also ends at the deadline, so the state is checked again. It must be exactly this
    // one before the join request goes out.
    if (client.getConnectionState() != NetworkClient::ConnectionState_ChecksumsAccepted) return 1;
    client.sendJoinRequest("Peer", {});
    // This wait may also end at the deadline; the counters then decide the exit code.
    while (client.getConnectionState() != NetworkClient::ConnectionState_Playing && Clock::now() < deadline) {
      transport.runCallbacks();
      client.receive(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The host sleeps 25 ms per round, so two seconds hold at most about 80 rounds of five boxes,
    // well above the 20 updates needed at the end.
    const auto playEnd = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < playEnd) {
      transport.runCallbacks();
      client.receive(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } catch (const VersionMismatchException&) {
    // The parent test searches the client's output for this word, besides checking the exit code
    // 3.
    std::cout << "VERSION_MISMATCH" << std::endl;
    client.disconnect(true);
    return 3;
  } catch (const InvalidChecksumException& e) {
    // The exception's text names the differing file, which the parent test looks for in the
    // output.
    std::cout << e.what() << std::endl;
    client.disconnect(true);
    return 4;
  }
  std::cout << "client: creates " << counter.uCreates << " updates " << counter.uUpdates << std::endl;
  client.disconnect(true);
  // Keeps the transport running for about 200 ms after the disconnect, before the sockets are
  // destroyed on return. The host needs to notice the departure to end its loop early.
  for (int i = 0; i < 20; ++i) {
    transport.runCallbacks();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Five creates match the host's five boxes. More than 20 updates means over four per box on
  // average, so a single initial state for each is not enough.
  return counter.uCreates >= 5 && counter.uUpdates > 20 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  // argc counts the program's name too, so "host" with its file and seconds makes 4. Arguments
  // that fit neither role end in 2, a code that neither role returns.
  if (argc >= 4 && std::string(argv[1]) == "host")
    return runHost(argv[2], std::stoi(argv[3]),
                   argc >= 5 ? uint32_t(std::stoul(argv[4])) : GameInfo::kProtocolVersion);
  if (argc >= 3 && std::string(argv[1]) == "client") return runClient(argv[2], argc >= 4 ? argv[3] : "");
  return 2;
}
