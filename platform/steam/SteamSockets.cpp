/*
 * Carries messages between users over ENet, with a signed handshake and encryption on top, or
 * between two connections of one process without a network. The peers swap hellos and proofs, the
 * owner accepts an incoming connection, and only then do sealed messages flow. Nothing runs on a
 * thread of its own here: sockets are read inside runCallbacks, receiveMessagesOnConnection and
 * flushMessagesOnConnection, so one of them must be called regularly. State changes gather in a
 * queue that runCallbacks alone hands to the owner. Connections and listen sockets live in maps
 * keyed by growing handles, and handle 0 means none.
 */
#include "platform/steam/SteamSockets.h"

#include "core/Log.h"
#include "platform/steam/SteamIdentity.h"

#include <enet/enet.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

// Stands in when the options give no positive time-out, for connecting as well as for a connection
// that is already up.
constexpr int32_t kDefaultTimeoutMs = 10000;
constexpr int32_t kDefaultSendBuffer = 10 * 1024 * 1024;
constexpr size_t kPeerLimit = 64;
// Incoming peers that have not proven their key yet are cheap to open and hold a slot each, so they
// get a short time-out, a share of their own beside the full set of proven slots (the listen host has
// room for both), and few of them per address. Reaching a cap drops the oldest unproven connection
// rather than refusing the new one: an honest peer proves itself within a round trip, while one that
// only holds a slot stays unproven and is the one dropped.
constexpr size_t kUnprovenShare = 16;
constexpr size_t kUnprovenPerAddress = 4;
constexpr int32_t kUnprovenTimeoutMs = 2000;
// 64 + 16 = 80 slots on a listening host. ENet itself turns a peer away when no slot is free, so
// the unproven share has to come on top for makeRoomForUnproven to get a chance to run.
constexpr size_t kListenPeerLimit = kPeerLimit + kUnprovenShare;
constexpr size_t kChannelCount = 2; // 0 reliable and handshake, 1 unreliable

// Datagram types.
constexpr uint8_t kHello = 1;
constexpr uint8_t kProof = 2;
constexpr uint8_t kSealed = 3;
// onHello ends the connection on any other value; there is no negotiation, so both sides must run
// the same version.
constexpr uint8_t kProtocolVersion = 1;

// Kinds inside a sealed datagram.
constexpr uint8_t kKindMessage = 1;
constexpr uint8_t kKindAccept = 2;
constexpr uint8_t kKindClose = 3;

constexpr size_t kChallengeSize = 32;
constexpr size_t kKxKeySize = crypto_kx_PUBLICKEYBYTES;
constexpr size_t kHelloSize = 2 + SteamIdentity::kPublicKeySize + kKxKeySize + kChallengeSize + 8 + 4;
constexpr size_t kProofSize = 1 + SteamIdentity::kSignatureSize;
// The type byte and the 8-byte counter. They travel in the clear, but are authenticated together
// with the encrypted part.
constexpr size_t kSealHeader = 1 + 8;
constexpr size_t kTagSize = crypto_aead_chacha20poly1305_ietf_ABYTES;
// The extra byte is the kind, which is encrypted in front of the body. A message of 100 bytes
// therefore takes 9 + 1 + 100 + 16 = 126 bytes on the wire.
constexpr size_t kMaxPlain = 1 + k_cbMaxSteamNetworkingSocketsMessageSizeSend;
constexpr size_t kMaxDatagram = kSealHeader + kMaxPlain + kTagSize;
// ENet discards anything larger than this without a word; a little above our own limit, so that a
// slightly oversized datagram still reaches the check that names its sender.
constexpr size_t kEnetPacketLimit = kMaxDatagram + 65536;

// ENet's own disconnect data carries the reason; 0 is what ENet reports for a time-out.
constexpr uint32_t kReasonProofFailed = 1009;

// A macro, so that __FILE__ and __LINE__ name the place that reports the error. The line carries
// both the Error and the Network flag.
#define RW_NET_ERROR(...)                                                                                    \
  ::UTILS::logText(::UTILS::sourcePrefix(__FILE__, __LINE__) + ::UTILS::concat(__VA_ARGS__),                 \
                   ::UTILS::LogColour::Error, ::UTILS::LogFlag::Error | ::UTILS::LogFlag::Network)
#define RW_NET_INFO(...) RW_LOG(::UTILS::LogFlag::Network, __VA_ARGS__)

// Lowest byte first, whatever the byte order of the machine: 0x01020304 is written as 04 03 02 01.
// getU32 and getU64 read from the last byte down to undo it.
void putU32(uint8_t* p, uint32_t u) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(u >> (8 * i));
}
void putU64(uint8_t* p, uint64_t u) {
  for (int i = 0; i < 8; ++i)
    p[i] = static_cast<uint8_t>(u >> (8 * i));
}
uint32_t getU32(const uint8_t* p) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i)
    u = (u << 8) | p[i];
  return u;
}
uint64_t getU64(const uint8_t* p) {
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i)
    u = (u << 8) | p[i];
  return u;
}

// Splits at the last colon and takes only a numeric IP address in front of it, so no name lookup
// can block here. Port 0 is accepted, which a listen socket uses to let the system choose. A port
// with trailing characters, or one above 65535, is refused.
bool parseAddress(const std::string& sText, ENetAddress& out) {
  size_t uColon = sText.rfind(':');
  if (uColon == std::string::npos || uColon == 0 || uColon + 1 >= sText.size()) return false;
  std::string sHost = sText.substr(0, uColon);
  std::string sPort = sText.substr(uColon + 1);
  char* pEnd = nullptr;
  unsigned long uPort = std::strtoul(sPort.c_str(), &pEnd, 10);
  if (pEnd == nullptr || *pEnd != 0 || uPort > 65535) return false;
  if (enet_address_set_host_ip(&out, sHost.c_str()) != 0) return false;
  out.port = static_cast<enet_uint16>(uPort);
  return true;
}

std::string formatAddress(const ENetAddress& address) {
  char szHost[64] = {};
  enet_address_get_host_ip(&address, szHost, sizeof(szHost));
  return std::string(szHost) + ":" + std::to_string(address.port);
}

// Pairs enet_initialize with enet_deinitialize, and skips the second when the first failed.
struct EnetLibrary {
  EnetLibrary() { m_bReady = enet_initialize() == 0; }
  ~EnetLibrary() {
    if (m_bReady) enet_deinitialize();
  }
  bool m_bReady = false;
};

// The first call initialises ENet and later calls only report how that went; a failure is not
// retried. The SteamSockets constructor calls this, so the library is set up before any
// SteamSockets is complete and, even for a static one, is torn down after it.
bool enetReady() {
  static EnetLibrary s_library;
  if (!s_library.m_bReady) RW_LOG_ERROR_ONCE("Failed to initialise ENet");
  return s_library.m_bReady;
}

// Reliable bytes still waiting for delivery on a connection, counted down when ENet frees them.
struct QueuedBytes {
  int64_t iBytes = 0;
};
// Hangs on a reliable packet as its userData. It shares ownership of the counter because ENet may
// free the packet after the Connection is gone, for example while a closed peer still delivers its
// queue.
struct PacketTag {
  std::shared_ptr<QueuedBytes> pCounter;
  int64_t iBytes;
};
// ENet calls this when it destroys a packet: after delivery, when a peer is reset, or when
// sendSealed destroys one that could not be queued. Each way the bytes leave the count exactly
// once, since the tag is deleted here.
void onPacketFreed(ENetPacket* pPacket) {
  auto* pTag = static_cast<PacketTag*>(pPacket->userData);
  if (pTag == nullptr) return;
  pTag->pCounter->iBytes -= pTag->iBytes;
  delete pTag;
  pPacket->userData = nullptr;
}

} // namespace

