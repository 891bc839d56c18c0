// A headless client of the hosted-game benchmark: the network client alone over UDP, joining the
// host named in the rendezvous file ("<user id> <address> <passphrase>") with the same data files'
// checksums, then receiving until the stop file exists. Writes "<bytes> <seconds>" of what it
// received while playing and the child shapes it was sent to the result file. Exit 0 once it played, 1
// otherwise.
//   game_bench_client <rendezvous file> <result file> <stop file>
#include "core/RigworkException.h"
#include "core/io/DirectoryManager.h"
#include "core/io/StartupDirectories.h"
#include "network/NetObj.h"
#include "network/NetObjReceiver.h"
#include "network/SteamNetTransport.h"
#include "network/SteamNetworkClient.h"
#include "platform/steam/SteamIdentity.h"
#include "platform/steam/SteamSockets.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The platform transport, counting the bytes of every message received.
class CountingTransport final : public NetTransport {
public:
  // Keeps a reference only, so the inner transport must outlive this object. Except for receiving,
  // calls are passed on unchanged.
  explicit CountingTransport(NetTransport& inner) : m_inner(inner) {}
  uint64_t getLocalUserId() const override { return m_inner.getLocalUserId(); }
  NetListenSocket createListenSocket(int32_t iPort, const NetConnectOptions& options) override {
    return m_inner.createListenSocket(iPort, options);
  }
  bool closeListenSocket(NetListenSocket h) override { return m_inner.closeListenSocket(h); }
  NetConnection connect(uint64_t uUser, int32_t iPort, const NetConnectOptions& options) override {
    return m_inner.connect(uUser, iPort, options);
  }
  bool createSocketPair(NetConnection& a, NetConnection& b, uint64_t uA, uint64_t uB) override {
    return m_inner.createSocketPair(a, b, uA, uB);
  }
  NetResult acceptConnection(NetConnection h) override { return m_inner.acceptConnection(h); }
  bool closeConnection(NetConnection h, int32_t iReason, const char* sz, bool bLinger) override {
    return m_inner.closeConnection(h, iReason, sz, bLinger);
  }
  NetResult sendMessageToConnection(NetConnection h, const void* p, uint32_t u, int32_t iFlags) override {
    return m_inner.sendMessageToConnection(h, p, u, iFlags);
  }
  NetResult flushMessagesOnConnection(NetConnection h) override {
    return m_inner.flushMessagesOnConnection(h);
  }
  int32_t receiveMessagesOnConnection(NetConnection h, std::vector<NetMessagePtr>& vecOut,
                                      int32_t iMax) override {
    // The caller's vector may already hold messages. Only entries from this index on are counted,
    // so a vector that is not emptied between calls does not count twice.
    const size_t uBefore = vecOut.size();
    const int32_t iCount = m_inner.receiveMessagesOnConnection(h, vecOut, iMax);
    for (size_t i = uBefore; i < vecOut.size(); ++i)
      if (vecOut[i]) m_uBytes += vecOut[i]->getSize();
    return iCount;
  }
  NetConnectionState getConnectionState(NetConnection h) const override {
    return m_inner.getConnectionState(h);
  }
  void setStatusCallback(StatusCallback callback) override { m_inner.setStatusCallback(std::move(callback)); }
  void runCallbacks() override { m_inner.runCallbacks(); }

  // Running total since construction, joining included; main subtracts its value at the start of
  // play.
  uint64_t m_uBytes = 0;

private:
  NetTransport& m_inner;
};

// Accepts every object message without reading its stream, so the client spends next to nothing on
// game state.
class Sink : public NetObjHandler {
public:
  bool createNetObj(uint8_t uType, uint8_t, uint32_t, BitStream&) override {
    if (uType == NetObjType::ChildShape) ++m_uShapes;
    return true;
  }
  bool applyPreUpdate(uint8_t, uint32_t) override { return true; }
  bool readNetObjUpdate(uint8_t, uint32_t, BitStream&) override { return true; }
  bool removeNetObj(uint8_t, uint32_t, BitStream&) override { return true; }
  bool readNetObjActiveBit(uint8_t, uint32_t, BitStream&) override { return true; }
  bool readNetObjTickData(uint8_t, uint32_t, uint32_t, BitStream&) override { return true; }
  // Counts creations from the connection on and is never lowered by removals, unlike the byte
  // figure, which covers play only.
  uint32_t m_uShapes = 0;
};

} // namespace

