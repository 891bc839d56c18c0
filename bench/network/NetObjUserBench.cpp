// Removing a large creation on a host with clients: every shape's removal is queued for every user
// before the next send. The cost must follow the removed objects, not the length of the queues.
// Sending a new creation to the clients: the bodies of one send's update messages, written through
// the send's record cache (BM_SendCreationToClients; the frame that follows an import pays it).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/io/BitStream.h"
#include "network/NetObjUser.h"

namespace {

class BenchShape : public NetObj {
public:
  explicit BenchShape(uint32_t uId) : NetObj(uId) { m_iRevision = 1; }
  uint8_t getType() const override { return NetObjType::ChildShape; }
  void writeNetState(BitStream& s, bool, bool, int32_t) const override { s.Write(uint32_t(getId())); }
  void setRevision(int32_t i) { m_iRevision = i; }
};

constexpr uint32_t kShapes = 10000;
constexpr uint64_t kClients = 8;

// Arguments: whether each shape has a change still pending when it is removed.
void BM_RemoveCreationQueued(benchmark::State& state) {
  const bool bChanged = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::shared_ptr<BenchShape>> vecShapes;
    for (uint32_t u = 0; u < kShapes; ++u)
      vecShapes.push_back(std::make_shared<BenchShape>(1000 + u));
    std::vector<std::unique_ptr<NetObjUser>> vecUsers;
    for (uint64_t u = 0; u <= kClients; ++u) {
      auto& pUser = vecUsers.emplace_back(std::make_unique<NetObjUser>(u == 0 ? 0 : 100 + u));
      for (const auto& pShape : vecShapes)
        pUser->queueObjectUpdate(pShape);
      BitStream sent;
      pUser->writeUpdates(sent); // every user knows the creation
    }
    if (bChanged)
      for (const auto& pShape : vecShapes) {
        pShape->setRevision(2);
        for (auto& pUser : vecUsers)
          pUser->queueObjectUpdate(pShape);
      }
    for (const auto& pShape : vecShapes)
      pShape->setWantsDestroy();
    state.ResumeTiming();
    for (const auto& pShape : vecShapes)
      for (auto& pUser : vecUsers)
        pUser->queueObjectUpdate(pShape);
    state.PauseTiming();
    benchmark::DoNotOptimize(vecUsers.back()->getPendingUpdates(NetObjType::ChildShape).size());
    vecUsers.clear();
    vecShapes.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kShapes * (kClients + 1));
}

// Arguments: whether one client knew a shape before (so that its queue differs from the others'
// and it takes the records one by one from the cache instead of the first client's whole body).
void BM_SendCreationToClients(benchmark::State& state) {
  const bool bOneDiffers = state.range(0) != 0;
  std::vector<std::shared_ptr<BenchShape>> vecShapes;
  for (uint32_t u = 0; u < kShapes; ++u)
    vecShapes.push_back(std::make_shared<BenchShape>(1000 + u));
  size_t uBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<NetObjUser>> vecUsers;
    for (uint64_t u = 1; u <= kClients; ++u) {
      auto& pUser = vecUsers.emplace_back(std::make_unique<NetObjUser>(100 + u));
      if (bOneDiffers && u == kClients) {
        pUser->queueObjectUpdate(vecShapes.front());
        BitStream sent;
        pUser->writeUpdates(sent);
      }
      for (const auto& pShape : vecShapes)
        pUser->queueObjectUpdate(pShape);
    }
    state.ResumeTiming();
    {
      NetObjRecordCache cache;
      for (auto& pUser : vecUsers) {
        BitStream message;
        pUser->writeUpdates(message, &cache);
        uBytes += message.GetNumberOfBytesUsed();
      }
    }
    state.PauseTiming();
    vecUsers.clear();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(uBytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * kShapes * kClients);
}

} // namespace

BENCHMARK(BM_SendCreationToClients)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveCreationQueued)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