// Results without a case of their own, OK and Fail among them, come out as "Unknown Error", so
// call this for the failures listed here.
const char* steamResultText(ESteamResult eResult) {
  switch (eResult) {
  case ESteamResult::NoConnection:
    return "No Connection";
  case ESteamResult::InvalidParam:
    return "Invalid Param";
  case ESteamResult::InvalidState:
    return "Invalid State";
  case ESteamResult::LimitExceeded:
    return "Limit Exceeded";
  case ESteamResult::Ignored:
    return "Ignored";
  default:
    return "Unknown Error";
  }
}

// Holds the state and the protocol. Its methods may erase the very Connection they were given
// (failLocally and peerClosed do so when the owner never heard of it), so a caller must not touch
// the reference after them.
struct SteamSockets::Impl {
  // An incoming connection starts at None and unannounced, becomes Connecting once its proof is
  // verified and Connected when the owner accepts. An outgoing one is announced as Connecting at
  // once. After a failure or a close by the peer, an announced connection stays in the map, with
  // its unread messages, until the owner closes it or its listen socket.
  struct Connection {
    HSteamNetConnection hConn = 0;
    ESteamConnectionState eState = ESteamConnectionState::None;
    HSteamListenSocket hListenSocket = 0;
    bool bOutgoing = false;
    bool bAnnounced = false;      // the owner has heard of it (posted at least one change)
    // Stays 0 until onProof succeeds, on outgoing connections too, where uExpectedUserId holds the
    // id that was asked for. For a pair it is set at creation.
    uint64_t uPeerUserId = 0;     // verified
    uint64_t uExpectedUserId = 0; // outgoing: who we meant to reach

    // In-process pair.
    bool bPair = false;
    HSteamNetConnection hPairPeer = 0;

    // Remote.
    ENetPeer* pPeer = nullptr;
    ENetHost* pHost = nullptr;
    int32_t iTimeoutConnectedMs = kDefaultTimeoutMs;
    int32_t iSendBuffer = kDefaultSendBuffer;
    Clock::time_point started{};
    // Counted from started and not from the proof, so the time spent on the handshake comes out of
    // the time the owner has to accept.
    int32_t iTimeoutInitialMs = kDefaultTimeoutMs;
    Clock::time_point deadline{};
    std::array<uint8_t, crypto_kx_PUBLICKEYBYTES> kxPublic{};
    std::array<uint8_t, crypto_kx_SECRETKEYBYTES> kxSecret{};
    std::array<uint8_t, kChallengeSize> myChallenge{};
    SteamIdentity::PublicKey peerKey{};
    std::array<uint8_t, kKxKeySize> peerKx{};
    std::array<uint8_t, kChallengeSize> peerChallenge{};
    bool bHelloSent = false;
    bool bHelloReceived = false;
    bool bVerified = false;
    std::array<uint8_t, crypto_kx_SESSIONKEYBYTES> rxKey{};
    std::array<uint8_t, crypto_kx_SESSIONKEYBYTES> txKey{};
    // One counter for each channel. The key is the same for both, so the channel number is part of
    // the nonce to keep counter 5 on channel 0 apart from counter 5 on channel 1.
    uint64_t arrTxCounter[kChannelCount] = {0, 0};
    uint64_t uRxReliableNext = 0;
    uint64_t uRxUnreliableTop = 0;    // highest counter seen + 1
    uint64_t uRxUnreliableWindow = 0; // bit i: counter top-1-i seen
    // Shared with the tags of packets in flight, see PacketTag.
    std::shared_ptr<QueuedBytes> pQueued = std::make_shared<QueuedBytes>();
    bool bPeerClosed = false;
    int32_t iPeerReason = 0;
    std::string sPeerDebug;

    std::deque<SteamMessagePtr> deqInbox;

    // Wipes the secrets when a connection goes. kxSecret is normally wiped earlier, in onHello,
    // but a connection that ends before the peer's hello still holds it. sodium_memzero is not
    // optimised away as a plain memset could be.
    ~Connection() {
      sodium_memzero(kxSecret.data(), kxSecret.size());
      sodium_memzero(rxKey.data(), rxKey.size());
      sodium_memzero(txKey.data(), txKey.size());
    }
  };

  struct ListenSocket {
    ENetHost* pHost = nullptr;
    int32_t iVirtualPort = 0;
    SteamConnectOptions options;
  };

  explicit Impl(const SteamIdentity& identity) : m_identity(identity) {}

  // Held by reference: the identity must outlive the SteamSockets.
  const SteamIdentity& m_identity;
  // Ordered by handle, which is also order of age; makeRoomForUnproven relies on that. The
  // connections are held by pointer, so a reference to one stays valid while others are added or
  // erased.
  std::map<HSteamNetConnection, std::unique_ptr<Connection>> m_mapConnections;
  std::map<HSteamListenSocket, ListenSocket> m_mapListenSockets;
  // One ENet host shared by the outgoing connections, created by the first connectP2P and kept
  // until destruction.
  ENetHost* m_pClientHost = nullptr;
  HSteamNetConnection m_hNextConn = 1;
  HSteamListenSocket m_hNextSocket = 1;
  // Filled by setState and closeConnection and emptied by runCallbacks. Because the owner is never
  // called from within service, it cannot change the maps while they are being walked there.
  std::deque<SteamConnectionStatus> m_deqPending;
  StatusCallback m_statusCallback;
  AddressResolver m_addressResolver;
  uint32_t m_uFaults = 0;
  // Plain text of the datagram being sealed or opened, reused to save allocations. sendSealed and
  // onSealed share it, so the body that onSealed points into must be finished with before anything
  // is sent.
  std::vector<uint8_t> m_vecScratch;
  // A flood of unproven peers would write a line each; one line a second tells the count instead.
  bool m_bUnprovenDropLogged = false;
  Clock::time_point m_lastUnprovenDropLog{};
  size_t m_uUnprovenDropsUnlogged = 0;

  Connection* find(HSteamNetConnection hConn) const {
    auto itr = m_mapConnections.find(hConn);
    return itr == m_mapConnections.end() ? nullptr : itr->second.get();
  }
  // ENet's data pointer holds the handle's number, not a pointer to the Connection. An event that
  // arrives after the connection was erased then looks up nothing instead of reaching freed
  // memory.
  static HSteamNetConnection handleOf(ENetPeer* pPeer) {
    return static_cast<HSteamNetConnection>(reinterpret_cast<uintptr_t>(pPeer->data));
  }
  std::string peerName(const Connection& conn) const {
    std::string sName =
        conn.uPeerUserId != 0 ? std::to_string(conn.uPeerUserId) : std::string("unverified peer");
    if (conn.pPeer != nullptr) sName += " (" + formatAddress(conn.pPeer->address) + ")";
    return sName;
  }

  // The new state always takes effect, but a status is queued only for a connection the owner
  // knows of. The status copies what it needs, so it can still be delivered after the connection
  // is erased.
  void setState(Connection& conn, ESteamConnectionState eState, int32_t iReason = 0,
                std::string sDebug = {}) {
    ESteamConnectionState eOld = conn.eState;
    conn.eState = eState;
    if (!conn.bAnnounced) return;
    SteamConnectionStatus status;
    status.hConn = conn.hConn;
    status.hListenSocket = conn.hListenSocket;
    status.uRemoteUserId = conn.uPeerUserId;
    status.eOldState = eOld;
    status.eState = eState;
    status.iEndReason = iReason;
    status.sEndDebug = std::move(sDebug);
    m_deqPending.push_back(std::move(status));
  }
  void announce(Connection& conn, ESteamConnectionState eState) {
    conn.bAnnounced = true;
    setState(conn, eState);
  }

