#pragma once
// The host's replies to creation export (and import) requests, queued by the request handlers and
// sent to each requester at the end of the client communication's flush. ClientCommunication owns
// it. Main thread only.
#include <cstdint>
#include <deque>
#include <vector>

class ClientCommunication;
class NetworkSendInterface;

class CreationImportExportManager {
public:
  // The client's own limit on the blueprint text of an export reply.
  static constexpr uint32_t kMaxExportText = 0xA00000;

  struct ExportReply {
    uint64_t uUserId = 0;
    uint32_t uUncompressedSize = 0;  // 0: nothing to export
    std::vector<uint8_t> vecData;    // the LZ4 block of the blueprint text
  };
  // The 33-byte import result record, in memory order (sent whole, reversed).
  struct ImportResult {
    uint64_t uUserId = 0;
    uint8_t arrRecord[33] = {};
  };

  explicit CreationImportExportManager(ClientCommunication& owner) : m_owner(owner) {}
  CreationImportExportManager(const CreationImportExportManager&) = delete;
  CreationImportExportManager& operator=(const CreationImportExportManager&) = delete;

  void queueExport(ExportReply reply) { m_exportReplies.push_back(std::move(reply)); }
  void queueImportResult(const ImportResult& result) { m_importResults.push_back(result); }
  const std::deque<ExportReply>& getExportReplies() const { return m_exportReplies; }

  // Import results first (message 45), then export replies (message 46: u32 uncompressed size,
  // u32 block length, the block), each to its user while that user is still a client; both queues
  // are empty afterwards.
  void sendQueued(NetworkSendInterface& sendInterface);

private:
  ClientCommunication& m_owner;
  std::deque<ExportReply> m_exportReplies;
  std::deque<ImportResult> m_importResults;
};
