/*
 * Queues typed records in bit streams until a flush sends them, and hands received records to the
 * receiver registered for their type. A record is its type, the payload's length in bits and the
 * payload, so a reader can step over types it does not know. Records for this process gather in
 * m_bsLocal: the client flush copies its broadcasts there, receive adds incoming ones, and the
 * server flush adds the stream addressed to the local user. On the relay path, filterRecords
 * decides which client records go on.
 */
#include "core/MessageManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/NetworkSendInterface.h"
#include "core/net/SharedCore.h"

MessageManager* g_rigworkMessageManager = nullptr;

namespace {

// The types a client may originate; the host relays only these, since records carry no sender.
constexpr uint32_t kClientTypeMask = (1u << MessageManager::Audio) | (1u << MessageManager::Character) |
                                     (1u << MessageManager::Effect) | (1u << MessageManager::Melee) |
                                     (1u << MessageManager::Paint);

// Puts the message id in front of the whole queue, from its first bit whatever was read before.
// The queue itself is not emptied here; callers reset it afterwards.
void sendStream(NetworkSendInterface& sendInterface, uint64_t uUserId, uint8_t uMessageId, BitStream& records,
                NetworkSendType eType, bool bBatched) {
  BitStream message;
  message.Write<uint8_t>(uMessageId);
  records.SetReadOffset(0);
  message.WriteBitsFrom(records, records.GetNumberOfBitsUsed());
  uint32_t uBytesSent = 0;
  sendInterface.send(uUserId, message.GetData(), message.GetNumberOfBytesUsed(), eType, bBatched, uBytesSent);
}

} // namespace

MessageManager::MessageManager() {
  RW_ASSERT(g_rigworkMessageManager == nullptr);
  g_rigworkMessageManager = this;
}

MessageManager::~MessageManager() {
  RW_ASSERT(g_rigworkMessageManager == this);
  if (g_rigworkMessageManager == this) g_rigworkMessageManager = nullptr;
}

void MessageManager::registerReceiver(uint8_t uType, Receiver receiver) {
  if (m_mapReceiver.find(uType) != m_mapReceiver.end()) {
    // A duplicate type asserts; if execution continues after that, the new receiver replaces the
    // old one.
    RW_ASSERT_TEXT("m_mapReceiver.find( type ) == m_mapReceiver.end()");
  }
  m_mapReceiver[uType] = std::move(receiver);
}

void MessageManager::appendRecord(BitStream& target, uint8_t uType, BitStream& payload) {
  // The count is the bits that follow, so a payload handed in part-read still frames correctly.
  const uint32_t uBits = payload.GetNumberOfUnreadBits();
  // A 12-bit payload becomes a record of 8 + 32 + 12 = 52 bits. Copying consumes the payload, so
  // queueing it again needs its read offset set back first.
  target.Write<uint8_t>(uType);
  target.Write<uint32_t>(uBits);
  target.WriteBitsFrom(payload, uBits);
}

void MessageManager::sendToAll(uint8_t uType, BitStream& payload) {
  std::lock_guard<std::mutex> lock(m_mutex);
  appendRecord(m_bsBroadcast, uType, payload);
}

void MessageManager::sendToOthers(uint8_t uType, BitStream& payload) {
  std::lock_guard<std::mutex> lock(m_mutex);
  appendRecord(m_bsOthers, uType, payload);
}

void MessageManager::sendToUser(uint64_t uUserId, uint8_t uType, BitStream& payload) {
  if (!SharedCore::isServer()) {
    RW_ASSERT_TEXT("SharedCore::isServer()");
    return;
  }
  std::unique_ptr<BitStream>& pStream = m_mapUserStreams[uUserId];
  if (!pStream) {
    pStream.reset(BitStream::create(__FILE__, __LINE__));
    if (!pStream) {
      // The lookup above inserted an empty slot. It must go, because writeServerMessages
      // dereferences every entry of the map.
      m_mapUserStreams.erase(uUserId);
      return;
    }
  }
  appendRecord(*pStream, uType, payload);
}

void MessageManager::writeClientMessages(NetworkSendInterface& sendInterface) {
  // Without a server user nothing is sent, and the queues keep their records for a later flush.
  if (m_uServerUser == 0) return;
  if (m_bsDirect.GetNumberOfBytesUsed() > 0) {
    sendStream(sendInterface, m_uServerUser, kMessageId, m_bsDirect, NetworkSendType::Game, false);
    m_bsDirect.Reset();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bsBroadcast.GetNumberOfBytesUsed() > 0 || m_bsOthers.GetNumberOfBytesUsed() > 0) {
    // The sender's own receivers see its broadcasts in the same order as everyone else, and
    // nothing of what it sent to the others alone.
    m_bsBroadcast.SetReadOffset(0);
    m_bsLocal.WriteBitsFrom(m_bsBroadcast, m_bsBroadcast.GetNumberOfBitsUsed());
    m_bsOthers.SetReadOffset(0);
    // Must come after the local copy above: from here on m_bsBroadcast also holds the records
    // meant for others only, which share one relay message with the broadcasts.
    m_bsBroadcast.WriteBitsFrom(m_bsOthers, m_bsOthers.GetNumberOfBitsUsed());
    sendStream(sendInterface, m_uServerUser, kRelayClientToServerId, m_bsBroadcast, NetworkSendType::Game,
               false);
    m_bsBroadcast.Reset();
    m_bsOthers.Reset();
  }
}