  // Ends a remote connection because of a local problem (time-out, failed proof).
  void failLocally(Connection& conn, const std::string& sWhy) {
    RW_NET_ERROR("Connection ", conn.hConn, " to ", peerName(conn), " failed: ", sWhy);
    if (conn.pPeer != nullptr) {
      // enet_peer_disconnect_now raises no local event and frees the slot for reuse. Clearing the
      // handle first keeps a later event on that slot from being taken for this connection.
      conn.pPeer->data = nullptr;
      enet_peer_disconnect_now(conn.pPeer, kReasonProofFailed);
      conn.pPeer = nullptr;
    }
    if (conn.bAnnounced) {
      setState(conn, ESteamConnectionState::ProblemDetectedLocally, 0, sWhy);
    } else {
      m_mapConnections.erase(conn.hConn); // the owner never heard of it
    }
  }

  ENetHost* clientHost() {
    if (m_pClientHost == nullptr) {
      m_pClientHost = enet_host_create(nullptr, kPeerLimit, kChannelCount, 0, 0);
      if (m_pClientHost == nullptr) {
        RW_NET_ERROR("Failed to create the client socket");
        return nullptr;
      }
      m_pClientHost->maximumPacketSize = kEnetPacketLimit;
    }
    return m_pClientHost;
  }

  Connection& newConnection() {
    auto pConn = std::make_unique<Connection>();
    pConn->hConn = m_hNextConn++;
    Connection& conn = *pConn;
    m_mapConnections.emplace(conn.hConn, std::move(pConn));
    return conn;
  }

  // Reads bOutgoing and pPeer, so both must be set before the call. Zero or negative options
  // select the defaults.
  void applyOptions(Connection& conn, const SteamConnectOptions& options) {
    int32_t iInitial = options.iTimeoutInitialMs > 0 ? options.iTimeoutInitialMs : kDefaultTimeoutMs;
    conn.iTimeoutInitialMs = iInitial;
    conn.iTimeoutConnectedMs =
        options.iTimeoutConnectedMs > 0 ? options.iTimeoutConnectedMs : kDefaultTimeoutMs;
    conn.iSendBuffer = options.iSendBufferSize > 0 ? options.iSendBufferSize : kDefaultSendBuffer;
    conn.started = Clock::now();
    // An incoming peer has the short time-out until it proves its key, then the rest of the full one
    // for the owner's accept.
    const int32_t iUnproven =
        options.iTimeoutUnprovenMs > 0 ? options.iTimeoutUnprovenMs : kUnprovenTimeoutMs;
    // With the defaults, an outgoing connection gets 10000 ms and an incoming one min(10000, 2000)
    // = 2000 ms. An initial time-out shorter than the unproven one wins for incoming peers as
    // well.
    const int32_t iFirst = conn.bOutgoing ? iInitial : std::min(iInitial, iUnproven);
    conn.deadline = conn.started + std::chrono::milliseconds(iFirst);
    if (conn.pPeer != nullptr) {
      auto uMs = static_cast<enet_uint32>(conn.iTimeoutConnectedMs);
      // With minimum and maximum equal, ENet gives up after that long without an acknowledgement,
      // whatever round-trip time it has measured. The 0 leaves ENet's own retry limit at its
      // default.
      enet_peer_timeout(conn.pPeer, 0, uMs, uMs);
    }
  }

  // --- handshake -----------------------------------------------------------------------------

  void sendRaw(Connection& conn, const uint8_t* pData, size_t uSize) {
    ENetPacket* pPacket = enet_packet_create(pData, uSize, ENET_PACKET_FLAG_RELIABLE);
    if (pPacket == nullptr || enet_peer_send(conn.pPeer, 0, pPacket) != 0) {
      // ENet takes over a packet only when enet_peer_send succeeds; otherwise it still belongs to
      // the caller.
      if (pPacket != nullptr) enet_packet_destroy(pPacket);
      return;
    }
    enet_host_flush(conn.pHost);
  }

  // Makes a new key pair and a new challenge for each connection, so a proof recorded from one
  // connection fits no other. It must run before onHello, which uses both; serviceHost sees to
  // that by sending at the connect event, ahead of anything received.
  void sendHello(Connection& conn, int32_t iVirtualPort) {
    crypto_kx_keypair(conn.kxPublic.data(), conn.kxSecret.data());
    randombytes_buf(conn.myChallenge.data(), conn.myChallenge.size());
    uint8_t arrHello[kHelloSize];
    size_t uAt = 0;
    arrHello[uAt++] = kHello;
    arrHello[uAt++] = kProtocolVersion;
    std::memcpy(arrHello + uAt, m_identity.getPublicKey().data(), SteamIdentity::kPublicKeySize);
    uAt += SteamIdentity::kPublicKeySize;
    std::memcpy(arrHello + uAt, conn.kxPublic.data(), kKxKeySize);
    uAt += kKxKeySize;
    std::memcpy(arrHello + uAt, conn.myChallenge.data(), kChallengeSize);
    uAt += kChallengeSize;
    uint64_t uClaimed = m_identity.getUserId();
    // The forged id no longer matches the key sent with it, which onHello on the other side has to
    // notice. This fault stays on until setTestFaults clears it.
    if ((m_uFaults & Fault_ForgedUserId) != 0) uClaimed ^= 0x5a5a5a5a5a5a5a5aull;
    putU64(arrHello + uAt, uClaimed);
    uAt += 8;
    putU32(arrHello + uAt, static_cast<uint32_t>(iVirtualPort));
    conn.bHelloSent = true;
    sendRaw(conn, arrHello, sizeof(arrHello));
  }

  // What a side signs: its role, the other side's challenge and both sides' keys.
  std::vector<uint8_t> transcript(const Connection& conn, bool bSignerIsClient, bool bMine) const {
    static const char kContext[] = "rigwork handshake v1";
    // The - 1 leaves out the terminating zero of the string.
    std::vector<uint8_t> vec(kContext, kContext + sizeof(kContext) - 1);
    vec.push_back(bSignerIsClient ? 'C' : 'S');
    const auto& challenge = bMine ? conn.peerChallenge : conn.myChallenge;
    vec.insert(vec.end(), challenge.begin(), challenge.end());
    const auto& signerKx = bMine ? conn.kxPublic : conn.peerKx;
    const auto& otherKx = bMine ? conn.peerKx : conn.kxPublic;
    vec.insert(vec.end(), signerKx.begin(), signerKx.end());
    vec.insert(vec.end(), otherKx.begin(), otherKx.end());
    const auto& signerKey = bMine ? m_identity.getPublicKey() : conn.peerKey;
    const auto& otherKey = bMine ? conn.peerKey : m_identity.getPublicKey();
    vec.insert(vec.end(), signerKey.begin(), signerKey.end());
    vec.insert(vec.end(), otherKey.begin(), otherKey.end());
    return vec;
  }

