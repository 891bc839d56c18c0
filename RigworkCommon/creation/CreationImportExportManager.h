#pragma once
// The host's creation imports and exports for its clients. An import's blueprint is read on a
// worker; everything that touches the world (starting it, applying the result) runs on the main
// thread, and the replies of both (import results, message 45; export replies, message 46) are
// queued and sent to each requester at the end of the client communication's flush.
// ClientCommunication owns it as its import and export service: `of` attaches one to an initialised
// communication on first use, so the network layer never names this class.
//
// The manager knows nothing of creations: the request side hands it, with each import, the work
// that reads the blueprint (worker thread, touching nothing shared but the id provider) and the
// work that applies what was read (main thread).
#include "core/task/LightTaskVector.h"
#include "network/ClientCommunication.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class NetworkSendInterface;

class CreationImportExportManager : public ClientCommunicationService {
public:
  // The client's own limit on the blueprint text of an export reply; an import's text is held to
  // the same size.
  static constexpr uint32_t kMaxExportText = 0xA00000;
  static constexpr uint32_t kMaxImportText = kMaxExportText;

  struct ExportReply {
    uint64_t uUserId = 0;
    uint32_t uUncompressedSize = 0; // 0: nothing to export
    std::vector<uint8_t> vecData;   // the LZ4 block of the blueprint text
  };
  // The 33-byte import result record, in memory order (sent whole, reversed): u32 creation id at
  // byte 0, the shape uuid at 4..19, the result code at 20, three i32 (a placement) at 21..32.
  struct ImportResult {
    uint64_t uUserId = 0;
    uint8_t arrRecord[33] = {};
  };

  // What one import starts from (copied into its task).
  struct ImportJob {
    uint32_t uLiftId = 0;
    uint32_t uUncompressedSize = 0;
    std::vector<uint8_t> vecCompressed; // the LZ4 block of the blueprint text
    uint64_t uUserId = 0;
    uint16_t uWorldId = 0xFFFF; // the world of the requester's character when it asked
    // Set for the read on its worker: whether the import was cancelled meanwhile.
    std::function<bool()> fnCanceled;
  };
  // What reading the blueprint produced; the request side knows its real type. An import that did
  // not fit above its lift waits in the world as a preview for a while (a pending import).
  class ImportOutcome {
  public:
    virtual ~ImportOutcome() = default;
    // Whether a pending import no longer waits: its creation was taken up or taken apart.
    virtual bool isSettled() const { return true; }
    // Takes what is left of a pending import that waited too long out of the world.
    virtual void expire() {}
  };
  using ImportReadFn = std::function<std::unique_ptr<ImportOutcome>(const ImportJob&)>;
  // May keep the outcome (moving it out) as a pending import.
  using ImportApplyFn = std::function<void(const ImportJob&, std::unique_ptr<ImportOutcome>&)>;
  // How long a pending import waits before what is left of it goes.
  static constexpr uint64_t kPendingImportLifetimeNs = 300ull * 1000 * 1000 * 1000;
  static uint64_t steadyNowNs();

  // The communication's manager, attached on first use; null before the communication's init.
  static CreationImportExportManager* of(ClientCommunication& owner);

  explicit CreationImportExportManager(ClientCommunication& owner) : m_owner(owner) {}
  CreationImportExportManager(const CreationImportExportManager&) = delete;
  CreationImportExportManager& operator=(const CreationImportExportManager&) = delete;
  // Running imports are cancelled and waited for; none is applied. Queued replies go unsent.
  ~CreationImportExportManager() override = default;

  void queueExport(ExportReply reply) { m_exportReplies.push_back(std::move(reply)); }
  void queueImportResult(const ImportResult& result) { m_importResults.push_back(result); }
  const std::deque<ExportReply>& getExportReplies() const { return m_exportReplies; }
  const std::deque<ImportResult>& getImportResults() const { return m_importResults; }

  // Starts reading the job's blueprint on a worker; fnApply runs on the main thread in a later
  // update. A client has one import in flight at a time: a further request while one runs is
  // refused with a line. False (nothing started) also for a user without a client entry.
  bool requestImport(ImportJob job, ImportReadFn fnRead, ImportApplyFn fnApply);
  // Whether the user has an import in flight.
  bool isImporting(uint64_t uUserId) const;
  // Main thread: applies every import whose blueprint has been read, in the order they were
  // requested, for requesters that are still clients (each may import again afterwards); then
  // forgets the pending imports that settled and expires those older than their lifetime.
  void update() { update(steadyNowNs()); }
  void update(uint64_t uNowNs);
  // Keeps an outcome as a pending import from now on (main thread).
  void addPendingImport(std::unique_ptr<ImportOutcome> pOutcome);
  size_t getPendingImports() const { return m_vecPendingImports.size(); }
  // Blocks until every running import has been read (their results are applied by update).
  void waitForImports() { m_importTasks.waitAll(); }
  size_t getImportsInFlight() const { return m_importTasks.size(); }

  // Import results first (message 45), then export replies (message 46: u32 uncompressed size,
  // u32 block length, the block), each to its user while that user is still a client; both queues
  // are empty afterwards.
  void sendQueued(NetworkSendInterface& sendInterface);
  // The end of the communication's flush: update, then sendQueued.
  void flush(NetworkSendInterface& sendInterface) override {
    update();
    sendQueued(sendInterface);
  }

private:
  struct ImportInput {
    ImportJob job;
    ImportReadFn fnRead;
  };
  using ImportTask = LightTask<ImportInput, std::unique_ptr<ImportOutcome>>;
  static void runImport(ImportTask& task);

  ClientCommunication& m_owner;
  std::deque<ExportReply> m_exportReplies;
  std::deque<ImportResult> m_importResults;
  struct PendingImport {
    std::unique_ptr<ImportOutcome> pOutcome;
    uint64_t uSinceNs = 0;
  };
  // Freed with the manager; what they registered stays with the creation manager.
  std::vector<PendingImport> m_vecPendingImports;
  // Last, so that it goes first: running reads end before anything they might report to.
  LightTaskVector<ImportInput, std::unique_ptr<ImportOutcome>, &CreationImportExportManager::runImport>
      m_importTasks;
};
