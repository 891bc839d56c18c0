#pragma once
// A host's network server on a loopback network. Its clients reach it through pair handles; the
// test reads what the host sent them at the other ends.
#include "core/net/NetworkSendInterface.h"
#include "network/LoopbackTransport.h"
#include "network/NetMessageId.h"
#include "network/NetObjManager.h"
#include "network/SteamNetworkServer.h"

#include <cstdint>
#include <map>
#include <vector>

struct LoopbackHost {
  explicit LoopbackHost(uint64_t uHost) : uHostUser(uHost) {}

  // The server open to anybody, its objects replicated through the test's object manager.
  void start() {
    server.start();
    server.setNetObjManager(&netObjManager);
    server.m_eAccessMode = SteamNetworkServer::Access_Anybody;
  }
  // A client that is connected and has greeted the host.
  void connectClient(uint64_t uUser) {
    NetConnection hServer = 0, hClient = 0;
    transport.createSocketPair(hServer, hClient, uUser, uHostUser);
    server.getSendInterface()->addConnection(uUser, hServer);
    server.getSendInterface()->markConnected(uUser);
    mapClientEnd[uUser] = hClient;
    hello(uUser);
  }
  void hello(uint64_t uUser) {
    const uint8_t uHello = ID_R_CONNECT_CLIENT2SERVER;
    server.processPacket(uUser, &uHello, 1);
  }
  // The messages the host sent the client since the last call, unpacked.
  std::vector<std::vector<uint8_t>> drain(uint64_t uUser) {
    std::vector<NetMessagePtr> vec;
    transport.receiveMessagesOnConnection(mapClientEnd[uUser], vec, 1000);
    std::vector<std::vector<uint8_t>> out;
    for (auto& p : vec) {
      std::vector<uint8_t> buf(NetworkSendInterface::kLargePacketLimit);
      const int n = NetworkSendInterface::decompressPacket(p->getData(), p->getSize(), buf.data(),
                                                           uint32_t(buf.size()));
      if (n > 0) out.emplace_back(buf.begin(), buf.begin() + n);
    }
    return out;
  }
  // A message as the client sends it.
  void send(uint64_t uUser, const std::vector<uint8_t>& v) {
    server.processPacket(uUser, v.data(), uint32_t(v.size()));
  }

  const uint64_t uHostUser;
  LoopbackNetwork network;
  LoopbackTransport transport{network, uHostUser};
  SteamNetworkServer server{transport};
  NetObjManager netObjManager;
  std::map<uint64_t, NetConnection> mapClientEnd;
};