  // Checks the claimed id against the key, derives the session keys and answers with the signed
  // proof. The hello alone proves nothing, since anyone can send somebody's public key; that the
  // peer holds the secret half is settled in onProof.
  void onHello(Connection& conn, const uint8_t* pData, size_t uSize) {
    // The size is tested before pData[1] is read, because a datagram may be a single byte long. A
    // second hello is refused, as it would replace keys that are already in use.
    if (conn.bHelloReceived || uSize != kHelloSize || pData[1] != kProtocolVersion) {
      failLocally(conn, "malformed handshake");
      return;
    }
    size_t uAt = 2;
    std::memcpy(conn.peerKey.data(), pData + uAt, SteamIdentity::kPublicKeySize);
    uAt += SteamIdentity::kPublicKeySize;
    std::memcpy(conn.peerKx.data(), pData + uAt, kKxKeySize);
    uAt += kKxKeySize;
    std::memcpy(conn.peerChallenge.data(), pData + uAt, kChallengeSize);
    uAt += kChallengeSize;
    uint64_t uClaimed = getU64(pData + uAt);
    conn.bHelloReceived = true;
    if (uClaimed != SteamIdentity::deriveUserId(conn.peerKey)) {
      failLocally(conn, "claimed user id " + std::to_string(uClaimed) + " does not belong to its key");
      return;
    }
    // A host with a perfectly valid identity is still refused when it is not the user the caller
    // asked for.
    if (conn.bOutgoing && uClaimed != conn.uExpectedUserId) {
      failLocally(conn, "host is user " + std::to_string(uClaimed) + ", not " +
                            std::to_string(conn.uExpectedUserId));
      return;
    }
    // The two sides must call opposite functions: the client's sending key is the host's receiving
    // key and the other way round. The side that connected takes the client part.
    int iKx = conn.bOutgoing
                  ? crypto_kx_client_session_keys(conn.rxKey.data(), conn.txKey.data(), conn.kxPublic.data(),
                                                  conn.kxSecret.data(), conn.peerKx.data())
                  : crypto_kx_server_session_keys(conn.rxKey.data(), conn.txKey.data(), conn.kxPublic.data(),
                                                  conn.kxSecret.data(), conn.peerKx.data());
    // Its only use is over. Wiping it before the result is checked covers the failure path too.
    sodium_memzero(conn.kxSecret.data(), conn.kxSecret.size());
    if (iKx != 0) {
      failLocally(conn, "unusable key exchange key");
      return;
    }
    std::vector<uint8_t> vecSigned = transcript(conn, conn.bOutgoing, true);
    SteamIdentity::Signature signature = m_identity.sign(vecSigned.data(), vecSigned.size());
    if ((m_uFaults & Fault_BadSignature) != 0) signature[7] ^= 0x40;
    uint8_t arrProof[kProofSize];
    arrProof[0] = kProof;
    std::memcpy(arrProof + 1, signature.data(), signature.size());
    sendRaw(conn, arrProof, sizeof(arrProof));
  }

  void onProof(Connection& conn, const uint8_t* pData, size_t uSize) {
    // The proof needs the peer's key, challenge and exchange key from its hello, so it cannot come
    // first. The exact size also guarantees that the copy below stays within the datagram.
    if (!conn.bHelloReceived || conn.bVerified || uSize != kProofSize) {
      failLocally(conn, "malformed handshake");
      return;
    }
    SteamIdentity::Signature signature{};
    std::memcpy(signature.data(), pData + 1, signature.size());
    // The arguments mirror those in onHello: the signer is the other side, so its role is the
    // opposite of ours.
    std::vector<uint8_t> vecSigned = transcript(conn, !conn.bOutgoing, false);
    if (!SteamIdentity::verify(conn.peerKey, vecSigned.data(), vecSigned.size(), signature)) {
      failLocally(conn, "identity proof failed (bad signature)");
      return;
    }
    conn.bVerified = true;
    // Derived from the key that has just been proven, not taken from the number claimed in the
    // hello.
    conn.uPeerUserId = SteamIdentity::deriveUserId(conn.peerKey);
    if (!conn.bOutgoing) {
      // Replaces the short time-out. With the defaults, a peer that proves itself 50 ms after
      // connecting moves its deadline from 2000 to 10000 ms after the start, which leaves the
      // owner 9950 ms to accept.
      conn.deadline = conn.started + std::chrono::milliseconds(conn.iTimeoutInitialMs);
      // Only now does the owner hear of it, with an id it can trust.
      announce(conn, ESteamConnectionState::Connecting);
    }
  }

  // --- sealed traffic ------------------------------------------------------------------------

  static void makeNonce(uint8_t* pNonce, uint8_t uChannel, uint64_t uCounter) {
    std::memset(pNonce, 0, crypto_aead_chacha20poly1305_ietf_NPUBBYTES);
    pNonce[0] = uChannel;
    putU64(pNonce + 4, uCounter);
  }

  // Encrypts the kind and the body into a packet and queues it. Reliable traffic uses channel 0
  // and unreliable traffic channel 1; the receiver picks its replay check and its nonce by the
  // channel, so the two must stay tied. LimitExceeded comes back before anything has changed, and
  // the caller may simply try again later.
  ESteamResult sendSealed(Connection& conn, uint8_t uKind, const uint8_t* pBody, size_t uBodySize,
                          bool bReliable, bool bNow) {
    if (conn.pPeer == nullptr) return ESteamResult::NoConnection;
    const uint8_t uChannel = bReliable ? 0 : 1;
    const size_t uPlainSize = 1 + uBodySize;
    const size_t uTotal = kSealHeader + uPlainSize + kTagSize;
    // Counts whole datagrams, header and tag included, and only reliable ones. With a limit of
    // 1000 and 900 bytes waiting, a 100-byte message (126 in total) is refused, while a 70-byte
    // one (96) still fits.
    if (bReliable && conn.pQueued->iBytes + static_cast<int64_t>(uTotal) > conn.iSendBuffer)
      return ESteamResult::LimitExceeded;
    ENetPacket* pPacket = enet_packet_create(
        nullptr, uTotal, bReliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
    if (pPacket == nullptr) return ESteamResult::Fail;
    // Taken for good, even when the send fails below. The receiver accepts gaps, whereas using a
    // number twice would repeat a nonce.
    const uint64_t uCounter = conn.arrTxCounter[uChannel]++;
    uint8_t* pOut = pPacket->data;
    pOut[0] = kSealed;
    putU64(pOut + 1, uCounter);
    m_vecScratch.resize(uPlainSize);
    m_vecScratch[0] = uKind;
    if (uBodySize > 0) std::memcpy(m_vecScratch.data() + 1, pBody, uBodySize);
    uint8_t arrNonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES];
    makeNonce(arrNonce, uChannel, uCounter);
    unsigned long long uCipherSize = 0;
    // The header goes in as additional data, so changing the type or the counter on the way makes
    // decryption fail as surely as changing the text does.
    crypto_aead_chacha20poly1305_ietf_encrypt(pOut + kSealHeader, &uCipherSize, m_vecScratch.data(),
                                              uPlainSize, pOut, kSealHeader, nullptr, arrNonce,
                                              conn.txKey.data());
    // Test fault: flips one encrypted bit, so the receiver must reject the datagram. It clears
    // itself after one message and leaves accepts and closes alone.
    if ((m_uFaults & Fault_TamperNextMessage) != 0 && uKind == kKindMessage) {
      m_uFaults &= ~static_cast<uint32_t>(Fault_TamperNextMessage);
      pOut[kSealHeader] ^= 0x01;
    }
    // Test fault: sends the same bytes twice, counter included. The copy goes out first, so the
    // receiver takes the copy and must drop the original as a replay. The copy has no tag and is
    // not counted as queued.
    if ((m_uFaults & Fault_ReplayNextMessage) != 0 && uKind == kKindMessage) {
      m_uFaults &= ~static_cast<uint32_t>(Fault_ReplayNextMessage);
      ENetPacket* pCopy = enet_packet_create(pOut, uTotal, pPacket->flags);
      if (pCopy != nullptr && enet_peer_send(conn.pPeer, uChannel, pCopy) != 0) enet_packet_destroy(pCopy);
    }
    if (bReliable) {
      // Attached before the send, so that destroying the packet after a failed send runs
      // onPacketFreed and takes the count back.
      pPacket->userData = new PacketTag{conn.pQueued, static_cast<int64_t>(uTotal)};
      pPacket->freeCallback = onPacketFreed;
      conn.pQueued->iBytes += static_cast<int64_t>(uTotal);
    }
    if (enet_peer_send(conn.pPeer, uChannel, pPacket) != 0) {
      enet_packet_destroy(pPacket);
      return ESteamResult::NoConnection;
    }
    if (bNow) enet_host_flush(conn.pHost);
    return ESteamResult::OK;
  }

