// The import and export manager as the client communication's service: attached once the
// communication is initialised, flushed at the end of its flush, replies only to clients still there.
#include "creation/CreationImportExportManager.h"
#include "network/ClientCommunication.h"
#include "network/NetMessageId.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace creation_import_export_manager_tests {

namespace {

constexpr uint64_t kClient = 7;
// Never passed to addClient, so it stands for a client that has left by the time its reply is due.
constexpr uint64_t kGone = 8;

} // namespace

// Before init the lookup gives null and attaches nothing. Afterwards the first call attaches the
// manager, and later calls must return that same one, or its queues would be split between two.
TEST(CreationImportExportManager, AttachesOnceToAnInitialisedCommunication) {
  ClientCommunication comm;
  EXPECT_EQ(CreationImportExportManager::of(comm), nullptr) << "no service before init";
  EXPECT_EQ(comm.getImportExportService(), nullptr);
  comm.init();
  CreationImportExportManager* pManager = CreationImportExportManager::of(comm);
  ASSERT_NE(pManager, nullptr);
  EXPECT_EQ(CreationImportExportManager::of(comm), pManager);
  EXPECT_EQ(comm.getImportExportService(), pManager);
}

TEST(CreationImportExportManager, FlushOfTheCommunicationSendsResultsThenRepliesToClientsStillThere) {
  ClientCommunication comm;
  comm.init();
  ASSERT_TRUE(comm.addClient(kClient));
  CreationImportExportManager& manager = *CreationImportExportManager::of(comm);
  CreationImportExportManager::ExportReply reply;
  reply.uUserId = kClient;
  // Exports are queued before import results, so the order found in m_vecSent comes from the flush
  // and not from the order of queueing.
  manager.queueExport(reply);
  reply.uUserId = kGone;
  manager.queueExport(reply);
  CreationImportExportManager::ImportResult result;
  result.uUserId = kGone;
  manager.queueImportResult(result);
  result.uUserId = kClient;
  // Marks the first byte of the record. It is expected at index 33, the last of the 34 bytes, with
  // the message id at index 0.
  result.arrRecord[0] = 0x11;
  manager.queueImportResult(result);

  RecordingSend send;
  comm.flushQueues(send);
  // Four entries were queued and two go out; those for kGone are dropped without a send.
  ASSERT_EQ(send.m_vecSent.size(), 2u);
  EXPECT_EQ(send.m_vecSent[0].uUserId, kClient);
  ASSERT_EQ(send.m_vecSent[0].bytes.size(), 34u);
  EXPECT_EQ(send.m_vecSent[0].bytes[0], ID_R_IMPORT_CREATION);
  EXPECT_EQ(send.m_vecSent[0].bytes[33], 0x11) << "the record goes reversed";
  EXPECT_EQ(send.m_vecSent[1].uUserId, kClient);
  EXPECT_EQ(send.m_vecSent[1].bytes.at(0), ID_R_EXPORT_CREATION);
  // The dropped entries leave the queues too, so they do not wait for a client to come back.
  EXPECT_TRUE(manager.getExportReplies().empty());
  EXPECT_TRUE(manager.getImportResults().empty());

  send.m_vecSent.clear();
  comm.flushQueues(send);
  EXPECT_TRUE(send.m_vecSent.empty()) << "nothing is sent twice";
}

TEST(CreationImportExportManager, ImportIsReadAppliedByTheFlushAndOnePerClientAtATime) {
  ClientCommunication comm;
  comm.init();
  ASSERT_TRUE(comm.addClient(kClient));
  CreationImportExportManager& manager = *CreationImportExportManager::of(comm);
  int iApplied = 0;
  // The read step gives a non-null outcome, which must reach the apply step together with the
  // job's own lift id.
  auto fnRead = [](const CreationImportExportManager::ImportJob&) {
    return std::make_unique<CreationImportExportManager::ImportOutcome>();
  };
  auto fnApply = [&iApplied](const CreationImportExportManager::ImportJob& job,
                             std::unique_ptr<CreationImportExportManager::ImportOutcome>& pOutcome) {
    EXPECT_EQ(job.uLiftId, 3u);
    EXPECT_NE(pOutcome, nullptr);
    ++iApplied;
  };
  CreationImportExportManager::ImportJob job;
  job.uUserId = kClient;
  job.uLiftId = 3;
  EXPECT_TRUE(manager.requestImport(job, fnRead, fnApply));
  EXPECT_TRUE(manager.isImporting(kClient));
  EXPECT_FALSE(manager.requestImport(job, fnRead, fnApply)) << "one import in flight per client";
  // kGone has no import running, so this refusal is due to the missing client and not to the rule
  // of one at a time.
  job.uUserId = kGone;
  EXPECT_FALSE(manager.requestImport(job, fnRead, fnApply)) << "not a client";

  // Waiting first makes the zero below certain: the read is finished, and the apply step is still
  // held back until a flush.
  manager.waitForImports();
  EXPECT_EQ(iApplied, 0) << "applied on the main thread's flush only";
  RecordingSend send;
  comm.flushQueues(send);
  EXPECT_EQ(iApplied, 1);
  // The flush that applies the import also frees the client for its next one.
  EXPECT_FALSE(manager.isImporting(kClient));
}

} // namespace creation_import_export_manager_tests
