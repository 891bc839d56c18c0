/*
 * Drives LoopbackTransport endpoints on a shared LoopbackNetwork through connecting, sending,
 * closing and failing, all from the test body. Status changes are gathered by a Recorder and
 * checked after runCallbacks has been called on the endpoint concerned, so the order of those
 * calls is part of each scenario. Messages take another path: they are pulled with
 * receiveMessagesOnConnection, with no runCallbacks between send and receive.
 */
#include <gtest/gtest.h>

#include "network/LoopbackTransport.h"

namespace loopback_transport_tests {

namespace {

struct Recorder {
  std::vector<NetConnectionStatusChanged> vecChanges;
  void attach(NetTransport& transport) {
    // The callback keeps a pointer to this Recorder, so a Recorder must stay where it is once
    // attached.
    transport.setStatusCallback(
        [this](const NetConnectionStatusChanged& change) { vecChanges.push_back(change); });
  }
};

TEST(LoopbackTransport, ConnectAcceptSendAndCloseInOrder) {
  LoopbackNetwork network;
  LoopbackTransport host(network, 100);
  LoopbackTransport client(network, 200);
  Recorder hostLog, clientLog;
  hostLog.attach(host);
  clientLog.attach(client);

  NetListenSocket hSocket = host.createListenSocket(0, {});
  NetConnection hClient = client.connect(100, 0, {});
  ASSERT_NE(hClient, kNetConnectionInvalid);
  host.runCallbacks();
  ASSERT_EQ(hostLog.vecChanges.size(), 1u);
  const auto incoming = hostLog.vecChanges[0];
  EXPECT_EQ(incoming.eState, NetConnectionState::Connecting);
  EXPECT_EQ(incoming.hListenSocket, hSocket);
  EXPECT_EQ(incoming.uRemoteUserId, 200u);
  // Nothing travels before the host accepts.
  EXPECT_EQ(client.sendMessageToConnection(hClient, "x", 1, 9), NetResult::InvalidState);
  EXPECT_EQ(host.acceptConnection(incoming.hConn), NetResult::OK);
  client.runCallbacks();
  ASSERT_EQ(clientLog.vecChanges.back().eState, NetConnectionState::Connected);

  for (uint8_t i = 1; i <= 3; ++i)
    EXPECT_EQ(client.sendMessageToConnection(hClient, &i, 1, 9), NetResult::OK);
  std::vector<NetMessagePtr> vecMessages;
  EXPECT_EQ(host.receiveMessagesOnConnection(incoming.hConn, vecMessages, 2), 2);
  // The second call may take 64 but gets the one message left. It lands behind the first two
  // because the vector is not cleared: 2 + 1 = 3.
  EXPECT_EQ(host.receiveMessagesOnConnection(incoming.hConn, vecMessages, 64), 1);
  ASSERT_EQ(vecMessages.size(), 3u);
  for (uint8_t i = 0; i < 3; ++i) {
    EXPECT_EQ(vecMessages[i]->getData()[0], i + 1);
    EXPECT_EQ(vecMessages[i]->getPeerUserId(), 200u);
  }

  EXPECT_TRUE(host.closeConnection(incoming.hConn, 1007, "Kicked", true));
  client.runCallbacks();
  EXPECT_EQ(clientLog.vecChanges.back().eState, NetConnectionState::ClosedByPeer);
  EXPECT_EQ(clientLog.vecChanges.back().iEndReason, 1007);
  EXPECT_EQ(clientLog.vecChanges.back().sEndDebug, "Kicked");
  host.runCallbacks();
  EXPECT_EQ(hostLog.vecChanges.back().eState, NetConnectionState::None);
  // After the host's own close its handle is dead, which shows as a count of -1.
  EXPECT_EQ(host.receiveMessagesOnConnection(incoming.hConn, vecMessages, 64), -1);
}

TEST(LoopbackTransport, ConnectToNobodyFailsAndPairIsConnectedAtOnce) {
  LoopbackNetwork network;
  LoopbackTransport client(network, 200);
  Recorder log;
  log.attach(client);
  NetConnection hConn = client.connect(999, 0, {});
  client.runCallbacks();
  ASSERT_FALSE(log.vecChanges.empty());
  EXPECT_EQ(log.vecChanges.back().eState, NetConnectionState::ProblemDetectedLocally);
  // connect still hands out a handle; the failure comes later, as a status change naming that
  // handle.
  EXPECT_EQ(log.vecChanges.back().hConn, hConn);

  NetConnection hA = 0, hB = 0;
  ASSERT_TRUE(client.createSocketPair(hA, hB, 200, 200));
  EXPECT_EQ(client.getConnectionState(hA), NetConnectionState::Connected);
  uint8_t uByte = 7;
  EXPECT_EQ(client.sendMessageToConnection(hB, &uByte, 1, 9), NetResult::OK);
  std::vector<NetMessagePtr> vecMessages;
  EXPECT_EQ(client.receiveMessagesOnConnection(hA, vecMessages, 64), 1);
  // Only the length is over the limit. The buffer holds a single byte, so the size must be refused
  // before any data is copied.
  EXPECT_EQ(client.sendMessageToConnection(hA, &uByte, kNetMaxMessageSize + 1, 9), NetResult::InvalidParam);
}

} // namespace

} // namespace loopback_transport_tests