  // Opens a sealed datagram and acts on its kind. The order matters: size, then identity, then
  // replay, then decryption, and only after that are the counters moved, so a datagram that fails
  // authentication cannot shift the window and shut out genuine ones.
  void onSealed(Connection& conn, uint8_t uChannel, const uint8_t* pData, size_t uSize) {
    // The smallest valid datagram is 9 + 1 + 16 = 26 bytes: header, kind and tag. This bound keeps
    // the subtractions below from wrapping and makes sure there is a kind to read.
    if (uSize < kSealHeader + 1 + kTagSize || uSize > kMaxDatagram || uChannel >= kChannelCount) {
      RW_NET_ERROR("Dropped a malformed datagram of ", uSize, " bytes from ", peerName(conn));
      return;
    }
    if (!conn.bVerified) {
      RW_NET_ERROR("Dropped an encrypted datagram from ", peerName(conn), " before its identity was proven");
      return;
    }
    const uint64_t uCounter = getU64(pData + 1);
    // Replays: reliable traffic arrives in order, so its counters only grow; unreliable traffic
    // may be lost or late, so it is checked against a window of recent counters.
    if (uChannel == 0) {
      if (uCounter < conn.uRxReliableNext) {
        RW_NET_ERROR("Dropped a replayed datagram from ", peerName(conn));
        return;
      }
    } else if (uCounter < conn.uRxUnreliableTop) {
      // How far the counter lies behind the highest one seen. With a top of 13, counter 11 has age
      // 13 - 1 - 11 = 1 and is looked up in bit 1. Anything 64 or more behind has left the window
      // and is dropped, since it can no longer be told from a replay.
      uint64_t uAge = conn.uRxUnreliableTop - 1 - uCounter;
      if (uAge >= 64 || (conn.uRxUnreliableWindow & (1ull << uAge)) != 0) {
        RW_NET_ERROR("Dropped a replayed or stale datagram from ", peerName(conn));
        return;
      }
    }
    uint8_t arrNonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES];
    makeNonce(arrNonce, uChannel, uCounter);
    m_vecScratch.resize(uSize - kSealHeader - kTagSize);
    unsigned long long uPlainSize = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(m_vecScratch.data(), &uPlainSize, nullptr,
                                                  pData + kSealHeader, uSize - kSealHeader, pData,
                                                  kSealHeader, arrNonce, conn.rxKey.data()) != 0) {
      RW_NET_ERROR("Dropped a datagram from ", peerName(conn), " that failed authentication");
      return;
    }
    if (uChannel == 0) {
      conn.uRxReliableNext = uCounter + 1;
    } else if (uCounter >= conn.uRxUnreliableTop) {
      // Moves the window up to the new highest counter. With a top of 10 and counter 12 arriving,
      // the shift is 3: what was bit 0 (counter 9) becomes bit 3, bit 0 now stands for 12, and
      // bits 1 and 2 stay clear for 11 and 10, which may still come. A shift of 64 or more is
      // undefined in C++, hence the separate case.
      uint64_t uShift = uCounter + 1 - conn.uRxUnreliableTop;
      conn.uRxUnreliableWindow = uShift >= 64 ? 0 : conn.uRxUnreliableWindow << uShift;
      conn.uRxUnreliableWindow |= 1;
      conn.uRxUnreliableTop = uCounter + 1;
    } else {
      conn.uRxUnreliableWindow |= 1ull << (conn.uRxUnreliableTop - 1 - uCounter);
    }
    const uint8_t uKind = m_vecScratch[0];
    const uint8_t* pBody = m_vecScratch.data() + 1;
    // Cannot wrap, because the size check above leaves at least the kind byte.
    const size_t uBodySize = static_cast<size_t>(uPlainSize) - 1;
    switch (uKind) {
    case kKindMessage: {
      if (uBodySize == 0 || uBodySize > k_cbMaxSteamNetworkingSocketsMessageSizeSend) {
        RW_NET_ERROR("Dropped a message of ", uBodySize, " bytes from ", peerName(conn));
        return;
      }
      // The host becomes Connected by accepting, the client by receiving the accept. Unreliable
      // messages travel on the other channel, so one that overtakes the accept is dropped here.
      if (conn.eState != ESteamConnectionState::Connected) {
        RW_NET_ERROR("Dropped a message from ", peerName(conn),
                     " that arrived before the connection was accepted");
        return;
      }
      auto pMessage = std::make_unique<SteamMessage>();
      pMessage->vecData.assign(pBody, pBody + uBodySize);
      pMessage->uPeerUserId = conn.uPeerUserId;
      pMessage->hConn = conn.hConn;
      conn.deqInbox.push_back(std::move(pMessage));
      return;
    }
    case kKindAccept:
      // Only the side that connected may be accepted, once, and over the reliable channel; a host
      // that receives an accept ignores it.
      if (!conn.bOutgoing || uChannel != 0 || conn.eState != ESteamConnectionState::Connecting) {
        RW_NET_ERROR("Dropped an unexpected accept from ", peerName(conn));
        return;
      }
      RW_NET_INFO("Connection ", conn.hConn, " to ", conn.uPeerUserId, " established");
      setState(conn, ESteamConnectionState::Connected);
      return;
    case kKindClose:
      if (uBodySize < 4 || uChannel != 0) {
        RW_NET_ERROR("Dropped a malformed close from ", peerName(conn));
        return;
      }
      conn.bPeerClosed = true;
      // Goes back to a signed value, so negative reasons survive the trip: -2 is sent as FE FF FF
      // FF and read as -2 again.
      conn.iPeerReason = static_cast<int32_t>(getU32(pBody));
      // The text is cut to 128 bytes on arrival, whatever length the peer sent. It has no
      // terminator on the wire; its length follows from the datagram's.
      conn.sPeerDebug.assign(reinterpret_cast<const char*>(pBody + 4), std::min<size_t>(uBodySize - 4, 128));
      peerClosed(conn);
      return;
    default:
      RW_NET_ERROR("Dropped a datagram of unknown kind ", static_cast<int>(uKind), " from ", peerName(conn));
    }
  }

  // Reached by a sealed close and by ENet's disconnect event. It lets go of the peer and tells the
  // owner, or erases the connection if the owner never heard of it. A connection that has already
  // ended keeps its first state.
  void peerClosed(Connection& conn) {
    if (conn.pPeer != nullptr) {
      // The disconnect event that follows finds no handle and is ignored, so the owner hears of
      // the close only once.
      conn.pPeer->data = nullptr;
      enet_peer_disconnect_later(conn.pPeer, 1);
      conn.pPeer = nullptr;
    }
    if (!conn.bAnnounced) {
      m_mapConnections.erase(conn.hConn);
      return;
    }
    if (conn.eState == ESteamConnectionState::ClosedByPeer ||
        conn.eState == ESteamConnectionState::ProblemDetectedLocally)
      return;
    setState(conn, ESteamConnectionState::ClosedByPeer, conn.iPeerReason, conn.sPeerDebug);
  }

  // --- unproven peers ------------------------------------------------------------------------

  static bool isUnproven(const Connection& conn, HSteamListenSocket hSocket) {
    return conn.hListenSocket == hSocket && !conn.bPair && !conn.bOutgoing && !conn.bVerified &&
           conn.pPeer != nullptr;
  }

  // Before a new peer from the address joins the unproven ones of the socket: when its address or
  // the whole share is at its cap, the oldest unproven connection there is dropped. The owner never
  // heard of it, so nothing is posted.
  void makeRoomForUnproven(HSteamListenSocket hSocket, const ENetAddress& address,
                           const SteamConnectOptions& options) {
    // The option can lower the share but not raise it above 16, because the host has no more slots
    // than that beside the proven ones.
    const size_t uMaxAll = options.iMaxUnproven > 0
                               ? std::min(static_cast<size_t>(options.iMaxUnproven), kUnprovenShare)
                               : kUnprovenShare;
    const size_t uMaxOfAddress = options.iMaxUnprovenPerAddress > 0
                                     ? static_cast<size_t>(options.iMaxUnprovenPerAddress)
                                     : kUnprovenPerAddress;
    for (;;) {
      Connection* pOldest = nullptr;
      Connection* pOldestOfAddress = nullptr;
      size_t uAll = 0;
      size_t uOfAddress = 0;
      for (auto& [hConn, pConn] : m_mapConnections) { // handles grow: oldest first
        if (!isUnproven(*pConn, hSocket)) continue;
        ++uAll;
        if (pOldest == nullptr) pOldest = pConn.get();
        if (pConn->pPeer->address.host == address.host) {
          ++uOfAddress;
          if (pOldestOfAddress == nullptr) pOldestOfAddress = pConn.get();
        }
      }
      // The cap per address goes first, so an address that opens too many connections loses its
      // own before those of others are touched.
      Connection* pVictim = uOfAddress >= uMaxOfAddress ? pOldestOfAddress
                            : uAll >= uMaxAll           ? pOldest
                                                        : nullptr;
      if (pVictim == nullptr) return;
      // Logged first, since the line takes the address from the peer that is reset next.
      noteUnprovenDrop(*pVictim, uOfAddress >= uMaxOfAddress);
      pVictim->pPeer->data = nullptr;
      enet_peer_disconnect_now(pVictim->pPeer, kReasonProofFailed);
      m_mapConnections.erase(pVictim->hConn);
    }
  }

  // Drops within a second of the last line are only counted, and the count goes out with the next
  // drop that is logged, not by itself when the second is over.
  void noteUnprovenDrop(const Connection& conn, bool bAddressFull) {
    const Clock::time_point now = Clock::now();
    if (m_bUnprovenDropLogged && now - m_lastUnprovenDropLog < std::chrono::seconds(1)) {
      ++m_uUnprovenDropsUnlogged;
      return;
    }
    RW_NET_ERROR("Dropped connection ", conn.hConn, " from ", peerName(conn),
                 bAddressFull ? ": too many unproven connections from its address"
                              : ": too many unproven connections",
                 m_uUnprovenDropsUnlogged > 0
                     ? " (and " + std::to_string(m_uUnprovenDropsUnlogged) + " more since the last line)"
                     : std::string());
    m_bUnprovenDropLogged = true;
    m_lastUnprovenDropLog = now;
    m_uUnprovenDropsUnlogged = 0;
  }

  // --- servicing -----------------------------------------------------------------------------

  void serviceHost(ENetHost* pHost, HSteamListenSocket hSocket) {
    ENetEvent event;
    int iGuard = 0;
    // The cap on events lets the call return even when they keep arriving as fast as they are
    // handled; the rest wait for the next call.
    while (iGuard++ < 100000 && enet_host_service(pHost, &event, 0) > 0) {
      switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        if (hSocket != 0) {
          auto itr = m_mapListenSockets.find(hSocket);
          makeRoomForUnproven(hSocket, event.peer->address, itr->second.options);
          Connection& conn = newConnection();
          conn.hListenSocket = hSocket;
          conn.pPeer = event.peer;
          conn.pHost = pHost;
          event.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(conn.hConn));
          applyOptions(conn, itr->second.options);
          sendHello(conn, itr->second.iVirtualPort);
        } else if (Connection* pConn = find(handleOf(event.peer)); pConn != nullptr && !pConn->bHelloSent) {
          sendHello(*pConn, 0);
        }
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        Connection* pConn = event.peer->data != nullptr ? find(handleOf(event.peer)) : nullptr;
        if (pConn != nullptr && event.packet->dataLength > 0) {
          const uint8_t* pData = event.packet->data;
          const size_t uSize = event.packet->dataLength;
          if (pData[0] == kSealed) {
            onSealed(*pConn, event.channelID, pData, uSize);
          } else if (event.channelID != 0) {
            RW_NET_ERROR("Dropped a malformed datagram of ", uSize, " bytes from ", peerName(*pConn));
          } else if (pData[0] == kHello) {
            onHello(*pConn, pData, uSize);
          } else if (pData[0] == kProof) {
            onProof(*pConn, pData, uSize);
          } else {
            RW_NET_ERROR("Dropped a malformed datagram of ", uSize, " bytes from ", peerName(*pConn));
          }
        }
        // The handlers see the data inside this packet, so they copy whatever they keep. pConn may
        // have been erased by one of them and must not be used from here on.
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        Connection* pConn = event.peer->data != nullptr ? find(handleOf(event.peer)) : nullptr;
        event.peer->data = nullptr;
        if (pConn == nullptr) break;
        // ENet has already reset this peer, so the pointer is dropped before anything below could
        // disconnect it a second time.
        pConn->pPeer = nullptr;
        if (pConn->bPeerClosed) break;
        // Covers an established connection that went silent as well as an attempt that was never
        // answered. An incoming peer that had not proven itself disappears without a status.
        if (event.data == 0) {
          if (!pConn->bAnnounced) {
            m_mapConnections.erase(pConn->hConn);
          } else {
            RW_NET_ERROR("Connection ", pConn->hConn, " to ", peerName(*pConn), " timed out");
            setState(*pConn, ESteamConnectionState::ProblemDetectedLocally, 0, "Timed out");
          }
        } else {
          pConn->bPeerClosed = true;
          // The peer left without a sealed close, for example before the handshake was done, so
          // its disconnect number is the only reason available and there is no text.
          pConn->iPeerReason = static_cast<int32_t>(event.data);
          peerClosed(*pConn);
        }
        break;
      }
      default:
        break;
      }
    }
  }

  void service() {
    for (auto& [hSocket, socket] : m_mapListenSockets)
      serviceHost(socket.pHost, hSocket);
    if (m_pClientHost != nullptr) serviceHost(m_pClientHost, 0);
    const Clock::time_point now = Clock::now();
    // Collected first, because failLocally may erase from the map being walked.
    std::vector<HSteamNetConnection> vecLate;
    for (auto& [hConn, pConn] : m_mapConnections) {
      // Covers a stalled handshake as well as an incoming connection the owner did not accept in
      // time. Once connected, ENet's own time-out takes over.
      if (!pConn->bPair && pConn->pPeer != nullptr && pConn->eState != ESteamConnectionState::Connected &&
          now > pConn->deadline)
        vecLate.push_back(hConn);
    }
    for (HSteamNetConnection hConn : vecLate) {
      if (Connection* pConn = find(hConn)) failLocally(*pConn, "timed out while connecting");
    }
  }
};

