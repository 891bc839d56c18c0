/*
 * Runs creation imports as worker tasks and sends the queued import and export answers to clients.
 * A request marks its client as importing and adds a task; the worker only reads the blueprint,
 * and its outcome waits until update hands it to the apply callback on the main thread. An outcome
 * kept as pending is then polled by each update until it settles or expires. Clients are looked up
 * by user id again at every stage, because one may leave between request, apply and send.
 */
#include "creation/CreationImportExportManager.h"

#include "core/io/BitStream.h"
#include "core/net/NetworkSendInterface.h"
#include "network/NetLog.h"
#include "network/NetMessageId.h"

#include <chrono>
#include <cstddef>

namespace {

void send(NetworkSendInterface& sendInterface, uint64_t uUserId, const BitStream& stream) {
  uint32_t uBytes = 0;
  sendInterface.send(uUserId, stream.GetData(), stream.GetNumberOfBytesUsed(), NetworkSendType::ReliableBatch,
                     false, uBytes);
}

} // namespace

CreationImportExportManager* CreationImportExportManager::of(ClientCommunication& owner) {
  if (ClientCommunicationService* pService = owner.getImportExportService())
    return static_cast<CreationImportExportManager*>(pService);
  // Nothing is attached before init, so a null result is not remembered and a later call can still
  // succeed.
  if (!owner.isInitialised()) return nullptr;
  auto pManager = std::make_unique<CreationImportExportManager>(owner);
  CreationImportExportManager* pResult = pManager.get();
  owner.setImportExportService(std::move(pManager));
  return pResult;
}

void CreationImportExportManager::runImport(ImportTask& task) {
  // The closure refers to the task that holds it, so it must not be called once that task is gone.
  task.m_input.job.fnCanceled = [&task] { return task.isCanceled(); };
  if (task.m_input.fnRead) task.m_output = task.m_input.fnRead(task.m_input.job);
}

bool CreationImportExportManager::isImporting(uint64_t uUserId) const {
  std::shared_ptr<ClientInstance> pClient = m_owner.findClient(uUserId);
  return pClient && pClient->m_bImporting;
}

bool CreationImportExportManager::requestImport(ImportJob job, ImportReadFn fnRead, ImportApplyFn fnApply) {
  std::shared_ptr<ClientInstance> pClient = m_owner.findClient(job.uUserId);
  if (!pClient) return false;
  if (pClient->m_bImporting) {
    NET_LOG_WARNING("Client ", job.uUserId, " already importing creation.");
    return false;
  }
  // The applying side needs the ids of the job, not its text.
  auto pJobCopy = std::make_shared<ImportJob>();
  pJobCopy->uLiftId = job.uLiftId;
  pJobCopy->uUncompressedSize = job.uUncompressedSize;
  pJobCopy->uUserId = job.uUserId;
  pJobCopy->uWorldId = job.uWorldId;
  ImportInput input{std::move(job), std::move(fnRead)};
  // The job was moved into the input above, so the callback works from the small copy, whose
  // vecCompressed and fnCanceled are empty.
  const uint32_t uTaskId = m_importTasks.add(std::move(input), [this, pJobCopy, fnApply = std::move(fnApply)](
                                                                   std::unique_ptr<ImportOutcome>& pOutcome) {
    std::shared_ptr<ClientInstance> pRequester = m_owner.findClient(pJobCopy->uUserId);
    if (!pRequester) {
      NET_LOG_WARNING("Player was removed before import finnished");
      return;
    }
    // Cleared before applying, so fnApply already sees the user as free to import again.
    pRequester->m_bImporting = false;
    if (fnApply) fnApply(*pJobCopy, pOutcome);
  });
  if (uTaskId == 0) return false;
  // Set only once the task exists; a failed add would otherwise leave the client refused for good.
  pClient->m_bImporting = true;
  return true;
}

uint64_t CreationImportExportManager::steadyNowNs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

void CreationImportExportManager::addPendingImport(std::unique_ptr<ImportOutcome> pOutcome) {
  if (pOutcome) m_vecPendingImports.push_back({std::move(pOutcome), steadyNowNs()});
}

void CreationImportExportManager::update(uint64_t uNowNs) {
  m_importTasks.processFinished();
  // Walks backwards so that erasing moves only entries already visited: with three entries,
  // erasing index 1 shifts the old index 2, which is done.
  for (size_t i = m_vecPendingImports.size(); i-- > 0;) {
    PendingImport& pending = m_vecPendingImports[i];
    if (!pending.pOutcome->isSettled()) {
      // Added rather than subtracted: an outcome kept during processFinished above can have a
      // start time later than uNowNs, and the unsigned difference would wrap and expire it at
      // once.
      if (uNowNs < pending.uSinceNs + kPendingImportLifetimeNs) continue;
      pending.pOutcome->expire();
    }
    m_vecPendingImports.erase(m_vecPendingImports.begin() + std::ptrdiff_t(i));
  }
}

void CreationImportExportManager::sendQueued(NetworkSendInterface& sendInterface) {
  std::deque<ImportResult> results;
  results.swap(m_importResults);
  for (const ImportResult& result : results) {
    if (!m_owner.findClient(result.uUserId)) continue;
    BitStream stream;
    stream.Write(uint8_t(ID_R_IMPORT_CREATION));
    uint8_t arrReversed[33];
    // Byte 32 goes out first: the result code at 20 lands at 12, and the creation id at 0..3 fills
    // the last four bytes.
    for (int i = 0; i < 33; ++i)
      arrReversed[i] = result.arrRecord[32 - i];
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
    stream.AlignWriteToByteBoundary();
    if (!reply.vecData.empty()) stream.WriteBytes(reply.vecData.data(), uint32_t(reply.vecData.size()));
    send(sendInterface, reply.uUserId, stream);
  }
}
