/*
 * Drives two socket endpoints, a listening host and a client, over loopback and checks the
 * connection's life from the identity proof to the close. A client first proves its id, then the
 * host sees Connecting and accepts, and only then may messages flow. State changes are queued and
 * reach the owner through runCallbacks, while messages are fetched by handle. Most tests share a
 * fixture that pumps both ends until a condition holds; some pump one end only, to imitate a
 * silent peer or to show what waits for service. Test faults set on an endpoint spoil its
 * handshake or its next message, so the other side's refusal can be seen in the log.
 */
#include "support/CaseNames.h"
#include "support/SteamTestSupport.h"

#include <enet/enet.h>

#include <cstring>
#include <numeric>

namespace steam_sockets_test {

namespace {

// Repeatable test bytes. i * 31 alone repeats after 256 bytes, so i >> 8 shifts each block by one:
// with seed 0, byte 0 is 0, byte 1 is 31, byte 9 is 279 - 256 = 23, and byte 256 is 1 instead of
// 0. Blocks lost or swapped in transit therefore show up in the comparison.
std::vector<uint8_t> pattern(size_t uSize, uint8_t uSeed) {
  std::vector<uint8_t> vec(uSize);
  for (size_t i = 0; i < uSize; ++i)
    vec[i] = static_cast<uint8_t>(uSeed + i * 31 + (i >> 8));
  return vec;
}

} // namespace

TEST_F(SteamPairFixture, ConnectReportsTheVerifiedIdsOnBothSides) {
  connectBoth();
  const SteamConnectionStatus* pAsking = server.last(ESteamConnectionState::Connecting);
  ASSERT_NE(pAsking, nullptr);
  // The id is already known when the host is asked to accept, so the owner can decide by user and
  // not merely by address.
  EXPECT_EQ(pAsking->uRemoteUserId, client.identity.getUserId());
  EXPECT_EQ(pAsking->hListenSocket, hListen);
  EXPECT_EQ(server.sockets.getConnectionUserId(hServerConn), client.identity.getUserId());
  EXPECT_EQ(client.sockets.getConnectionUserId(hClientConn), server.identity.getUserId());
  EXPECT_TRUE(client.saw(hClientConn, ESteamConnectionState::Connecting));
  EXPECT_TRUE(client.saw(hClientConn, ESteamConnectionState::Connected));
}

TEST_F(SteamPairFixture, UnacceptedConnectionCarriesNoMessages) {
  listen();
  hClientConn = connect();
  ASSERT_TRUE(pumpUntil([&] { return server.last(ESteamConnectionState::Connecting) != nullptr; }));
  HSteamNetConnection hAsking = server.last(ESteamConnectionState::Connecting)->hConn;
  // Neither side may send before the host accepted.
  uint8_t uByte = 17;
  // InvalidState means that the connection exists but is not open yet; a handle that has ended or
  // was never known gives NoConnection instead.
  EXPECT_EQ(client.sockets.sendMessageToConnection(hClientConn, &uByte, 1, 9), ESteamResult::InvalidState);
  EXPECT_EQ(server.sockets.sendMessageToConnection(hAsking, &uByte, 1, 9), ESteamResult::InvalidState);
  // The host refuses: the client hears the reason.
  ASSERT_TRUE(server.sockets.closeConnection(hAsking, 1004, "Denied", true));
  ASSERT_TRUE(pumpUntil([&] { return client.last(ESteamConnectionState::ClosedByPeer) != nullptr; }));
  EXPECT_EQ(client.last(ESteamConnectionState::ClosedByPeer)->iEndReason, 1004);
  EXPECT_EQ(client.last(ESteamConnectionState::ClosedByPeer)->sEndDebug, "Denied");
}

TEST_F(SteamPairFixture, ReliableMessagesArriveCompleteInOrderAndInBatches) {
  connectBoth();
  constexpr int kCount = 300;
  for (int i = 0; i < kCount; ++i) {
    // Sizes run from 1 to 5000 bytes in a scattered order: message 0 has 1 byte, message 1 has
    // 978, message 6 has 863, since 5862 % 5000 = 862. Small messages thus travel among ones too
    // large for a single Ethernet frame.
    std::vector<uint8_t> vec = pattern(1 + (i * 977) % 5000, static_cast<uint8_t>(i));
    // The index goes into the first bytes to tell the messages apart. min() is needed for message
    // 0, whose one byte is shorter than an int.
    std::memcpy(vec.data(), &i, std::min(sizeof(i), vec.size()));
    ASSERT_EQ(
        client.sockets.sendMessageToConnection(hClientConn, vec.data(), static_cast<uint32_t>(vec.size()), 8),
        ESteamResult::OK);
  }
  std::vector<SteamMessagePtr> vecAll;
  int32_t iLargestBatch = 0;
  pumpUntil([&] {
    // Appends to vecAll and returns how many it added, at most 64 per call, so 300 messages need
    // at least five calls.
    int32_t iGot = server.sockets.receiveMessagesOnConnection(hServerConn, vecAll, 64);
    iLargestBatch = std::max(iLargestBatch, iGot);
    return vecAll.size() >= static_cast<size_t>(kCount);
  });
  ASSERT_EQ(vecAll.size(), static_cast<size_t>(kCount));
  EXPECT_LE(iLargestBatch, 64);
  EXPECT_GT(iLargestBatch, 1); // several messages come in one call
  for (int i = 0; i < kCount; ++i) {
    // Built by the same steps as the sent message, so position i must hold message i in full; a
    // swap, a gap or a duplicate fails at the first index it touches.
    std::vector<uint8_t> expected = pattern(1 + (i * 977) % 5000, static_cast<uint8_t>(i));
    std::memcpy(expected.data(), &i, std::min(sizeof(i), expected.size()));
    ASSERT_EQ(vecAll[i]->vecData, expected) << "message " << i;
    EXPECT_EQ(vecAll[i]->uPeerUserId, client.identity.getUserId());
    EXPECT_EQ(vecAll[i]->hConn, hServerConn);
  }
}

TEST_F(SteamPairFixture, UnreliableMessagesArriveIntactAndOnce) {
  connectBoth();
  for (uint8_t i = 0; i < 20; ++i) {
    std::vector<uint8_t> vec = pattern(100 + i, i);
    vec[0] = i;
    ASSERT_EQ(
        server.sockets.sendMessageToConnection(hServerConn, vec.data(), static_cast<uint32_t>(vec.size()), 1),
        ESteamResult::OK);
  }
  // Unreliable messages may be lost or come out of order, so the test asks for 20 but checks only
  // those that came.
  std::vector<SteamMessagePtr> vec = receive(client, hClientConn, 20, 500);
  ASSERT_FALSE(vec.empty()); // loopback loses nothing in practice, but only one is promised
  std::vector<bool> seen(20, false);
  for (const auto& pMessage : vec) {
    // The first byte tells which message this is. It is checked against 20 before it is used as an
    // index into seen, and from it the expected length, 100 + i, and content are rebuilt.
    uint8_t i = pMessage->vecData[0];
    ASSERT_LT(i, 20);
    EXPECT_FALSE(seen[i]) << "duplicate " << int(i);
    seen[i] = true;
    std::vector<uint8_t> expected = pattern(100 + i, i);
    expected[0] = i;
    EXPECT_EQ(pMessage->vecData, expected);
  }
}

TEST_F(SteamPairFixture, SizeLimitIsEnforcedAtBothEnds) {
  connectBoth();
  std::vector<uint8_t> vecLargest = pattern(k_cbMaxSteamNetworkingSocketsMessageSizeSend, 3);
  std::vector<uint8_t> vecTooLarge(k_cbMaxSteamNetworkingSocketsMessageSizeSend + 1, 1);
  // The three bad calls are one byte too many, a length of zero and a null pointer. None of them
  // may send anything or harm the connection: the largest allowed message, sent next, must be the
  // only one to arrive.
  EXPECT_EQ(client.sockets.sendMessageToConnection(hClientConn, vecTooLarge.data(),
                                                   static_cast<uint32_t>(vecTooLarge.size()), 9),
            ESteamResult::InvalidParam);
  EXPECT_EQ(client.sockets.sendMessageToConnection(hClientConn, vecTooLarge.data(), 0, 9),
            ESteamResult::InvalidParam);
  EXPECT_EQ(client.sockets.sendMessageToConnection(hClientConn, nullptr, 1, 9), ESteamResult::InvalidParam);
  ASSERT_EQ(client.sockets.sendMessageToConnection(hClientConn, vecLargest.data(),
                                                   static_cast<uint32_t>(vecLargest.size()), 9),
            ESteamResult::OK);
  std::vector<SteamMessagePtr> vec = receive(server, hServerConn, 1);
  ASSERT_EQ(vec.size(), 1u);
  EXPECT_EQ(vec[0]->vecData, vecLargest);
}

TEST_F(SteamPairFixture, SendBufferLimitRefusesWithLimitExceeded) {
  SteamConnectOptions options;
  // 65536 bytes hold three messages of 20000, 60000 in all; a fourth would make 80000 and is
  // refused. The client is not pumped during the loop, so nothing drains in the meantime and the
  // count is exact.
  options.iSendBufferSize = 64 * 1024;
  connectBoth(options);
  std::vector<uint8_t> vec(20000, 7);
  ESteamResult eLast = ESteamResult::OK;
  int iSent = 0;
  for (int i = 0; i < 10 && eLast == ESteamResult::OK; ++i) {
    eLast =
        client.sockets.sendMessageToConnection(hClientConn, vec.data(), static_cast<uint32_t>(vec.size()), 8);
    if (eLast == ESteamResult::OK) ++iSent;
  }
  EXPECT_EQ(eLast, ESteamResult::LimitExceeded);
  EXPECT_EQ(iSent, 3);
  // Once delivered, the buffer is free again.
  ASSERT_EQ(receive(server, hServerConn, 3).size(), 3u);
  // The condition itself sends. It is tried again until the client has learnt of the delivery and
  // has room, and it ends with the first send that is accepted.
  EXPECT_TRUE(pumpUntil([&] {
    return client.sockets.sendMessageToConnection(hClientConn, vec.data(), 20000, 8) == ESteamResult::OK;
  }));
}

TEST_F(SteamPairFixture, FlushSendsWhatWaitsWithoutService) {
  connectBoth();
  uint8_t arr[3] = {17, 2, 3};
  // Without the no-delay flag the message waits for the next service of the client.
  ASSERT_EQ(client.sockets.sendMessageToConnection(hClientConn, arr, sizeof(arr), 8), ESteamResult::OK);
  std::vector<SteamMessagePtr> vec;
  // Only the server is driven here, for about 100 ms. A message arriving now would mean that the
  // send had not waited.
  for (int i = 0; i < 100; ++i) {
    server.sockets.receiveMessagesOnConnection(hServerConn, vec, 64);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(vec.empty());
  EXPECT_EQ(client.sockets.flushMessagesOnConnection(hClientConn), ESteamResult::OK);
  // The client is still not serviced, so whatever arrives was sent by the flush alone. The loop
  // gives it up to 2000 rounds of a millisecond and stops at the first message.
  for (int i = 0; i < 2000 && vec.empty(); ++i) {
    server.sockets.receiveMessagesOnConnection(hServerConn, vec, 64);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(vec.size(), 1u);
  EXPECT_EQ(vec[0]->vecData, std::vector<uint8_t>(arr, arr + 3));
  EXPECT_EQ(client.sockets.flushMessagesOnConnection(12345), ESteamResult::NoConnection);
}

TEST_F(SteamPairFixture, CloseWithReasonReachesThePeerAfterLingeringMessages) {
  connectBoth();
  // Large enough to need many packets, so the close that follows at once overtakes data still on
  // its way. The last argument of closeConnection, true, asks it to linger until that data is out.
  std::vector<uint8_t> vec = pattern(200000, 9);
  ASSERT_EQ(
      server.sockets.sendMessageToConnection(hServerConn, vec.data(), static_cast<uint32_t>(vec.size()), 8),
      ESteamResult::OK);
  ASSERT_TRUE(server.sockets.closeConnection(hServerConn, 1007, "Kicked", true));
  // For the closer the handle ends at once, although data still lingers, and closing it a second
  // time fails.
  EXPECT_EQ(server.sockets.getConnectionState(hServerConn), ESteamConnectionState::None);
  EXPECT_FALSE(server.sockets.closeConnection(hServerConn, 1007, "Kicked", true));
  ASSERT_TRUE(pumpUntil([&] { return client.last(ESteamConnectionState::ClosedByPeer) != nullptr; }));
  const SteamConnectionStatus* pClosed = client.last(ESteamConnectionState::ClosedByPeer);
  EXPECT_EQ(pClosed->iEndReason, 1007);
  EXPECT_EQ(pClosed->sEndDebug, "Kicked");
  EXPECT_EQ(pClosed->uRemoteUserId, server.identity.getUserId());
  // What was queued before the close is still delivered and readable.
  std::vector<SteamMessagePtr> vecGot = client.receiveAll(hClientConn);
  ASSERT_EQ(vecGot.size(), 1u);
  EXPECT_EQ(vecGot[0]->vecData, vec);
  uint8_t uByte = 17;
  // The peer's close ends sending but not reading: the client's handle stays valid until the
  // client closes it too.
  EXPECT_EQ(client.sockets.sendMessageToConnection(hClientConn, &uByte, 1, 9), ESteamResult::NoConnection);
  // The closer hears None for its own handle once it is gone.
  EXPECT_TRUE(server.saw(hServerConn, ESteamConnectionState::None));
  EXPECT_TRUE(client.sockets.closeConnection(hClientConn, 1002, "ClosedByPeer", true));
  EXPECT_EQ(client.receiveAll(hClientConn).size(), 0u);
  std::vector<SteamMessagePtr> vecNone;
  // After the client's own close the handle is unknown, and -1 tells that apart from 0, an open
  // connection with nothing waiting.
  EXPECT_EQ(client.sockets.receiveMessagesOnConnection(hClientConn, vecNone, 64), -1);
}

TEST_F(SteamPairFixture, InitialTimeOutEndsAConnectionThatNeverOpens) {
  listen(); // the host never services its socket
  SteamConnectOptions options;
  options.iTimeoutInitialMs = 200;
  hClientConn = connect(options);
  // connect still returns a handle, because nothing has failed yet; the time-out is reported later
  // as a state change on that handle.
  ASSERT_NE(hClientConn, 0u);
  // Only the client is pumped, for up to 3000 ms, which leaves ample room beyond the time-out of
  // 200 ms.
  ASSERT_TRUE(pumpUntil([&] { return client.last(ESteamConnectionState::ProblemDetectedLocally) != nullptr; },
                        3000, false, true));
  EXPECT_EQ(client.last(ESteamConnectionState::ProblemDetectedLocally)->hConn, hClientConn);
  EXPECT_TRUE(log.contains("timed out while connecting"));
}

TEST_F(SteamPairFixture, ConnectedTimeOutNoticesASilentPeer) {
  SteamConnectOptions options;
  options.iTimeoutConnectedMs = 600;
  connectBoth(options);
  // The host stops servicing; the client notices within its time-out.
  ASSERT_TRUE(pumpUntil([&] { return client.last(ESteamConnectionState::ProblemDetectedLocally) != nullptr; },
                        4000, false, true));
  // The handle is kept in this state after the time-out, so the owner can still ask what happened
  // to it.
  EXPECT_EQ(client.sockets.getConnectionState(hClientConn), ESteamConnectionState::ProblemDetectedLocally);
}

TEST_F(SteamPairFixture, ConnectWithoutAddressUsesTheResolverOrFails) {
  listen();
  autoAccept();
  // Without a known address the call fails at once with handle 0 and a log line, and no connection
  // is begun.
  EXPECT_EQ(client.sockets.connectP2P(server.identity.getUserId(), 0, {}), 0u);
  EXPECT_TRUE(log.contains("No address known for user " + std::to_string(server.identity.getUserId())));
  // An empty string is the resolver's way of saying that it does not know the user. It is asked
  // only when connectP2P is given no address.
  client.sockets.setAddressResolver(
      [this](uint64_t uUser) { return uUser == server.identity.getUserId() ? sAddress : std::string(); });
  hClientConn = client.sockets.connectP2P(server.identity.getUserId(), 0, {});
  ASSERT_NE(hClientConn, 0u);
  EXPECT_TRUE(pumpUntil(
      [&] { return client.sockets.getConnectionState(hClientConn) == ESteamConnectionState::Connected; }));
}

// A peer that cannot prove its id never reaches the host's owner and is closed with a logged reason.
struct ProofCase {
  const char* szName;
  // The faults are given to the end that misbehaves, so the opposite end is the one that has to
  // notice.
  uint32_t uClientFaults;
  uint32_t uServerFaults;
  bool bWrongHostId;
  const char* szLogged;
};

class SteamProofTest : public SteamPairFixture, public ::testing::WithParamInterface<ProofCase> {};

TEST_P(SteamProofTest, PeerFailingTheProofIsRefused) {
  const ProofCase& c = GetParam();
  // Faults are set before listening and connecting, because they act on the handshake.
  client.sockets.setTestFaults(c.uClientFaults);
  server.sockets.setTestFaults(c.uServerFaults);
  listen();
  autoAccept();
  SteamConnectOptions options;
  options.iTimeoutInitialMs = 2000;
  // Asking for the host's id plus one makes an honest host the wrong one; in the other cases the 0
  // names no particular id.
  hClientConn = connect(options, c.bWrongHostId ? server.identity.getUserId() + 1 : 0);
  ASSERT_NE(hClientConn, 0u);
  // Either final state is accepted: the end that finds the fault closes, so the client sees a
  // local problem or a close by its peer, depending on the case.
  ASSERT_TRUE(pumpUntil([&] {
    ESteamConnectionState e = client.sockets.getConnectionState(hClientConn);
    return e == ESteamConnectionState::ClosedByPeer || e == ESteamConnectionState::ProblemDetectedLocally;
  }));
  EXPECT_FALSE(client.saw(hClientConn, ESteamConnectionState::Connected));
  if (c.uClientFaults != 0) {
    // The host's owner never heard of the impostor.
    EXPECT_EQ(server.last(ESteamConnectionState::Connecting), nullptr);
  }
  EXPECT_TRUE(log.contains(c.szLogged)) << c.szName;
}

// The first two cases spoil the client's proof and the next two the host's. In the last one both
// proofs are good, but the id that was proven is not the one the client asked for.
INSTANTIATE_TEST_SUITE_P(
    Identity, SteamProofTest,
    ::testing::Values(
        ProofCase{"ForgedClientId", SteamSockets::Fault_ForgedUserId, 0, false, "does not belong to its key"},
        ProofCase{"BadClientSignature", SteamSockets::Fault_BadSignature, 0, false, "bad signature"},
        ProofCase{"ForgedHostId", 0, SteamSockets::Fault_ForgedUserId, false, "does not belong to its key"},
        ProofCase{"BadHostSignature", 0, SteamSockets::Fault_BadSignature, false, "bad signature"},
        ProofCase{"HostIsSomebodyElse", 0, 0, true, "host is user"}),
    NameField<&ProofCase::szName>());

TEST_F(SteamPairFixture, TamperedCiphertextIsDroppedAndTheConnectionGoesOn) {
  connectBoth();
  uint8_t arrFirst[4] = {17, 1, 1, 1};
  uint8_t arrSecond[4] = {17, 2, 2, 2};
  // The fault spoils one message only, so arrFirst is damaged and arrSecond goes out intact. That
  // the second is accepted shows that the receiver tolerates a gap after a dropped message.
  client.sockets.setTestFaults(SteamSockets::Fault_TamperNextMessage);
  ASSERT_EQ(client.sockets.sendMessageToConnection(hClientConn, arrFirst, 4, 9), ESteamResult::OK);
  ASSERT_EQ(client.sockets.sendMessageToConnection(hClientConn, arrSecond, 4, 9), ESteamResult::OK);
  std::vector<SteamMessagePtr> vec = receive(server, hServerConn, 1);
  ASSERT_EQ(vec.size(), 1u);
  EXPECT_EQ(vec[0]->vecData, std::vector<uint8_t>(arrSecond, arrSecond + 4));
  EXPECT_TRUE(log.contains("failed authentication"));
  // The log line names the sender, whose id has been proven by this time.
  EXPECT_TRUE(log.contains(std::to_string(client.identity.getUserId())));
  EXPECT_EQ(server.sockets.getConnectionState(hServerConn), ESteamConnectionState::Connected);
}

TEST_F(SteamPairFixture, ReplayedDatagramIsDropped) {
  connectBoth();
  // The replay check must hold for both kinds of sending, reliable with 9 and unreliable with 1.
  for (int32_t iFlags : {9, 1}) {
    // Without this the second round would find the "replayed" line left by the first.
    log.clear();
    uint8_t arr[2] = {17, static_cast<uint8_t>(iFlags)};
    uint8_t arrAfter[2] = {18, static_cast<uint8_t>(iFlags)};
    client.sockets.setTestFaults(SteamSockets::Fault_ReplayNextMessage);
    ASSERT_EQ(client.sockets.sendMessageToConnection(hClientConn, arr, 2, iFlags), ESteamResult::OK);
    ASSERT_EQ(client.sockets.sendMessageToConnection(hClientConn, arrAfter, 2, 9), ESteamResult::OK);
    std::vector<SteamMessagePtr> vec = receive(server, hServerConn, 2);
    // Let a late copy arrive if there were one.
    for (int i = 0; i < 50; ++i) {
      server.sockets.receiveMessagesOnConnection(hServerConn, vec, 64);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    size_t uCopies = 0;
    for (const auto& pMessage : vec)
      uCopies += pMessage->vecData == std::vector<uint8_t>(arr, arr + 2) ? 1 : 0;
    // Two copies are wrong with either flag. Exactly one can be demanded only of reliable sending,
    // since an unreliable message may be lost altogether.
    EXPECT_LE(uCopies, 1u) << "flags " << iFlags;
    if (iFlags == 9) {
      EXPECT_EQ(uCopies, 1u);
    }
    EXPECT_TRUE(log.contains("replayed")) << "flags " << iFlags;
  }
}

TEST_F(SteamPairFixture, MalformedDatagramsAreDroppedWithoutHarm) {
  connectBoth();
  // A raw peer that speaks ENet but not the handshake.
  ENetHost* pRaw = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_NE(pRaw, nullptr);
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  // The host's port was chosen at run time, so it is read from the text after the last colon of
  // the address.
  address.port = static_cast<enet_uint16>(std::stoi(sAddress.substr(sAddress.rfind(':') + 1)));
  ENetPeer* pPeer = enet_host_connect(pRaw, &address, 2, 0);
  ASSERT_NE(pPeer, nullptr);
  bool bConnected = false;
  // The raw host has to be serviced inside the condition, as the fixture pumps only its own two
  // endpoints. ENet hands received packets to the caller, who must destroy them.
  pumpUntil([&] {
    ENetEvent event;
    while (enet_host_service(pRaw, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) bConnected = true;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    return bConnected;
  });
  ASSERT_TRUE(bConnected);
  // The size is 100 bytes over the message limit, and the leading 3 marks it as a sealed message
  // like the first two entries below.
  std::vector<uint8_t> vecOversized(k_cbMaxSteamNetworkingSocketsMessageSizeSend + 100, 0);
  vecOversized[0] = 3;
  const std::vector<std::vector<uint8_t>> vecJunk = {
      std::vector<uint8_t>(40, 3), // sealed before any proof
      {3, 0, 0, 0},                // truncated seal
      vecOversized,                // larger than any message
      {0x7f, 1, 2},                // unknown type
      {1, 1, 2, 3},                // truncated handshake: ends the raw peer
  };
  // All go reliably on one channel, so they arrive in this order. The truncated handshake must
  // stay last, because it ends the raw peer; its log line therefore also shows that the earlier
  // ones were handled.
  for (const auto& junk : vecJunk) {
    enet_peer_send(pPeer, 0, enet_packet_create(junk.data(), junk.size(), ENET_PACKET_FLAG_RELIABLE));
  }
  enet_host_flush(pRaw);
  pumpUntil([&] {
    ENetEvent event;
    while (enet_host_service(pRaw, &event, 0) > 0)
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    return log.contains("malformed handshake");
  });
  EXPECT_TRUE(log.contains("malformed handshake"));
  // Just the 40-byte datagram gets this far. The truncated and the oversized one also begin with 3
  // but are dropped as malformed before the question of identity arises.
  EXPECT_EQ(log.count("before its identity was proven"), 1u);
  // Each line names where the datagram came from.
  EXPECT_TRUE(log.contains("Dropped a malformed datagram of 4 bytes from unverified peer (127.0.0.1:"));
  EXPECT_TRUE(log.contains("Dropped a malformed datagram of " + std::to_string(vecOversized.size()) +
                           " bytes from unverified peer (127.0.0.1:"));
  EXPECT_TRUE(log.contains("Dropped a malformed datagram of 3 bytes from unverified peer (127.0.0.1:"));
  enet_host_destroy(pRaw);
  // The proper connection is untouched.
  uint8_t arr[2] = {17, 5};
  ASSERT_EQ(client.sockets.sendMessageToConnection(hClientConn, arr, 2, 9), ESteamResult::OK);
  EXPECT_EQ(receive(server, hServerConn, 1).size(), 1u);
  EXPECT_EQ(server.sockets.getConnectionState(hServerConn), ESteamConnectionState::Connected);
  EXPECT_EQ(server.vecChanges.size(), 2u); // Connecting and Connected of the proper client only
}

TEST(SteamSocketPair, CarriesMessagesBothWaysAndReportsTheClose) {
  LogCapture log;
  SteamEndpoint host;
  HSteamNetConnection hClient = 0;
  HSteamNetConnection hServer = 0;
  const uint64_t uId = host.identity.getUserId();
  // Joins two handles inside one endpoint, with no listening, proof or accept, so both are
  // Connected as soon as the call returns. Both ends carry the same user id here, as when a host
  // plays in its own game.
  ASSERT_TRUE(host.sockets.createSocketPair(hClient, hServer, uId, uId));
  EXPECT_EQ(host.sockets.getConnectionState(hClient), ESteamConnectionState::Connected);
  EXPECT_EQ(host.sockets.getConnectionState(hServer), ESteamConnectionState::Connected);
  uint8_t arrUp[2] = {1, 0};
  uint8_t arrDown[3] = {2, 4, 5};
  ASSERT_EQ(host.sockets.sendMessageToConnection(hClient, arrUp, 2, 9), ESteamResult::OK);
  ASSERT_EQ(host.sockets.sendMessageToConnection(hServer, arrDown, 3, 1), ESteamResult::OK);
  auto vecAtServer = host.receiveAll(hServer);
  auto vecAtClient = host.receiveAll(hClient);
  ASSERT_EQ(vecAtServer.size(), 1u);
  ASSERT_EQ(vecAtClient.size(), 1u);
  EXPECT_EQ(vecAtServer[0]->vecData, std::vector<uint8_t>(arrUp, arrUp + 2));
  EXPECT_EQ(vecAtServer[0]->uPeerUserId, uId);
  EXPECT_EQ(vecAtClient[0]->vecData, std::vector<uint8_t>(arrDown, arrDown + 3));
  // The size limit is the same as for a connection over the network.
  std::vector<uint8_t> vecTooLarge(k_cbMaxSteamNetworkingSocketsMessageSizeSend + 1);
  EXPECT_EQ(host.sockets.sendMessageToConnection(hClient, vecTooLarge.data(),
                                                 static_cast<uint32_t>(vecTooLarge.size()), 9),
            ESteamResult::InvalidParam);
  // No opening changes are posted for a pair.
  host.sockets.runCallbacks();
  EXPECT_TRUE(host.vecChanges.empty());
  ASSERT_TRUE(host.sockets.closeConnection(hClient, 1001, "Closed", true));
  host.sockets.runCallbacks();
  ASSERT_NE(host.last(ESteamConnectionState::ClosedByPeer), nullptr);
  EXPECT_EQ(host.last(ESteamConnectionState::ClosedByPeer)->hConn, hServer);
  EXPECT_EQ(host.last(ESteamConnectionState::ClosedByPeer)->iEndReason, 1001);
  // A pair came from no listen socket, so the field is 0 and cannot tell the owner where the
  // connection belongs.
  EXPECT_EQ(host.last(ESteamConnectionState::ClosedByPeer)->hListenSocket, 0u);
  EXPECT_EQ(host.sockets.sendMessageToConnection(hServer, arrDown, 3, 9), ESteamResult::NoConnection);
  EXPECT_TRUE(host.saw(hClient, ESteamConnectionState::None));
}

TEST(SteamSocketsCallbacks, ChangesArriveOnlyFromRunCallbacksInOrder) {
  SteamEndpoint host;
  HSteamNetConnection hA = 0;
  HSteamNetConnection hB = 0;
  host.sockets.createSocketPair(hA, hB, 1, 2);
  host.sockets.closeConnection(hA, 1001, "Closed", true);
  host.sockets.closeConnection(hB, 1002, "ClosedByPeer", true);
  EXPECT_TRUE(host.vecChanges.empty());
  host.sockets.runCallbacks();
  ASSERT_EQ(host.vecChanges.size(), 3u);
  // Three changes were queued by the two closes. Closing hA first tells hB that its peer has gone,
  // then ends hA with None; closing hB afterwards adds only its own None, as no peer is left to
  // tell.
  EXPECT_EQ(host.vecChanges[0].hConn, hB);
  EXPECT_EQ(host.vecChanges[0].eState, ESteamConnectionState::ClosedByPeer);
  EXPECT_EQ(host.vecChanges[1].hConn, hA);
  EXPECT_EQ(host.vecChanges[1].eState, ESteamConnectionState::None);
  EXPECT_EQ(host.vecChanges[2].hConn, hB);
  EXPECT_EQ(host.vecChanges[2].eState, ESteamConnectionState::None);
}

TEST_F(SteamPairFixture, CloseWithoutLingerStillTellsTheReason) {
  connectBoth();
  // With linger off, waiting messages need not be delivered, but the code and text of the reason
  // must still reach the client.
  ASSERT_TRUE(server.sockets.closeConnection(hServerConn, 1008, "Reconnected", false));
  ASSERT_TRUE(pumpUntil([&] { return client.last(ESteamConnectionState::ClosedByPeer) != nullptr; }));
  EXPECT_EQ(client.last(ESteamConnectionState::ClosedByPeer)->iEndReason, 1008);
  EXPECT_EQ(client.last(ESteamConnectionState::ClosedByPeer)->sEndDebug, "Reconnected");
}

TEST_F(SteamPairFixture, ClosingTheListenSocketEndsItsConnectionsQuietly) {
  connectBoth();
  // Counted before the close, because connecting has already added entries; only a change after
  // this point matters.
  const size_t uChangesBefore = server.vecChanges.size();
  ASSERT_TRUE(server.sockets.closeListenSocket(hListen));
  EXPECT_FALSE(server.sockets.closeListenSocket(hListen));
  EXPECT_EQ(server.sockets.getConnectionState(hServerConn), ESteamConnectionState::None);
  // The client may learn of it as a close by the peer or as a local problem, so the test accepts
  // both.
  ASSERT_TRUE(pumpUntil([&] {
    ESteamConnectionState e = client.sockets.getConnectionState(hClientConn);
    return e == ESteamConnectionState::ClosedByPeer || e == ESteamConnectionState::ProblemDetectedLocally;
  }));
  // Unlike closeConnection, which posts None for the closed handle, closing the listen socket
  // posts nothing for its connections. An owner has to drop those handles itself.
  EXPECT_EQ(server.vecChanges.size(), uChangesBefore);
  EXPECT_EQ(server.sockets.getListenAddress(hListen), "");
}

} // namespace steam_sockets_test
