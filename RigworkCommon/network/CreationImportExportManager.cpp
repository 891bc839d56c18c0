/*
 * Empties the two reply queues into one message per entry, import results before export replies.
 * An entry whose user is no longer a client is dropped, not kept for later.
 */
#include "network/CreationImportExportManager.h"

#include "core/BitStream.h"
#include "network/ClientCommunication.h"
#include "network/NetMessageId.h"
#include "network/NetworkSendInterface.h"

namespace {

void send(NetworkSendInterface& sendInterface, uint64_t uUserId, const BitStream& stream) {
  uint32_t uBytes = 0;
  sendInterface.send(uUserId, stream.GetData(), stream.GetNumberOfBytesUsed(), NetworkSendType::ReliableBatch, false,
                     uBytes);
}

} // namespace

void CreationImportExportManager::sendQueued(NetworkSendInterface& sendInterface) {
  std::deque<ImportResult> results;
  // Swapping first means that anything queued while sending waits for the next call and cannot
  // disturb the loop.
  results.swap(m_importResults);
  for (const ImportResult& result : results) {
    if (!m_owner.findClient(result.uUserId)) continue;
    BitStream stream;
    stream.Write(uint8_t(ID_R_IMPORT_CREATION));
    uint8_t arrReversed[33];
    // The record travels back to front: byte 32 goes out first and byte 0 last.
    for (int i = 0; i < 33; ++i) arrReversed[i] = result.arrRecord[32 - i];
    stream.WriteBytes(arrReversed, sizeof(arrReversed));
    send(sendInterface, result.uUserId, stream);
  }
  std::deque<ExportReply> replies;
  replies.swap(m_exportReplies);
  for (const ExportReply& reply : replies) {
    if (!m_owner.findClient(reply.uUserId)) continue;
    BitStream stream;
    stream.Write(uint8_t(ID_R_EXPORT_CREATION));
    stream.Write(reply.uUncompressedSize);
    stream.Write(uint32_t(reply.vecData.size()));
    // The block is copied as raw bytes, so it has to start on a byte boundary.
    stream.AlignWriteToByteBoundary();
    if (!reply.vecData.empty()) stream.WriteBytes(reply.vecData.data(), uint32_t(reply.vecData.size()));
    send(sendInterface, reply.uUserId, stream);
  }
}