void MessageManager::receive(BitStream& stream) {
  // The client flush appends its own broadcasts under the same lock.
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only the unread rest is taken, so anything the caller has already read, such as a message id,
  // stays out of the queue.
  m_bsLocal.WriteBitsFrom(stream, stream.GetNumberOfUnreadBits());
}

void MessageManager::writeServerMessages(NetworkSendInterface& sendInterface) {
  for (auto& [uUserId, pStream] : m_mapUserStreams) {
    if (pStream->GetNumberOfBytesUsed() == 0) continue;
    if (uUserId == g_localUserId) {
      // The local user's records skip the network and join the queue that receive fills.
      m_bsLocal.WriteBitsFrom(*pStream, pStream->GetNumberOfUnreadBits());
    } else {
      sendStream(sendInterface, uUserId, kMessageId, *pStream, NetworkSendType::ReliableBatch, true);
    }
    // The emptied stream stays in the map, so the next sendToUser for this user reuses it.
    pStream->Reset();
  }
}

void MessageManager::dispatch(BitStream& stream) {
  // Messages travel in whole bytes, so fewer than 8 bits left over are padding, not a record. A
  // 52-bit record behind the 8-bit id fills 60 of 64 bits and leaves 4.
  while (stream.GetNumberOfUnreadBits() >= 8) {
    uint8_t uType = 0;
    uint32_t uBits = 0;
    stream.Read(uType);
    if (!stream.Read(uBits) || uBits > stream.GetNumberOfUnreadBits()) {
      RW_LOG_ERROR("MessageManager: record of type ", uint32_t(uType), " runs past the end of its message (",
                   uBits, " bits claimed, ", stream.GetNumberOfUnreadBits(), " left); rest dropped");
      stream.SetReadOffset(stream.GetNumberOfBitsUsed());
      return;
    }
    // The receiver gets a copy of its own, so however much of it is read, the next record starts
    // at the right bit. The copy also moves the stream past types without a receiver.
    BitStream payload;
    payload.WriteBitsFrom(stream, uBits);
    auto it = m_mapReceiver.find(uType);
    if (it != m_mapReceiver.end()) it->second(payload);
  }
}

bool MessageManager::isClientType(uint8_t uType) {
  // The range test comes first because shifting a 32-bit value by 32 or more is undefined; such
  // types count as not allowed.
  return uType < 32 && (kClientTypeMask & (1u << uType)) != 0;
}

bool MessageManager::filterClientRecords(BitStream& source, BitStream& out) {
  return filterRecords(source, out, nullptr);
}

bool MessageManager::filterClientRecords(BitStream& source, BitStream& out, uint64_t uSenderUserId) {
  return filterRecords(source, out, &uSenderUserId);
}

void MessageManager::registerSenderCheck(uint8_t uType, SenderCheck check) {
  // Registering a type again replaces its check without an assert, unlike registerReceiver.
  m_mapSenderCheck[uType] = std::move(check);
}

void MessageManager::registerSenderBudget(uint8_t uType, SenderBudget budget) {
  m_mapSenderBudget[uType] = std::move(budget);
}

// Copies the permitted records from source to out with their framing intact. A forbidden type, a
// refused sender check or a truncated record makes the result false; a record dropped for its
// budget alone does not. A null pSenderUserId skips both the checks and the budgets.
bool MessageManager::filterRecords(BitStream& source, BitStream& out, const uint64_t* pSenderUserId) {
  bool bAllKept = true;
  while (source.GetNumberOfUnreadBits() >= 8) {
    uint8_t uType = 0;
    uint32_t uBits = 0;
    source.Read(uType);
    if (!source.Read(uBits) || uBits > source.GetNumberOfUnreadBits()) {
      source.SetReadOffset(source.GetNumberOfBitsUsed());
      // Records accepted before the truncated one remain in out, even though the result is false.
      return false;
    }
    bool bSenderMay = true;
    if (pSenderUserId != nullptr && g_rigworkMessageManager != nullptr) {
      const auto it = g_rigworkMessageManager->m_mapSenderCheck.find(uType);
      if (it != g_rigworkMessageManager->m_mapSenderCheck.end()) {
        BitStream payload;
        const uint32_t uAt = source.GetReadOffset();
        payload.WriteBitsFrom(source, uBits);
        // Rewinds to the payload's start, since the same bits are still to be copied or skipped
        // below.
        source.SetReadOffset(uAt);
        bSenderMay = it->second(*pSenderUserId, payload);
      }
    }
    bool bWithinBudget = true;
    // The budget is asked only about records that pass the other tests, so refused ones never
    // reach its callback.
    if (bSenderMay && isClientType(uType) && pSenderUserId != nullptr && g_rigworkMessageManager != nullptr) {
      const auto it = g_rigworkMessageManager->m_mapSenderBudget.find(uType);
      if (it != g_rigworkMessageManager->m_mapSenderBudget.end()) bWithinBudget = it->second(*pSenderUserId);
    }
    if (isClientType(uType) && bSenderMay && bWithinBudget) {
      out.Write<uint8_t>(uType);
      out.Write<uint32_t>(uBits);
      out.WriteBitsFrom(source, uBits);
    } else {
      source.SetReadOffset(source.GetReadOffset() + uBits);
      if (bWithinBudget) bAllKept = false;
    }
  }
  return bAllKept;
}
