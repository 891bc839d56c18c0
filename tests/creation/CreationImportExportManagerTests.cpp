// The import and export manager as the client communication's service: attached once the
// communication is initialised, flushed at the end of its flush, replies only to clients still there.
#include "core/net/NetworkSendInterface.h"
#include "creation/CreationImportExportManager.h"
#include "network/ClientCommunication.h"
#include "network/NetMessageId.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

class RecordingSend : public NetworkSendInterface {
public:
  bool send(uint64_t uUserId, const uint8_t* pData, uint32_t uSize, NetworkSendType, bool,
            uint32_t& uBytesSent) override {
    vecSent.emplace_back(uUserId, std::vector<uint8_t>(pData, pData + uSize));
    uBytesSent = uSize;
    return true;
  }
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> vecSent;
};

constexpr uint64_t kClient = 7;
constexpr uint64_t kGone = 8;

} // namespace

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
  manager.queueExport(reply);
  reply.uUserId = kGone;
  manager.queueExport(reply);
  CreationImportExportManager::ImportResult result;
  result.uUserId = kGone;
  manager.queueImportResult(result);
  result.uUserId = kClient;
  result.arrRecord[0] = 0x11;
  manager.queueImportResult(result);

  RecordingSend send;
  comm.flushQueues(send);
  ASSERT_EQ(send.vecSent.size(), 2u);
  EXPECT_EQ(send.vecSent[0].first, kClient);
  ASSERT_EQ(send.vecSent[0].second.size(), 34u);
  EXPECT_EQ(send.vecSent[0].second[0], ID_R_IMPORT_CREATION);
  EXPECT_EQ(send.vecSent[0].second[33], 0x11) << "the record goes reversed";
  EXPECT_EQ(send.vecSent[1].first, kClient);
  EXPECT_EQ(send.vecSent[1].second.at(0), ID_R_EXPORT_CREATION);
  EXPECT_TRUE(manager.getExportReplies().empty());
  EXPECT_TRUE(manager.getImportResults().empty());

  send.vecSent.clear();
  comm.flushQueues(send);
  EXPECT_TRUE(send.vecSent.empty()) << "nothing is sent twice";
}

TEST(CreationImportExportManager, ImportIsReadAppliedByTheFlushAndOnePerClientAtATime) {
  ClientCommunication comm;
  comm.init();
  ASSERT_TRUE(comm.addClient(kClient));
  CreationImportExportManager& manager = *CreationImportExportManager::of(comm);
  int iApplied = 0;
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
  job.uUserId = kGone;
  EXPECT_FALSE(manager.requestImport(job, fnRead, fnApply)) << "not a client";

  manager.waitForImports();
  EXPECT_EQ(iApplied, 0) << "applied on the main thread's flush only";
  RecordingSend send;
  comm.flushQueues(send);
  EXPECT_EQ(iApplied, 1);
  EXPECT_FALSE(manager.isImporting(kClient));
}