SteamSockets::SteamSockets(const SteamIdentity& identity) : m_pImpl(std::make_unique<Impl>(identity)) {
  steamCryptoInit();
  enetReady();
}

// Peers are told first and the hosts destroyed last, because the peers belong to the hosts. The
// nonzero number makes the other side report a close rather than a time-out. No status is posted.
SteamSockets::~SteamSockets() {
  for (auto& [hConn, pConn] : m_pImpl->m_mapConnections) {
    if (pConn->pPeer != nullptr) {
      pConn->pPeer->data = nullptr;
      enet_peer_disconnect_now(pConn->pPeer, 1001);
    }
  }
  m_pImpl->m_mapConnections.clear();
  for (auto& [hSocket, socket] : m_pImpl->m_mapListenSockets)
    enet_host_destroy(socket.pHost);
  if (m_pImpl->m_pClientHost != nullptr) enet_host_destroy(m_pImpl->m_pClientHost);
}

uint64_t SteamSockets::getLocalUserId() const { return m_pImpl->m_identity.getUserId(); }

// Returns 0 on failure. An empty address listens on all interfaces at a port the system picks;
// getListenAddress then tells which one.
HSteamListenSocket SteamSockets::createListenSocket(int32_t iVirtualPort,
                                                    const SteamConnectOptions& options) {
  if (!enetReady()) return 0;
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = 0;
  if (!options.sAddress.empty() && !parseAddress(options.sAddress, address)) {
    RW_NET_ERROR("Invalid listen address \"", options.sAddress, "\"");
    return 0;
  }
  ENetHost* pHost = enet_host_create(&address, kListenPeerLimit, kChannelCount, 0, 0);
  if (pHost == nullptr) {
    RW_NET_ERROR("Failed to listen on ",
                 options.sAddress.empty() ? std::string("any address") : options.sAddress);
    return 0;
  }
  pHost->maximumPacketSize = kEnetPacketLimit;
  HSteamListenSocket hSocket = m_pImpl->m_hNextSocket++;
  m_pImpl->m_mapListenSockets[hSocket] = Impl::ListenSocket{pHost, iVirtualPort, options};
  return hSocket;
}

