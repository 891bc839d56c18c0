#pragma once
// Connections between 64-bit users over UDP (ENet), in place of the platform's networking sockets.
//
// Every remote connection first runs a handshake: each side sends its identity key, an ephemeral
// key-exchange key and a random challenge, then signs the other side's challenge together with both
// exchange keys. A peer whose claimed id does not belong to its key, or whose signature fails, is
// closed with a logged reason and never reaches the owner. Everything after the handshake is
// encrypted and authenticated with the agreed session keys (one per direction, counter nonces that
// never repeat, replayed or tampered datagrams dropped with a log line naming the peer).
// An incoming connection is reported to the owner as Connecting with its verified user id only
// after the handshake, so access decisions always see a proven id.
//
// The in-process socket pair (the host's own client) runs in memory, without any of that.
//
// Threading: main thread only. Sockets are serviced inside runCallbacks,
// receiveMessagesOnConnection and flushMessagesOnConnection; state changes reach the status
// callback only from runCallbacks, in the order they happened.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SteamIdentity;

using HSteamNetConnection = uint32_t; // 0: none
using HSteamListenSocket = uint32_t;  // 0: none
constexpr HSteamNetConnection k_HSteamNetConnection_Invalid = 0;
constexpr HSteamListenSocket k_HSteamListenSocket_Invalid = 0;

// The largest message carried whole; the protocol chunks anything larger.
constexpr uint32_t k_cbMaxSteamNetworkingSocketsMessageSizeSend = 524288;

enum class ESteamResult : int32_t {
  OK = 1,
  Fail = 2,
  NoConnection = 3,
  InvalidParam = 8,
  InvalidState = 11,
  LimitExceeded = 25,
  Ignored = 41,
};

namespace SteamSendFlags {
constexpr int32_t Unreliable = 0;
constexpr int32_t NoNagle = 1; // send at once instead of at the next service
constexpr int32_t Reliable = 8;
} // namespace SteamSendFlags

enum class ESteamConnectionState : int32_t {
  None = 0,
  Connecting = 1,
  FindingRoute = 2,
  Connected = 3,
  ClosedByPeer = 4,
  ProblemDetectedLocally = 5,
};

struct SteamConnectOptions {
  // Time for a connection to become Connected (handshake and, for incoming ones, the owner's
  // accept included); 0: 10 s.
  int32_t iTimeoutInitialMs = 0;
  // Silence after which a connected connection has a local problem; 0: 10 s.
  int32_t iTimeoutConnectedMs = 0;
  // Listen: incoming connections whose peer has not proven its key yet. They end after this time
  // (0: 2 s; never more than the initial time-out), at most this many are held (0: 16, beside the 64
  // proven ones) and at most this many from one IP address (0: 4); a new one beyond a cap drops the
  // oldest unproven connection there.
  int32_t iTimeoutUnprovenMs = 0;
  int32_t iMaxUnproven = 0;
  int32_t iMaxUnprovenPerAddress = 0;
  // Reliable bytes that may wait for delivery before sends return LimitExceeded; 0: 10 MiB.
  int32_t iSendBufferSize = 0;
  // "a.b.c.d:port". Listen: where to bind (port 0 picks a free one; empty: 0.0.0.0:0).
  // Connect: where the host is; empty: asked of the address resolver.
  std::string sAddress;
};

struct SteamConnectionStatus {
  HSteamNetConnection hConn = k_HSteamNetConnection_Invalid;
  HSteamListenSocket hListenSocket = k_HSteamListenSocket_Invalid;
  uint64_t uRemoteUserId = 0;
  ESteamConnectionState eOldState = ESteamConnectionState::None;
  ESteamConnectionState eState = ESteamConnectionState::None;
  int32_t iEndReason = 0;
  std::string sEndDebug;
};

