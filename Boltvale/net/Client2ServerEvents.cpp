#include "Boltvale/net/Client2ServerEvents.h"

#include <lz4.h>

#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/net/CreationManagerClient.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/MessageManager.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/net/NetworkSendInterface.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/ToolManagerBase.h"
#include "network/NetMessageId.h"
#include "network/NetworkClient.h"
#include "request/ImportExportRequests.h"

Client2ServerEvents* g_rigworkClient2ServerEvents = nullptr;

namespace {

template <typename Record> void writeRecord(BitStream& stream, NetMessageId, const Record& record) {
  record.write(stream);
}

// A removal and a painting share the record and differ in how much of it goes out.
void writeRecord(BitStream& stream, NetMessageId eId, const ShapeTargetRecord& record) {
  record.write(stream, eId == ID_R_REMOVE_SHAPE_CLIENT2SERVER ? ShapeTargetRecord::kRemoveSize
                                                              : ShapeTargetRecord::kPaintSize);
}

// One request, to the host, as an ordinary game message (never batched).
class RequestSender {
public:
  RequestSender(NetworkSendInterface& sendInterface, uint64_t uHostUserId)
      : m_sendInterface(sendInterface), m_uHostUserId(uHostUserId) {}

  // A message the connection refuses is gone (its record has left the queue): the line says which
  // request the host never hears of.
  void send(const BitStream& stream) {
    uint32_t uBytes = 0;
    if (!m_sendInterface.send(m_uHostUserId, stream.GetData(), stream.GetNumberOfBytesUsed(),
                              NetworkSendType::Game, false, uBytes))
      RW_LOG_WARNING("Request ", uint32_t(stream.GetNumberOfBytesUsed() > 0 ? stream.GetData()[0] : 0), " (",
                     stream.GetNumberOfBytesUsed(), " bytes) to host ", m_uHostUserId,
                     " was refused by the connection and is lost");
  }

  // Every record of the queue in order, each in a message of its own behind the id.
  template <typename Record> void drain(std::deque<Record>& queue, NetMessageId eId) {
    while (!queue.empty()) {
      BitStream stream;
      stream.Write(uint8_t(eId));
      writeRecord(stream, eId, queue.front());
      queue.pop_front();
      send(stream);
    }
  }

  // A writer that takes one entry of its owner's queue per call; a message goes out only when it
  // wrote something.
  template <typename HasMore, typename WriteNext>
  void drainWriter(uint8_t uId, HasMore hasMore, WriteNext writeNext) {
    while (hasMore()) {
      BitStream stream;
      stream.Write(uId);
      if (writeNext(stream)) send(stream);
    }
  }

  NetworkSendInterface& m_sendInterface;
  const uint64_t m_uHostUserId;
};

} // namespace

Client2ServerEvents::Client2ServerEvents() {
  if (g_rigworkClient2ServerEvents != nullptr) RW_ASSERT_TEXT("g_rigworkClient2ServerEvents == nullptr");
  g_rigworkClient2ServerEvents = this;
}

Client2ServerEvents::~Client2ServerEvents() {
  if (g_rigworkClient2ServerEvents == this) g_rigworkClient2ServerEvents = nullptr;
}

bool Client2ServerEvents::pushImportCreation(uint32_t uLiftId, const std::string& sText) {
  // The host refuses an empty text and one above its limit: neither is sent.
  if (sText.empty()) {
    RW_LOG_ERROR("An empty creation text cannot be imported");
    return false;
  }
  if (sText.size() > ImportExportRequests::kMaxImportText || sText.size() > uint64_t(LZ4_MAX_INPUT_SIZE)) {
    RW_LOG_ERROR("Creation text of ", sText.size(), " bytes is too large to import");
    return false;
  }
  const int iBound = LZ4_compressBound(int(sText.size()));
  ImportCreationRecord request;
  request.uLiftId = uLiftId;
  request.uUncompressedLength = uint32_t(sText.size());
  request.vecCompressed.resize(size_t(iBound));
  const int iCompressed = LZ4_compress_default(
      sText.data(), reinterpret_cast<char*>(request.vecCompressed.data()), int(sText.size()), iBound);
  if (iCompressed <= 0) {
    RW_LOG_ERROR("Failed to compress a creation text of ", sText.size(), " bytes");
    return false;
  }
  request.vecCompressed.resize(size_t(iCompressed));
  push<ID_R_IMPORT_CREATION>(std::move(request));
  return true;
}

size_t Client2ServerEvents::getQueuedCount() const {
  return std::apply([](const auto&... queues) { return (queues.m_records.size() + ...); }, m_queues) +
         m_containerTransactions.size();
}

bool Client2ServerEvents::flush(NetworkClient& client) {
  NetworkSendInterface* pSendInterface = client.getSendInterface();
  // Without a connection the records wait for one.
  if (!pSendInterface) return false;
  const uint64_t uHost = client.getHostUserId();
  RequestSender sender(*pSendInterface, uHost);
  std::apply([&sender](auto&... queues) { (sender.drain(queues.m_records, queues.kId), ...); }, m_queues);
  // The transaction writer puts the id itself and refuses (with its error line) more actions than
  // the count byte holds; such a transaction is dropped and the rest still goes.
  while (!m_containerTransactions.empty()) {
    BitStream stream;
    if (writeContainerTransaction(stream, m_containerTransactions.front())) sender.send(stream);
    m_containerTransactions.pop_front();
  }

  if (CreationManagerClient* pCreations = g_rigworkCreationManagerClient)
    sender.drainWriter(
        ID_R_INTERACTABLE_SETTINGS_CLIENT2SERVER,
        [pCreations] { return pCreations->hasPendingControllerSettings(); },
        [pCreations](BitStream& stream) { return pCreations->writeNextControllerSettings(stream); });
  if (HarvestableManager* pHarvestables = g_rigworkHarvestableManager)
    sender.drainWriter(
        ID_R_HARVESTABLE_SEAT_CLIENT2SERVER, [pHarvestables] { return pHarvestables->hasSeatRequests(); },
        [pHarvestables](BitStream& stream) { return pHarvestables->writeSeatRequest(stream); });
  if (ToolManagerBase* pTools = g_rigworkToolManager)
    sender.drainWriter(
        ID_R_TOOL_DATA_CLIENT2SERVER, [pTools] { return pTools->hasQueuedToolData(); },
        [pTools](BitStream& stream) { return pTools->writeNextToolData(stream); });
  if (CharacterManagerClient* pCharacters = g_rigworkCharacterManagerClient)
    sender.drainWriter(
        ID_R_LIFT_DATA_CLIENT2SERVER, [pCharacters] { return pCharacters->hasQueuedLiftData(); },
        [pCharacters](BitStream& stream) { return pCharacters->writeLiftMessage(stream); });

  // Broadcast records (effect plays, melee, positioned sounds, paint) go to the host for the others
  // and come back to this machine's own receivers; the host is the one they are sent to.
  if (g_rigworkMessageManager) {
    g_rigworkMessageManager->setServerUser(uHost);
    g_rigworkMessageManager->writeClientMessages(*pSendInterface);
  }
  if (g_rigworkScriptDataManager) g_rigworkScriptDataManager->writeClientMessages(*pSendInterface, uHost);
  if (g_rigworkGenericDataManager) g_rigworkGenericDataManager->writeClientMessages(*pSendInterface, uHost);
  return pSendInterface->flushMessages(uHost);
}