std::string SteamSockets::getListenAddress(HSteamListenSocket hSocket) const {
  auto itr = m_pImpl->m_mapListenSockets.find(hSocket);
  if (itr == m_pImpl->m_mapListenSockets.end()) return {};
  ENetAddress address{};
  // Asks the socket and not the stored options, so a port chosen by the system is reported with
  // its real number.
  if (enet_socket_get_address(itr->second.pHost->socket, &address) != 0) return {};
  return formatAddress(address);
}

std::vector<std::string> SteamSockets::getListenAddresses() const {
  std::vector<std::string> vecOut;
  for (const auto& [hSocket, socket] : m_pImpl->m_mapListenSockets)
    if (std::string sAddress = getListenAddress(hSocket); !sAddress.empty())
      vecOut.push_back(std::move(sAddress));
  return vecOut;
}

// Ends the connections that came in through this socket too, accepted ones included. Unlike
// closeConnection, it posts no None status for them, so the owner must forget their handles
// itself.
bool SteamSockets::closeListenSocket(HSteamListenSocket hSocket) {
  auto itr = m_pImpl->m_mapListenSockets.find(hSocket);
  if (itr == m_pImpl->m_mapListenSockets.end()) return false;
  for (auto itrConn = m_pImpl->m_mapConnections.begin(); itrConn != m_pImpl->m_mapConnections.end();) {
    Impl::Connection& conn = *itrConn->second;
    if (conn.hListenSocket == hSocket) {
      if (conn.pPeer != nullptr) {
        conn.pPeer->data = nullptr;
        enet_peer_disconnect_now(conn.pPeer, 1001);
      }
      // Changes still waiting for them are stale now; the owner hears nothing more of them.
      const HSteamNetConnection hGone = conn.hConn;
      std::erase_if(m_pImpl->m_deqPending,
                    [hGone](const SteamConnectionStatus& status) { return status.hConn == hGone; });
      itrConn = m_pImpl->m_mapConnections.erase(itrConn);
    } else {
      ++itrConn;
    }
  }
  // Only after the loop: destroying the host frees the peers that the connections pointed to.
  enet_host_destroy(itr->second.pHost);
  m_pImpl->m_mapListenSockets.erase(itr);
  return true;
}

void SteamSockets::setAddressResolver(AddressResolver resolver) {
  m_pImpl->m_addressResolver = std::move(resolver);
}

// Returns at once with the connection in Connecting; success or failure comes later as a status.
// An address in the options takes precedence over the resolver. The result is 0 when the user id
// is 0, no usable address is known or ENet has no slot left.
HSteamNetConnection SteamSockets::connectP2P(uint64_t uRemoteUserId, int32_t iVirtualPort,
                                             const SteamConnectOptions& options) {
  if (!enetReady() || uRemoteUserId == 0) return 0;
  std::string sAddress = options.sAddress;
  if (sAddress.empty() && m_pImpl->m_addressResolver) sAddress = m_pImpl->m_addressResolver(uRemoteUserId);
  ENetAddress address{};
  if (sAddress.empty() || !parseAddress(sAddress, address)) {
    RW_NET_ERROR("No address known for user ", uRemoteUserId);
    return 0;
  }
  ENetHost* pHost = m_pImpl->clientHost();
  if (pHost == nullptr) return 0;
  ENetPeer* pPeer = enet_host_connect(pHost, &address, kChannelCount, static_cast<enet_uint32>(iVirtualPort));
  if (pPeer == nullptr) {
    RW_NET_ERROR("Failed to open a connection to ", uRemoteUserId, " at ", sAddress);
    return 0;
  }
  Impl::Connection& conn = m_pImpl->newConnection();
  conn.bOutgoing = true;
  conn.uExpectedUserId = uRemoteUserId;
  conn.pPeer = pPeer;
  conn.pHost = pHost;
  // Has to be in place before the host is next serviced, since the connect event finds the
  // connection through it.
  pPeer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(conn.hConn));
  m_pImpl->applyOptions(conn, options);
  m_pImpl->announce(conn, ESteamConnectionState::Connecting);
  enet_host_flush(pHost);
  return conn.hConn;
}

// The two ends are Connected from the start and no status is posted for that. They count as
// announced, so a later close is reported.
bool SteamSockets::createSocketPair(HSteamNetConnection& hOutA, HSteamNetConnection& hOutB, uint64_t uUserIdA,
                                    uint64_t uUserIdB) {
  Impl::Connection& a = m_pImpl->newConnection();
  Impl::Connection& b = m_pImpl->newConnection();
  for (Impl::Connection* pConn : {&a, &b}) {
    pConn->bPair = true;
    pConn->bAnnounced = true;
    pConn->eState = ESteamConnectionState::Connected;
  }
  a.hPairPeer = b.hConn;
  b.hPairPeer = a.hConn;
  // Each end carries the id of the other one, as a remote connection would after the handshake.
  a.uPeerUserId = uUserIdB;
  b.uPeerUserId = uUserIdA;
  hOutA = a.hConn;
  hOutB = b.hConn;
  return true;
}

// Only for incoming connections. The accept goes out before the state changes, so when it cannot
// be sent the connection stays Connecting and the error is returned.
ESteamResult SteamSockets::acceptConnection(HSteamNetConnection hConn) {
  Impl::Connection* pConn = m_pImpl->find(hConn);
  if (pConn == nullptr || pConn->bPair || pConn->bOutgoing) return ESteamResult::InvalidParam;
  if (pConn->eState != ESteamConnectionState::Connecting || !pConn->bVerified)
    return ESteamResult::InvalidState;
  ESteamResult eResult = m_pImpl->sendSealed(*pConn, kKindAccept, nullptr, 0, true, true);
  if (eResult != ESteamResult::OK) return eResult;
  m_pImpl->setState(*pConn, ESteamConnectionState::Connected);
  return ESteamResult::OK;
}

