/*
 * Runs a real connection between two socket endpoints inside one process. Nothing moves by itself:
 * status changes reach an endpoint when its callbacks are run, so waiting helpers pump in short
 * rounds and test a condition after each. Listening must come before connecting, because it stores
 * the address that the client dials. The accept handler fills in the server's handle during a
 * pump, and tests then use both handles to exchange messages.
 */
#pragma once
// Two endpoints on 127.0.0.1 with in-memory identities, a log capture and bounded pumping.
#include "platform/steam/SteamIdentity.h"
#include "platform/steam/SteamSockets.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// One side: its sockets and every state change it heard of.
struct SteamEndpoint {
  // The callback captures this, so an endpoint must stay at the address where it was built.
  SteamEndpoint() : identity(SteamIdentity::createEphemeral()), sockets(identity) {
    sockets.setStatusCallback([this](const SteamConnectionStatus& status) {
      // Recorded before onChange runs, so a handler that calls saw() or last() already finds this
      // change.
      vecChanges.push_back(status);
      if (onChange) onChange(status);
    });
  }
  bool saw(HSteamNetConnection hConn, ESteamConnectionState eState) const {
    for (const auto& change : vecChanges)
      if (change.hConn == hConn && change.eState == eState) return true;
    return false;
  }
  // Newest match first. The pointer goes into vecChanges, so a later pump that records a change
  // can invalidate it.
  const SteamConnectionStatus* last(ESteamConnectionState eState) const {
    for (auto itr = vecChanges.rbegin(); itr != vecChanges.rend(); ++itr)
      if (itr->eState == eState) return &*itr;
    return nullptr;
  }
  std::vector<SteamMessagePtr> receiveAll(HSteamNetConnection hConn) {
    std::vector<SteamMessagePtr> vec;
    sockets.receiveMessagesOnConnection(hConn, vec, 64);
    return vec;
  }

  // Declared before sockets, which is constructed from it.
  SteamIdentity identity;
  SteamSockets sockets;
  std::vector<SteamConnectionStatus> vecChanges;
  std::function<void(const SteamConnectionStatus&)> onChange;
};

class SteamPairFixture : public ::testing::Test {
protected:
  // Pumps both sides until done() holds or about three seconds pass; true when it held.
  bool pumpUntil(const std::function<bool()>& done, int iMaxRounds = 3000, bool bPumpServer = true,
                 bool bPumpClient = true) {
    // 3000 rounds with a 1 ms sleep give the three seconds; slow callbacks lengthen that.
    for (int i = 0; i < iMaxRounds; ++i) {
      if (bPumpServer) server.sockets.runCallbacks();
      if (bPumpClient) client.sockets.runCallbacks();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  void listen(const SteamConnectOptions& base = {}) {
    SteamConnectOptions options = base;
    // Port 0 lets the system pick a free port, so the real address is read back below.
    options.sAddress = "127.0.0.1:0";
    hListen = server.sockets.createListenSocket(0, options);
    ASSERT_NE(hListen, 0u);
    sAddress = server.sockets.getListenAddress(hListen);
    ASSERT_NE(sAddress.find("127.0.0.1:"), std::string::npos);
    ASSERT_NE(sAddress, "127.0.0.1:0");
  }

  // Accepts every incoming connection, as an open host would.
  void autoAccept() {
    // hListen is read when a change arrives, not now. This replaces any earlier onChange handler
    // of the server.
    server.onChange = [this](const SteamConnectionStatus& status) {
      if (status.eState == ESteamConnectionState::Connecting && status.hListenSocket == hListen) {
        hServerConn = status.hConn;
        EXPECT_EQ(server.sockets.acceptConnection(status.hConn), ESteamResult::OK);
      }
    };
  }

  HSteamNetConnection connect(SteamConnectOptions options = {}, uint64_t uHostId = 0) {
    options.sAddress = sAddress;
    // An id of 0 means the server's own; another id still dials the same address.
    return client.sockets.connectP2P(uHostId != 0 ? uHostId : server.identity.getUserId(), 0, options);
  }

  // Listen, accept and connect; both sides Connected.
  void connectBoth(const SteamConnectOptions& options = {}) {
    listen(options);
    autoAccept();
    hClientConn = connect(options);
    ASSERT_NE(hClientConn, 0u);
    ASSERT_TRUE(pumpUntil([&] {
      return client.sockets.getConnectionState(hClientConn) == ESteamConnectionState::Connected &&
             hServerConn != 0 &&
             server.sockets.getConnectionState(hServerConn) == ESteamConnectionState::Connected;
    }));
  }

  // Receives on one side until n messages arrived or the rounds run out.
  std::vector<SteamMessagePtr> receive(SteamEndpoint& side, HSteamNetConnection hConn, size_t uCount,
                                       int iMaxRounds = 3000) {
    std::vector<SteamMessagePtr> vec;
    pumpUntil(
        [&] {
          // The condition itself does the receiving, once per round after the callbacks. On a
          // timeout the caller gets what came, so it should check the size.
          side.sockets.receiveMessagesOnConnection(hConn, vec, 64);
          return vec.size() >= uCount;
        },
        iMaxRounds);
    return vec;
  }

  // Declared first, so it outlives both endpoints and their teardown.
  LogCapture log;
  SteamEndpoint server;
  SteamEndpoint client;
  HSteamListenSocket hListen = 0;
  std::string sAddress;
  HSteamNetConnection hClientConn = 0;
  HSteamNetConnection hServerConn = 0;
};