// A received message; the receiver owns it and may keep it as long as it likes.
struct SteamMessage {
  std::vector<uint8_t> vecData;
  uint64_t uPeerUserId = 0;
  HSteamNetConnection hConn = k_HSteamNetConnection_Invalid;
  const uint8_t* getData() const { return vecData.data(); }
  uint32_t getSize() const { return static_cast<uint32_t>(vecData.size()); }
};
using SteamMessagePtr = std::unique_ptr<SteamMessage>;

class SteamSockets {
public:
  using StatusCallback = std::function<void(const SteamConnectionStatus&)>;
  using AddressResolver = std::function<std::string(uint64_t uUserId)>;

  // Deliberate faults of this endpoint's own sending side, so tests can show that a peer refuses
  // them. Never set outside tests.
  enum TestFault : uint32_t {
    Fault_ForgedUserId = 0x1,      // claim an id that does not belong to the key
    Fault_BadSignature = 0x2,      // sign the handshake wrongly
    Fault_TamperNextMessage = 0x4, // flip a ciphertext byte of the next encrypted message
    Fault_ReplayNextMessage = 0x8, // send the next encrypted message twice, byte for byte
  };

  explicit SteamSockets(const SteamIdentity& identity);
  ~SteamSockets();
  SteamSockets(const SteamSockets&) = delete;
  SteamSockets& operator=(const SteamSockets&) = delete;

  uint64_t getLocalUserId() const;

  HSteamListenSocket createListenSocket(int32_t iVirtualPort, const SteamConnectOptions& options);
  // The bound address ("127.0.0.1:41234"); empty for an unknown socket.
  std::string getListenAddress(HSteamListenSocket hSocket) const;
  // The bound addresses of every listen socket, oldest first.
  std::vector<std::string> getListenAddresses() const;
  // Closes the socket and drops every connection that arrived on it, without further callbacks.
  bool closeListenSocket(HSteamListenSocket hSocket);

  // Opens a connection to the user; 0 on failure. Connecting is posted at once; Connected once the
  // host proved to be that user and accepted; ProblemDetectedLocally on a time-out or a failed
  // proof; ClosedByPeer when the host refused.
  HSteamNetConnection connectP2P(uint64_t uRemoteUserId, int32_t iVirtualPort,
                                 const SteamConnectOptions& options);
  void setAddressResolver(AddressResolver resolver);

  // Two connected in-process ends; the first end's peer is uUserIdB, the second's uUserIdA.
  bool createSocketPair(HSteamNetConnection& hOutA, HSteamNetConnection& hOutB, uint64_t uUserIdA,
                        uint64_t uUserIdB);

  ESteamResult acceptConnection(HSteamNetConnection hConn);
  // Frees the handle; the peer sees ClosedByPeer with the reason and text. Reliable messages
  // already queued go out before the close whether or not bLinger is set (over UDP a close that
  // overtook them would lose its own text). None is posted for the handle afterwards when its
  // owner had heard of it.
  bool closeConnection(HSteamNetConnection hConn, int32_t iReason, const char* pszDebug, bool bLinger);

  ESteamResult sendMessageToConnection(HSteamNetConnection hConn, const void* pData, uint32_t uSize,
                                       int32_t iSendFlags);
  // Sends what is queued on the connection now, as far as the peer's receive window allows
  // (messages larger than that window finish at later services).
  ESteamResult flushMessagesOnConnection(HSteamNetConnection hConn);
  // Moves up to iMaxMessages received messages, oldest first, to the end of vecOut; their number,
  // or -1 for an unknown handle.
  int32_t receiveMessagesOnConnection(HSteamNetConnection hConn, std::vector<SteamMessagePtr>& vecOut,
                                      int32_t iMaxMessages);
  ESteamConnectionState getConnectionState(HSteamNetConnection hConn) const;
  // The verified user at the other end; 0 while unknown.
  uint64_t getConnectionUserId(HSteamNetConnection hConn) const;

  void setStatusCallback(StatusCallback callback);
  void runCallbacks();

  void setTestFaults(uint32_t uFaults);

private:
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};

// The text of a result for log lines ("No Connection", ..., "Unknown Error").
const char* steamResultText(ESteamResult eResult);
