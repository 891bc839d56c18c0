// The save's collection of a new creation on the host's main thread: a body of 10,000 blocks (or
// the argument's count) that the creation manager's tick has queued for the save, collected into
// one update entry (`DatabaseManager::collectUpdates`, the store records of every shape written on
// the scheduler's threads). The time is that call alone, the save's task started by it running
// on a worker beside the next iteration's set-up; the SQLite work is not timed.
#include "body/RigidBody.h"
#include "core/task/TaskManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/NetObjUtil.h"
#include "network/UniqueIdProvider.h"
#include "network/UuidNetworkMap.h"
#include "network/objects/NetObjDatabaseLoader.h"
#include "network/objects/NetObjTypes.h"
#include "savedb/DatabaseManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
const Uuid kBlock = Uuid::fromString("d0000000-0000-4000-8000-000000000001");

void BM_CollectNewCreation(benchmark::State& state) {
  const int32_t iSide = int32_t(state.range(0));
  const fs::path folder = fs::temp_directory_path() / ("rigwork-bench-collect-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  ShapeManager shapes;
  ShapeDefinition& definition = shapes.m_shapeMap[kBlock];
  definition.m_uuid = kBlock;
  definition.m_uFlags = ShapeFlag::Block;
  UuidNetworkMap networkIds;
  networkIds.addUuid(0, kBlock);
  TaskManager tasks;
  tasks.start();
  {
    NetObjManager netObjs;
    NetObjUtil::installSnapshotSources(netObjs);
    UniqueIdProvider ids;
    CreationManager creations;
    NetObjDatabaseLoader loader;
    DatabaseManager database;
    database.openSave((folder / "World.db").string(), false);
    database.setObjectLoader(&loader);
    uint32_t uNextId = 1;
    uint32_t uTick = 1;
    for (auto _ : state) {
      state.PauseTiming();
      database.flush(false);
      auto pBody = std::make_shared<DynamicBody>(uNextId++);
      NetObj::setSelf(pBody);
      pBody->setWorldId(1);
      creations.addBody(pBody, nullptr);
      for (int32_t iY = 0; iY < iSide; ++iY)
        for (int32_t iX = 0; iX < iSide; ++iX) {
          auto pShape = std::make_shared<ChildShape>(uNextId++, kBlock, Vec3i(iX, iY, 0), Vec3i(0, 0, 1),
                                                     Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0x10203000u);
          NetObj::setSelf(pShape);
          creations.addChildShape(pShape);
          creations.mergeIntoBody(pShape, pBody);
        }
      creations.tick(uTick);
      state.ResumeTiming();
      database.collectUpdates(uTick++, false);
    }
    database.flush(false);
  }
  tasks.stop();
  std::error_code error;
  fs::remove_all(folder, error);
  state.counters["shapes"] = double(iSide) * double(iSide);
}
BENCHMARK(BM_CollectNewCreation)->ArgName("side")->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