int main(int iArgc, char** ppArgv) {
  if (iArgc < 4) return 1;
  const std::string sRendezvous = ppArgv[1], sResult = ppArgv[2], sStop = ppArgv[3];
  std::ifstream in(sRendezvous);
  uint64_t uHost = 0;
  std::string sAddress, sPassphrase;
  // All three words are required. Extraction stops at white space, so a passphrase with a space in
  // it would be cut at the space.
  if (!(in >> uHost >> sAddress >> sPassphrase)) return 1;
  setStartupLocations(StartupLocations::fromEnvironment());
  DirectoryManager dirs;
  if (setupDirectories() != 0) return 1;
  SteamIdentity identity = SteamIdentity::createEphemeral();
  SteamSockets sockets(identity);
  SteamNetTransport platform(sockets);
  CountingTransport transport(platform);
  // Given the counting transport, not the platform one, or no bytes would be counted. Each object
  // here is built on the one before it, and destruction in reverse order takes the client down
  // first.
  SteamNetworkClient client(transport);
  client.start(false);
  Sink sink;
  client.getNetObjReceiver()->setHandler(&sink);
  // Handler and callback are both set before connecting, so neither an early object nor an early
  // status change is missed.
  transport.setStatusCallback(
      [&](const NetConnectionStatusChanged& c) { client.onConnectionStatusChanged(c); });
  NetConnectOptions options;
  options.sAddress = sAddress;
  if (!client.connectToHost(uHost, sPassphrase, options)) return 1;
  uint64_t uPlayBytes = 0;
  double dSeconds = 0.0;
  try {
    // One limit of 60 seconds shared by all three waits of the join, not 60 seconds for each.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // Status callbacks run before receiving, so the client knows of a connection change before it
    // reads messages. The flag is true throughout the join and false once playing.
    auto pump = [&](bool bInit) {
      transport.runCallbacks();
      client.receive(bInit);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // Compares states by order, so it relies on the enumeration listing them in the sequence of
    // the join. Running out of time only ends the loop; the check for the playing state further
    // down turns it into a failure.
    while (client.getConnectionState() < NetworkClient::ConnectionState_GameInfo && Clock::now() < deadline) {
      pump(true);
      if (client.getConnectionState() == NetworkClient::ConnectionState_Disconnected) return 1;
    }
    if (!client.sendFileChecksums()) return 1;
    while (client.getConnectionState() < NetworkClient::ConnectionState_ChecksumsAccepted &&
           Clock::now() < deadline) {
      pump(true);
      if (client.getConnectionState() == NetworkClient::ConnectionState_Disconnected) return 1;
    }
    client.sendJoinRequest("Bench", {});
    while (client.getConnectionState() != NetworkClient::ConnectionState_Playing && Clock::now() < deadline)
      pump(true);
    // Catches a timeout in any of the waits, and also a disconnect during the last one, which does
    // not test for it and runs on to the deadline.
    if (client.getConnectionState() != NetworkClient::ConnectionState_Playing) return 1;
    // Taken once playing, so the traffic of the join is left out of the result.
    const uint64_t uStartBytes = transport.m_uBytes;
    const auto start = Clock::now();
    // Ends the run after two minutes even if the stop file never appears.
    const auto playDeadline = start + std::chrono::seconds(120);
    while (!std::filesystem::exists(sStop) && Clock::now() < playDeadline) {
      transport.runCallbacks();
      client.receive(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    uPlayBytes = transport.m_uBytes - uStartBytes;
    dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  } catch (const RigworkException& e) {
    std::cout << "client: " << e.what() << std::endl;
    return 1;
  }
  client.disconnect(true);
  // Keeps the callbacks running for about 100 ms (20 * 5) after the disconnect, giving the close
  // time to reach the host before the sockets are destroyed.
  for (int i = 0; i < 20; ++i) {
    transport.runCallbacks();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The temporary stream is closed at the end of the statement, so the file is written out before
  // the process exits.
  std::ofstream(sResult) << uPlayBytes << ' ' << dSeconds << ' ' << sink.m_uShapes << '\n';
  return 0;
}
