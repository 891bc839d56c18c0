// One reliable message there and back over 127.0.0.1: the platform sockets (handshaken, encrypted
// and authenticated) against raw ENet doing the same exchange on two hosts.
#include "platform/steam/SteamIdentity.h"
#include "platform/steam/SteamSockets.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bounds each wait by service passes, not by time, so a message that never arrives ends the run
// with an error instead of a hang.
constexpr int kMaxSpins = 2000000;

// Both ends live in one process and are driven by one thread, so each advances only when its
// callbacks or receives are called. The status callback captures this, so the object has to stay
// where it was built. The identities are declared before the sockets built from them, and so also
// outlive them.
struct SteamLink {
  SteamLink()
      : serverIdentity(SteamIdentity::createEphemeral()), clientIdentity(SteamIdentity::createEphemeral()),
        server(serverIdentity), client(clientIdentity) {
    SteamConnectOptions options;
    // Port 0 lets the system pick a free port; the same options then carry the address actually
    // bound to the client.
    options.sAddress = "127.0.0.1:0";
    hListen = server.createListenSocket(0, options);
    // Set before the client connects, so the Connecting status finds a handler that accepts it.
    server.setStatusCallback([this](const SteamConnectionStatus& status) {
      if (status.eState == ESteamConnectionState::Connecting) {
        hServer = status.hConn;
        server.acceptConnection(status.hConn);
      }
    });
    options.sAddress = server.getListenAddress(hListen);
    hClient = client.connectP2P(serverIdentity.getUserId(), 0, options);
    // Up to 5000 passes with a 1 ms sleep, so failure takes at least about five seconds. hServer
    // is already set at Connecting, before the link is up, hence the second test on the client's
    // state.
    for (int i = 0; i < 5000 &&
                    !(hServer != 0 && client.getConnectionState(hClient) == ESteamConnectionState::Connected);
         ++i) {
      server.runCallbacks();
      client.runCallbacks();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bReady = hServer != 0 && client.getConnectionState(hClient) == ESteamConnectionState::Connected;
  }
  SteamIdentity serverIdentity;
  SteamIdentity clientIdentity;
  SteamSockets server;
  SteamSockets client;
  HSteamListenSocket hListen = 0;
  HSteamNetConnection hServer = 0;
  HSteamNetConnection hClient = 0;
  bool bReady = false;
};

void BM_SteamSocketsRoundTrip(benchmark::State& state) {
  SteamLink link;
  if (!link.bReady) {
    state.SkipWithError("connection did not open");
    return;
  }
  std::vector<uint8_t> vecPayload(static_cast<size_t>(state.range(0)), 0x5a);
  std::vector<SteamMessagePtr> vecIn;
  for (auto _ : state) {
    link.client.sendMessageToConnection(link.hClient, vecPayload.data(),
                                        static_cast<uint32_t>(vecPayload.size()), 9);
    // An empty vecIn is what keeps the wait below going; the previous iteration's echo left here
    // would end it at once.
    vecIn.clear();
    // Both ends keep servicing, as both games run their frames; large messages need the
    // sender's side to see acknowledgements before its last fragments go.
    for (int i = 0; i < kMaxSpins && vecIn.empty(); ++i) {
      link.server.receiveMessagesOnConnection(link.hServer, vecIn, 64);
      if (vecIn.empty()) link.client.runCallbacks();
    }
    if (vecIn.empty()) {
      state.SkipWithError("lost");
      return;
    }
    // The echo reads from the received message, so vecIn is cleared only after the send.
    link.server.sendMessageToConnection(link.hServer, vecIn[0]->getData(), vecIn[0]->getSize(), 9);
    vecIn.clear();
    for (int i = 0; i < kMaxSpins && vecIn.empty(); ++i) {
      link.client.receiveMessagesOnConnection(link.hClient, vecIn, 64);
      if (vecIn.empty()) link.server.runCallbacks();
    }
    if (vecIn.empty()) {
      state.SkipWithError("lost");
      return;
    }
  }
  // Counts the payload in both directions: at 64 bytes, each iteration adds 128.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_SteamSocketsRoundTrip)->Arg(64)->Arg(4096)->Arg(65536);

// Waits on one host for a received packet, servicing it and the sender without blocking.
ENetPacket* awaitPacket(ENetHost* pHost, ENetHost* pSender) {
  ENetEvent event;
  for (int i = 0; i < kMaxSpins; ++i) {
    while (enet_host_service(pHost, &event, 0) > 0) {
      // Ownership passes to the caller, who must destroy the packet; events still queued wait for
      // the next service call.
      if (event.type == ENET_EVENT_TYPE_RECEIVE) return event.packet;
    }
    // Servicing the sender handles acknowledgements and resends. A packet arriving on this side is
    // not the awaited one, but is still ours to free.
    while (enet_host_service(pSender, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
  }
  return nullptr;
}

void BM_RawEnetRoundTrip(benchmark::State& state) {
  enet_initialize();
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = 0;
  ENetHost* pServer = enet_host_create(&address, 4, 2, 0, 0);
  ENetHost* pClient = enet_host_create(nullptr, 4, 2, 0, 0);
  ENetAddress bound{};
  // Reads back the port the system chose for port 0, which the client needs to connect.
  enet_socket_get_address(pServer->socket, &bound);
  enet_address_set_host_ip(&bound, "127.0.0.1");
  ENetPeer* pToServer = enet_host_connect(pClient, &bound, 2, 0);
  ENetPeer* pToClient = nullptr;
  bool bClientUp = false;
  ENetEvent event;
  // enet_host_connect only starts the handshake, so both hosts are serviced until each has
  // reported its connect event. The server's event is also the only source of pToClient.
  for (int i = 0; i < 5000 && !(bClientUp && pToClient != nullptr); ++i) {
    while (enet_host_service(pServer, &event, 0) > 0)
      if (event.type == ENET_EVENT_TYPE_CONNECT) pToClient = event.peer;
    while (enet_host_service(pClient, &event, 0) > 0)
      if (event.type == ENET_EVENT_TYPE_CONNECT) bClientUp = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!bClientUp || pToClient == nullptr) {
    state.SkipWithError("connection did not open");
  } else {
    std::vector<uint8_t> vecPayload(static_cast<size_t>(state.range(0)), 0x5a);
    for (auto _ : state) {
      enet_peer_send(pToServer, 0,
                     enet_packet_create(vecPayload.data(), vecPayload.size(), ENET_PACKET_FLAG_RELIABLE));
      // Sends the queued packet now; awaitPacket services the receiving host first, so it would
      // otherwise go out only when the sender's turn came.
      enet_host_flush(pClient);
      ENetPacket* pIn = awaitPacket(pServer, pClient);
      if (pIn == nullptr) {
        state.SkipWithError("lost");
        // Leaves the loop rather than the function, so the hosts and the library are still
        // released below.
        break;
      }
      // The new packet copies the data, so pIn can be destroyed straight after.
      enet_peer_send(pToClient, 0, enet_packet_create(pIn->data, pIn->dataLength, ENET_PACKET_FLAG_RELIABLE));
      enet_packet_destroy(pIn);
      enet_host_flush(pServer);
      ENetPacket* pBack = awaitPacket(pClient, pServer);
      if (pBack == nullptr) {
        state.SkipWithError("lost");
        break;
      }
      enet_packet_destroy(pBack);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
  }
  enet_host_destroy(pClient);
  enet_host_destroy(pServer);
  enet_deinitialize();
}
BENCHMARK(BM_RawEnetRoundTrip)->Arg(64)->Arg(4096)->Arg(65536);

} // namespace
