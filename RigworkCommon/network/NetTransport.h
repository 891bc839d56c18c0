#pragma once
// The message transport under the game's network server and client: connections between 64-bit
// users, reliable-ordered and unreliable messages, a listen socket with access decided by the
// server, an in-process connection pair for the host's own client, and connection-state changes
// delivered on the main thread.
//
// The game's server and client call only this interface. platform/steam implements it over UDP;
// LoopbackTransport (this folder) implements it in memory for tests.
//
// Threading: every operation is called on the main thread. An implementation may service its
// sockets on a thread of its own, but it delivers connection-state changes only from
// runCallbacks() and hands out received messages only from receiveMessagesOnConnection().
//
// Message boundaries are kept: one send is one received message, of 1 to kMaxMessageSize bytes.
// Reliable messages of one connection arrive complete, once and in send order; unreliable ones
// may be lost but never arrive damaged or split.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/net/NetConnection.h"

using NetListenSocket = uint32_t; // 0: no listen socket

constexpr NetListenSocket kNetListenSocketInvalid = 0;

// Largest message the transport carries in one piece; the protocol chunks anything larger.
constexpr uint32_t kNetMaxMessageSize = 524288;

// Results of the operations that can fail (the numbers are part of log lines).
enum class NetResult : int32_t {
  OK = 1,
  Fail = 2,
  NoConnection = 3,
  InvalidParam = 8,
  InvalidState = 11,
  LimitExceeded = 25,
  Ignored = 41,
};

// The Steam result text of a transport result.
const char* netResultText(NetResult eResult);

// Send flags, combined: Reliable | NoNagle is 9, NoNagle alone (unreliable, at once) is 1.
namespace NetSendFlags {
constexpr int32_t Unreliable = 0;
constexpr int32_t NoNagle = 1;
constexpr int32_t Reliable = 8;
} // namespace NetSendFlags

// Connection states as reported in state changes. Closed connections keep their handle until the
// owner calls closeConnection; afterwards a last change to None is posted for connections that the
// owner closed itself ("gone", the moment for remaining clean-up).
enum class NetConnectionState : int32_t {
  None = 0,
  Connecting = 1,   // outgoing: being opened; incoming: asking to be accepted (acceptConnection)
  FindingRoute = 2, // outgoing, optional
  Connected = 3,
  ClosedByPeer = 4,           // the other side closed; iEndReason and sEndDebug are its reason
  ProblemDetectedLocally = 5, // time-out or transport failure
};

// Options of connect and listen. Zero or empty means the implementation's default.
struct NetConnectOptions {
  // Time allowed for an outgoing connection to reach Connected (and for an incoming one to be
  // accepted and connected); afterwards the connection moves to ProblemDetectedLocally.
  int32_t iTimeoutInitialMs = 0;
  // Silence after which a connected connection moves to ProblemDetectedLocally.
  int32_t iTimeoutConnectedMs = 0;
  // Bytes of reliable data a connection may queue before sends return LimitExceeded.
  int32_t iSendBufferSize = 0;
  // Where to listen ("127.0.0.1:27015") or where the host is; empty: the implementation finds the
  // host of the user id (or its default listen address) itself.
  std::string sAddress;
};

// One connection-state change.
struct NetConnectionStatusChanged {
  NetConnection hConn = kNetConnectionInvalid;
  // The listen socket an incoming connection arrived on; 0 for outgoing connections and pairs.
  NetListenSocket hListenSocket = kNetListenSocketInvalid;
  uint64_t uRemoteUserId = 0; // 0 when the peer has no verified user id
  NetConnectionState eOldState = NetConnectionState::None;
  NetConnectionState eState = NetConnectionState::None;
  int32_t iEndReason = 0; // the close reason (1000-1999) for ClosedByPeer
  std::string sEndDebug;
};

// A received message. Owned by the receiver; releasing (destroying) it frees the transport's
// buffer, so messages may be held back without copying.
class NetMessage {
public:
  virtual ~NetMessage() = default;
  virtual const uint8_t* getData() const = 0;
  virtual uint32_t getSize() const = 0;
  uint64_t getPeerUserId() const { return m_uPeerUserId; }
  NetConnection getConnection() const { return m_hConn; }

protected:
  uint64_t m_uPeerUserId = 0;
  NetConnection m_hConn = kNetConnectionInvalid;
};
using NetMessagePtr = std::unique_ptr<NetMessage>;