// Erases the connection along with its unread messages; the handle is invalid on return. The
// reason and the text go to the other side, and the owner gets a status with the state None at the
// next runCallbacks.
bool SteamSockets::closeConnection(HSteamNetConnection hConn, int32_t iReason, const char* pszDebug,
                                   bool bLinger) {
  Impl::Connection* pConn = m_pImpl->find(hConn);
  if (pConn == nullptr) return false;
  std::string sDebug = pszDebug != nullptr ? pszDebug : "";
  if (pConn->bPair) {
    if (Impl::Connection* pOther = m_pImpl->find(pConn->hPairPeer)) {
      // Cuts the link, so the surviving end no longer refers to a handle that is about to go. It
      // keeps the messages it has not read yet.
      pOther->hPairPeer = 0;
      if (pOther->eState == ESteamConnectionState::Connected)
        m_pImpl->setState(*pOther, ESteamConnectionState::ClosedByPeer, iReason, sDebug);
    }
  } else if (pConn->pPeer != nullptr) {
    ENetPeer* pPeer = pConn->pPeer;
    // Without a verified peer, the other side would drop a sealed close, so it gets only ENet's
    // disconnect number below.
    if (pConn->bVerified) {
      std::vector<uint8_t> vecBody(4 + sDebug.size());
      putU32(vecBody.data(), static_cast<uint32_t>(iReason));
      std::memcpy(vecBody.data() + 4, sDebug.data(), sDebug.size());
      pConn->iSendBuffer = std::numeric_limits<int32_t>::max(); // a close is never refused for a full buffer
      m_pImpl->sendSealed(*pConn, kKindClose, vecBody.data(), vecBody.size(), true, true);
    }
    pPeer->data = nullptr;
    // Always after what is queued: a disconnect that overtakes the sealed close makes the peer
    // discard it, and the peer would never learn the text. Without linger, whatever else waits
    // may still arrive, which the caller does not rely on either way.
    (void)bLinger;
    // A reason of 0 is sent as 1000, because the receiver takes 0 for a time-out.
    enet_peer_disconnect_later(pPeer, static_cast<enet_uint32>(iReason != 0 ? iReason : 1000));
    enet_host_flush(pConn->pHost);
  }
  // Copied out, because the status is posted after the connection has been erased. setState cannot
  // be used for it, as it would leave the connection in the map.
  const bool bAnnounced = pConn->bAnnounced;
  const HSteamListenSocket hSocket = pConn->hListenSocket;
  const uint64_t uPeer = pConn->uPeerUserId;
  const ESteamConnectionState eOld = pConn->eState;
  m_pImpl->m_mapConnections.erase(hConn);
  if (bAnnounced) {
    SteamConnectionStatus status;
    status.hConn = hConn;
    status.hListenSocket = hSocket;
    status.uRemoteUserId = uPeer;
    status.eOldState = eOld;
    status.eState = ESteamConnectionState::None;
    status.iEndReason = iReason;
    status.sEndDebug = sDebug;
    m_pImpl->m_deqPending.push_back(std::move(status));
  }
  return true;
}

// Checks the state before the arguments, so a connection that has ended reports NoConnection even
// for an empty message. Nothing is kept for later: a message sent before the connection is
// accepted is refused with InvalidState.
ESteamResult SteamSockets::sendMessageToConnection(HSteamNetConnection hConn, const void* pData,
                                                   uint32_t uSize, int32_t iSendFlags) {
  Impl::Connection* pConn = m_pImpl->find(hConn);
  if (pConn == nullptr) return ESteamResult::NoConnection;
  if (pConn->eState == ESteamConnectionState::ClosedByPeer ||
      pConn->eState == ESteamConnectionState::ProblemDetectedLocally)
    return ESteamResult::NoConnection;
  if (pConn->eState != ESteamConnectionState::Connected) return ESteamResult::InvalidState;
  if (pData == nullptr || uSize == 0 || uSize > k_cbMaxSteamNetworkingSocketsMessageSizeSend)
    return ESteamResult::InvalidParam;
  const bool bReliable = (iSendFlags & SteamSendFlags::Reliable) != 0;
  // In a pair the message goes straight into the other end's inbox: the send flags have no effect,
  // and the send buffer limit does not apply.
  if (pConn->bPair) {
    Impl::Connection* pOther = m_pImpl->find(pConn->hPairPeer);
    if (pOther == nullptr) return ESteamResult::NoConnection;
    auto pMessage = std::make_unique<SteamMessage>();
    const auto* pBytes = static_cast<const uint8_t*>(pData);
    pMessage->vecData.assign(pBytes, pBytes + uSize);
    // The receiving end's view of its peer, which is the sender: when A sends to B, B's connection
    // holds A's id.
    pMessage->uPeerUserId = pOther->uPeerUserId;
    pMessage->hConn = pOther->hConn;
    pOther->deqInbox.push_back(std::move(pMessage));
    return ESteamResult::OK;
  }
  return m_pImpl->sendSealed(*pConn, kKindMessage, static_cast<const uint8_t*>(pData), uSize, bReliable,
                             (iSendFlags & SteamSendFlags::NoNagle) != 0);
}

ESteamResult SteamSockets::flushMessagesOnConnection(HSteamNetConnection hConn) {
  Impl::Connection* pConn = m_pImpl->find(hConn);
  if (pConn == nullptr) return ESteamResult::NoConnection;
  if (pConn->bPair) return ESteamResult::OK;
  // Taking in acknowledgements first lets as much of the queue go as the peer's window allows.
  m_pImpl->service();
  // Looked up again, because service can erase a connection that fails before it was announced.
  pConn = m_pImpl->find(hConn);
  if (pConn == nullptr) return ESteamResult::NoConnection;
  if (pConn->pHost != nullptr) enet_host_flush(pConn->pHost);
  return ESteamResult::OK;
}

// Appends to vecOut without clearing it and returns how many messages were added: 0 when none are
// waiting, -1 for an unknown handle. The state is not checked, so messages that came in before a
// close can still be read after it.
int32_t SteamSockets::receiveMessagesOnConnection(HSteamNetConnection hConn,
                                                  std::vector<SteamMessagePtr>& vecOut,
                                                  int32_t iMaxMessages) {
  if (m_pImpl->find(hConn) == nullptr) return -1;
  m_pImpl->service();
  Impl::Connection* pConn = m_pImpl->find(hConn);
  if (pConn == nullptr) return -1;
  int32_t iCount = 0;
  while (iCount < iMaxMessages && !pConn->deqInbox.empty()) {
    vecOut.push_back(std::move(pConn->deqInbox.front()));
    pConn->deqInbox.pop_front();
    ++iCount;
  }
  return iCount;
}

ESteamConnectionState SteamSockets::getConnectionState(HSteamNetConnection hConn) const {
  Impl::Connection* pConn = m_pImpl->find(hConn);
  return pConn == nullptr ? ESteamConnectionState::None : pConn->eState;
}

uint64_t SteamSockets::getConnectionUserId(HSteamNetConnection hConn) const {
  Impl::Connection* pConn = m_pImpl->find(hConn);
  return pConn == nullptr ? 0 : pConn->uPeerUserId;
}

void SteamSockets::setStatusCallback(StatusCallback callback) {
  m_pImpl->m_statusCallback = std::move(callback);
}

// Changes that come up while no callback is set are taken off the queue here and lost, so set the
// callback before the first call.
void SteamSockets::runCallbacks() {
  m_pImpl->service();
  // Changes posted by the handler itself wait for the next call, so one call always ends.
  size_t uCount = m_pImpl->m_deqPending.size();
  // With 3 changes waiting and a handler that causes another, 3 are delivered and the fourth stays
  // for the next call. The check for an empty queue is needed because a handler may call
  // closeListenSocket, which removes waiting changes.
  for (size_t i = 0; i < uCount && !m_pImpl->m_deqPending.empty(); ++i) {
    // Taken off the queue before the handler runs, since the handler may add to the queue or
    // remove from it.
    SteamConnectionStatus status = std::move(m_pImpl->m_deqPending.front());
    m_pImpl->m_deqPending.pop_front();
    if (m_pImpl->m_statusCallback) m_pImpl->m_statusCallback(status);
  }
}

// Replaces the whole set of faults. The tamper and replay faults clear themselves after one
// message; the forged id and the bad signature last until the next call here.
void SteamSockets::setTestFaults(uint32_t uFaults) { m_pImpl->m_uFaults = uFaults; }
