#pragma once
// Small typed messages between components on different machines, without each component owning a
// network message id. A record is [8-bit type][32-bit payload bit count][payload bits], records
// follow one another at any bit position. Once per tick the records travel inside message 55
// (ID_R_MESSAGE) and 56 (ID_R_MESSAGE_RELAY_CLIENT2SERVER); on arrival each payload goes to the
// receiver registered for its type.
//
// Threads: sendToAll may be called from any thread (the broadcast stream is locked). The other
// streams, the flushes, dispatch and registerReceiver must not overlap: they run on the main thread
// and the logic task in their fixed order. Receivers run on the dispatching thread.
#include "core/io/BitStream.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class NetworkSendInterface;

class MessageManager {
public:
  using Receiver = std::function<void(BitStream&)>;

  static constexpr uint8_t kMessageId = 55;             // ID_R_MESSAGE
  static constexpr uint8_t kRelayClientToServerId = 56; // ID_R_MESSAGE_RELAY_CLIENT2SERVER

  // Record types and who may send them.
  enum Type : uint8_t {
    CharacterEvent = 0, // host only
    Audio = 1,
    Character = 2,
    Effect = 3,
    Alert = 4, // host only, to one user: a packed localisation token
    Melee = 5,
    Paint = 6,
  };

  MessageManager();
  ~MessageManager();
  MessageManager(const MessageManager&) = delete;
  MessageManager& operator=(const MessageManager&) = delete;

  // One receiver per type; a second registration reports an assertion and replaces the first.
  void registerReceiver(uint8_t uType, Receiver receiver);

  // A record for every player (and this machine's own receivers, after the next client flush).
  void sendToAll(uint8_t uType, BitStream& payload);
  // A record for every other player: this machine's own receivers never see it.
  void sendToOthers(uint8_t uType, BitStream& payload);
  // Host only: a record for one user.
  void sendToUser(uint64_t uUserId, uint8_t uType, BitStream& payload);

  // Client side, once per frame with ticks: the direct stream as message 55, the broadcast stream
  // and then the others' stream as message 56 (the broadcast stream alone then into the local
  // stream). Nothing leaves while the server user is 0.
  void writeClientMessages(NetworkSendInterface& sendInterface);
  // Host side, once per tick: each user's stream as message 55 into that user's reliable batch;
  // the host's own player's records go to the local stream instead.
  void writeServerMessages(NetworkSendInterface& sendInterface);

  // Reads records until fewer than 8 bits remain and hands each payload to its receiver. A record
  // whose count runs past the stream ends the dispatch (logged); nothing beyond is read.
  void dispatch(BitStream& stream);

  // Host side: copies the records of a client's message 55 or 56 (positioned after the id byte)
  // that a client may originate into out, for relaying to the other clients. Records of host-only
  // or unknown types are dropped; a record cut short ends the copy. False when anything was dropped.
  static bool filterClientRecords(BitStream& source, BitStream& out);
  // The same for records the given user sent: a record whose type has a sender check (below) is
  // kept only when the check says that user may send it, and one whose type has a sender budget
  // only while the budget lets it through. A record over its budget is dropped without making the
  // result false: the budget logs its sender's flood once, not once a message.
  static bool filterClientRecords(BitStream& source, BitStream& out, uint64_t uSenderUserId);
  static bool isClientType(uint8_t uType);

  // Records carry no sender: a type whose payload names who acts (a melee blow's attacker) has
  // a check, registered by its owner, that tells whether the sending user may speak for it.
  using SenderCheck = std::function<bool(uint64_t uSenderUserId, BitStream& payload)>;
  void registerSenderCheck(uint8_t uType, SenderCheck check);
  // How many records of a type a sender may have relayed: asked once for each record that passed its
  // check; false drops it. The owner keeps its state per sender and logs what it drops.
  using SenderBudget = std::function<bool(uint64_t uSenderUserId)>;
  void registerSenderBudget(uint8_t uType, SenderBudget budget);

  void setServerUser(uint64_t uUserId) { m_uServerUser = uUserId; }
  uint64_t getServerUser() const { return m_uServerUser; }
  // Records another machine sent (a message 55 read up to its records): kept in the local stream
  // for this machine's next dispatch, after what is there already.
  void receive(BitStream& stream);
  // Records addressed to this machine; the game instance dispatches and resets it every frame.
  BitStream& getLocalStream() { return m_bsLocal; }
  // Client records sent as message 55, passed on by the host unchanged to the other clients.
  BitStream& getDirectStream() { return m_bsDirect; }

private:
  static void appendRecord(BitStream& target, uint8_t uType, BitStream& payload);
  static bool filterRecords(BitStream& source, BitStream& out, const uint64_t* pSenderUserId);

  uint64_t m_uServerUser = 0;
  BitStream m_bsDirect;
  BitStream m_bsBroadcast;
  BitStream m_bsOthers;
  BitStream m_bsLocal;
  std::map<uint64_t, std::unique_ptr<BitStream>> m_mapUserStreams;
  std::mutex m_mutex; // guards m_bsBroadcast, m_bsOthers, and m_bsLocal while records are appended to it
  std::map<uint8_t, Receiver> m_mapReceiver;
  std::map<uint8_t, SenderCheck> m_mapSenderCheck;
  std::map<uint8_t, SenderBudget> m_mapSenderBudget;
};

extern MessageManager* g_rigworkMessageManager;