class NetTransport {
public:
  using StatusCallback = std::function<void(const NetConnectionStatusChanged&)>;

  virtual ~NetTransport() = default;

  // This endpoint's own user id (never 0 once the transport is up).
  virtual uint64_t getLocalUserId() const = 0;

  // Opens a listen socket for incoming connections; 0 on failure. Incoming connections are posted
  // as Connecting with the socket's handle and wait for acceptConnection or closeConnection.
  virtual NetListenSocket createListenSocket(int32_t iVirtualPort, const NetConnectOptions& options) = 0;
  // Closes the listen socket and every connection that arrived on it, without notifying them
  // further.
  virtual bool closeListenSocket(NetListenSocket hSocket) = 0;
  // Where a listen socket is bound ("0.0.0.0:41234"); empty when the transport has no addresses.
  virtual std::string getListenAddress(NetListenSocket /*hSocket*/) const { return {}; }

  // Opens a connection to the host with the given user id; 0 on failure. State changes follow
  // (Connecting, optionally FindingRoute, then Connected or ProblemDetectedLocally / ClosedByPeer).
  virtual NetConnection connect(uint64_t uRemoteUserId, int32_t iVirtualPort,
                                const NetConnectOptions& options) = 0;

  // Two handles of one in-process connection, both Connected at once, no state changes posted for
  // opening them. The first end's peer is uUserIdB, the second's uUserIdA. Closing one end posts
  // ClosedByPeer for the other (with listen socket 0).
  virtual bool createSocketPair(NetConnection& hOutA, NetConnection& hOutB, uint64_t uUserIdA,
                                uint64_t uUserIdB) = 0;

  // Accepts an incoming connection in state Connecting; Connected is posted once it is open.
  virtual NetResult acceptConnection(NetConnection hConn) = 0;

  // Closes a connection and frees its handle. The peer sees ClosedByPeer with the reason and text.
  // With bLinger, reliable messages already queued are delivered first. A change to None is posted
  // for the closed handle afterwards. False for an unknown handle.
  virtual bool closeConnection(NetConnection hConn, int32_t iReason, const char* pszDebug, bool bLinger) = 0;

  // Queues one message (1 to kNetMaxMessageSize bytes). OK once queued; NoConnection for an unknown
  // or closed handle, InvalidState while not yet connected, InvalidParam for a bad size,
  // LimitExceeded when the send buffer is full.
  virtual NetResult sendMessageToConnection(NetConnection hConn, const void* pData, uint32_t uSize,
                                            int32_t iSendFlags) = 0;

  // Sends whatever is queued on the connection now.
  virtual NetResult flushMessagesOnConnection(NetConnection hConn) = 0;

  // Moves up to iMaxMessages received messages of the connection, oldest first, to the end of
  // vecOut. Returns their number, or -1 for an unknown handle.
  virtual int32_t receiveMessagesOnConnection(NetConnection hConn, std::vector<NetMessagePtr>& vecOut,
                                              int32_t iMaxMessages) = 0;

  // The connection's current state; None for an unknown handle.
  virtual NetConnectionState getConnectionState(NetConnection hConn) const = 0;

  // Who hears of state changes. The play state installs one handler that offers each change to its
  // client first and then to its server.
  virtual void setStatusCallback(StatusCallback callback) = 0;

  // Delivers queued state changes to the handler, in the order they happened. Main loop, once a
  // frame.
  virtual void runCallbacks() = 0;
};

// The platform user services the network endpoints need beside the transport: the player's name,
// the host's friends and the published presence keys ("status", "passphrase", "connect").
class NetPlatformUser {
public:
  virtual ~NetPlatformUser() = default;
  virtual uint64_t getLocalUserId() const = 0;
  // Empty when the platform has no name for the player.
  virtual std::string getPersonaName() const = 0;
  virtual bool isFriend(uint64_t uUserId) const = 0;
  // An empty value removes the key.
  virtual void setRichPresence(const std::string& sKey, const std::string& sValue) = 0;
};
