// The save database against bare SQLite: storing one update entry of 10,000 objects (2,000 bodies
// with their bounds and 8,000 child shapes) next to the same rows inserted with statements kept
// prepared in one transaction; loading the cell that holds them next to the same selects; and the
// longest time the main thread spends in a frame's save calls while such a save runs on a worker.
#include "core/io/BitStream.h"
#include "core/task/TaskManager.h"
#include "network/NetObj.h"
#include "network/NetObjManager.h"
#include "network/NetObjUser.h"
#include "network/NetObjUtil.h"
#include "savedb/DatabaseManager.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Stores and loads one generated set of objects through DatabaseManager and through plain SQLite
// calls. makeObjects writes each object twice, as a record for the manager and as a Row for the
// bare inserts, so both sides handle the same bytes. Each benchmark works in its own folder, and
// the bare ones let a short-lived manager create the database before they open it. The last
// benchmark runs the save on a worker and measures the main thread's calls meanwhile.
constexpr uint32_t kBodies = 2000;
// Each body brings four shapes: 2,000 x (1 + 4) = 10,000 objects, the 10k in the benchmark names.
constexpr uint32_t kShapesPerBody = 4;
constexpr uint32_t kPayload = 48;

// storeBare picks the tables by uBody. Zero can mark a body because makeObjects hands out ids from
// 1. The bounds are filled in for shapes too but stored for bodies alone.
struct Row {
  uint32_t uId;
  uint32_t uBody; // 0 for a body
  float fMinX, fMaxX, fMinY, fMaxY;
  std::vector<uint8_t> vecData; // the data column: the record from its type byte on
};

// A folder of its own under the system's temporary folder, removed at the end.
struct BenchFolder {
  BenchFolder() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char szTemplate[] = "/tmp/savedb_bench_XXXXXX";
    path = mkdtemp(szTemplate);
  }
  // Benchmarks declare their folder first, so it is destroyed last, after the manager that has the
  // database open.
  ~BenchFolder() {
    std::error_code error;
    fs::remove_all(path, error);
  }
  fs::path path;
};

// The entry's records and, for the bare inserts, the rows they become.
void makeObjects(BitStream& records, std::vector<Row>& vecRows) {
  uint32_t uNextId = 1;
  for (uint32_t b = 0; b < kBodies; ++b) {
    // The body takes its id before its shapes do: body 1 has shapes 2 to 5, body 6 has shapes 7 to
    // 10, and the last shape is 10,000.
    const uint32_t uBody = uNextId++;
    // Bodies stand on a grid 60 wide, as unit squares starting at 1. Body index 61 lands at (2, 2)
    // and the last, 1999, at (20, 34). The largest x is 61 and the largest y 35, so the whole set
    // lies inside the 0 to 64 square that the bare load selects.
    const float fX = float(b % 60) + 1.0f;
    const float fY = float(b / 60 % 60) + 1.0f;
    for (uint32_t s = 0; s <= kShapesPerBody; ++s) {
      const bool bBody = s == 0;
      const uint32_t uId = bBody ? uBody : uNextId++;
      BitStream record;
      // Must match the key fields written below: a body has a 2-byte world id and four 4-byte
      // floats, 18 in total; a shape has its body's 4-byte id. The record's length is written
      // first, computed from this number.
      const uint32_t uKeyBytes = bBody ? 18 : 4;
      record.Write(uint16_t(NetObjUtil::kRecordHeaderBytes + uKeyBytes + kPayload));
      record.Write(uint8_t(bBody ? NetObjType::RigidBody : NetObjType::ChildShape));
      record.Write(uint8_t(1));
      record.Write(uint8_t(DbStore));
      record.Write(uId);
      if (bBody) {
        record.Write(uint16_t(1));
        // The record holds the bounds as max y, min y, max x, min x, unlike Row, which goes min
        // before max and x before y.
        record.Write(fY + 1.0f);
        record.Write(fY);
        record.Write(fX + 1.0f);
        record.Write(fX);
      } else {
        record.Write(uBody);
      }
      for (uint32_t i = 0; i < kPayload; ++i)
        record.Write(uint8_t(uId + i));
      records.WriteBytes(record.GetData(), record.GetNumberOfBytesUsed());
      Row row{uId, bBody ? 0 : uBody, fX, fX + 1.0f, fY, fY + 1.0f, {}};
      // Skips the two length bytes, so the column starts at the type byte.
      row.vecData.assign(record.GetData() + 2, record.GetData() + record.GetNumberOfBytesUsed());
      vecRows.push_back(std::move(row));
    }
  }
}

// Hands out one shared object for each record and leaves the stream unread, which keeps the cost
// of building real objects out of the load time.
class NullLoader : public DatabaseManager::ObjectLoader {
public:
  class Obj : public NetObj {
  public:
    Obj() : NetObj(1) { m_iRevision = 1; }
    uint8_t getType() const override { return NetObjType::RigidBody; }
  };
  std::shared_ptr<NetObj> createFromDatabase(uint8_t, uint8_t, uint32_t, BitStream&) override {
    return m_pObj;
  }
  std::shared_ptr<NetObj> readStateFromDatabase(uint8_t, uint32_t, BitStream&) override { return m_pObj; }
  std::shared_ptr<NetObj> m_pObj = std::make_shared<Obj>();
};

// A container that changes every frame.
class FrameObj : public NetObj {
public:
  explicit FrameObj(uint32_t uId) : NetObj(uId) {}
  uint8_t getType() const override { return NetObjType::Container; }
  bool isPersistent() const override { return true; }
  void writeDatabaseData(BitStream& bs, bool) const override {
    for (uint32_t i = 0; i < 32; ++i)
      bs.Write(uint8_t(i));
  }
};

void exec(sqlite3* pDb, const char* szSql) { sqlite3_exec(pDb, szSql, nullptr, nullptr, nullptr); }

// Each call runs 12,001 statements: one update of Game, two inserts for each of 2,000 bodies and
// one for each of 8,000 shapes. OR REPLACE lets later iterations store the same ids again without
// a key conflict or a growing table.
void storeBare(sqlite3* pDb, const std::vector<Row>& vecRows) {
  exec(pDb, "BEGIN TRANSACTION");
  sqlite3_stmt* pGame = nullptr;
  sqlite3_stmt* pBody = nullptr;
  sqlite3_stmt* pBounds = nullptr;
  sqlite3_stmt* pShape = nullptr;
  sqlite3_prepare_v2(pDb, "UPDATE Game SET gametick = ?, uniqueIds = ?", -1, &pGame, nullptr);
  sqlite3_prepare_v2(pDb, "INSERT OR REPLACE INTO RigidBody (id, worldId, data) VALUES (?, ?, ?)", -1, &pBody,
                     nullptr);
  sqlite3_prepare_v2(
      pDb, "INSERT OR REPLACE INTO RigidBodyBounds (id, minX, maxX, minY, maxY) VALUES(?, ?, ?, ?, ?)", -1,
      &pBounds, nullptr);
  sqlite3_prepare_v2(pDb, "INSERT OR REPLACE INTO ChildShape (id, bodyId, data) VALUES(?, ?, ?)", -1, &pShape,
                     nullptr);
  const uint32_t uZero = 0;
  sqlite3_bind_int64(pGame, 1, 1);
  sqlite3_bind_blob(pGame, 2, &uZero, 4, SQLITE_TRANSIENT);
  sqlite3_step(pGame);
  for (const Row& row : vecRows) {
    if (row.uBody == 0) {
      sqlite3_bind_int64(pBody, 1, row.uId);
      sqlite3_bind_int64(pBody, 2, 1);
      sqlite3_bind_blob(pBody, 3, row.vecData.data(), int(row.vecData.size()), SQLITE_TRANSIENT);
      sqlite3_step(pBody);
      // A stepped statement must be reset before it can be bound and run again. Old bindings
      // survive the reset, but each parameter is bound anew for the next row.
      sqlite3_reset(pBody);
      sqlite3_bind_int64(pBounds, 1, row.uId);
      sqlite3_bind_double(pBounds, 2, row.fMinX);
      sqlite3_bind_double(pBounds, 3, row.fMaxX);
      sqlite3_bind_double(pBounds, 4, row.fMinY);
      sqlite3_bind_double(pBounds, 5, row.fMaxY);
      sqlite3_step(pBounds);
      sqlite3_reset(pBounds);
    } else {
      sqlite3_bind_int64(pShape, 1, row.uId);
      sqlite3_bind_int64(pShape, 2, row.uBody);
      sqlite3_bind_blob(pShape, 3, row.vecData.data(), int(row.vecData.size()), SQLITE_TRANSIENT);
      sqlite3_step(pShape);
      sqlite3_reset(pShape);
    }
  }
  // Finalized before the commit, so no statement is still open when the transaction ends.
  for (sqlite3_stmt* p : {pGame, pBody, pBounds, pShape})
    sqlite3_finalize(p);
  exec(pDb, "COMMIT");
}

void BM_StoreUpdate10k(benchmark::State& state) {
  BenchFolder folder;
  BitStream records;
  std::vector<Row> vecRows;
  makeObjects(records, vecRows);
  DatabaseManager manager;
  manager.openSave((folder.path / "World.db").string(), false);
  uint32_t uTick = 1;
  for (auto _ : state) {
    // Storing happens in the flush, so queueing and flushing are timed together as one full save.
    manager.queueUpdate(uTick++, records);
    manager.flush(false);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(vecRows.size()));
}
BENCHMARK(BM_StoreUpdate10k)->Unit(benchmark::kMillisecond);

void BM_StoreBareSqlite10k(benchmark::State& state) {
  BenchFolder folder;
  BitStream records;
  std::vector<Row> vecRows;
  makeObjects(records, vecRows);
  const std::string sPath = (folder.path / "World.db").string();
  {
    // The inner scope destroys the manager before SQLite opens the same file directly. The file
    // must exist by then, as the open flags below do not include creation.
    DatabaseManager manager;
    manager.openSave(sPath, false);
  }
  sqlite3* pDb = nullptr;
  sqlite3_open_v2(sPath.c_str(), &pDb, SQLITE_OPEN_READWRITE, nullptr);
  for (auto _ : state)
    storeBare(pDb, vecRows);
  sqlite3_close(pDb);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(vecRows.size()));
}
BENCHMARK(BM_StoreBareSqlite10k)->Unit(benchmark::kMillisecond);

void BM_LoadArea10k(benchmark::State& state) {
  BenchFolder folder;
  BitStream records;
  std::vector<Row> vecRows;
  makeObjects(records, vecRows);
  // The manager is given a plain pointer to the loader, so the loader is declared first and
  // outlives it.
  NullLoader loader;
  DatabaseManager manager;
  manager.openSave((folder.path / "World.db").string(), false);
  manager.setObjectLoader(&loader);
  manager.queueUpdate(1, records);
  manager.flush(false);
  uint64_t uLoaded = 0;
  for (auto _ : state) {
    DatabaseManager::LoadAreaRequest request;
    request.m_uSequenceNumber = manager.takeSequenceNumber();
    request.m_uFlags = DatabaseManager::LoadBodies;
    request.m_key = NetObjUtil::SizedCellKey{1, 0, 0, 255};
    request.m_callback = [&](uint32_t, uint16_t, const DatabaseManager::LoadCounts& counts) {
      uLoaded = counts[NetObjType::RigidBody];
    };
    manager.requestLoadArea(std::move(request));
    manager.flush(true);
  }
  // Turns a load that found too few bodies into an error instead of a misleadingly short time.
  // uLoaded holds the count of the last load.
  if (uLoaded != kBodies) state.SkipWithError("not every body loaded");
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(vecRows.size()));
}
BENCHMARK(BM_LoadArea10k)->Unit(benchmark::kMillisecond);

// The selects of a cell's bodies: area, bodies, their shapes, the shapes' joints, the controllers
// of shapes and joints, the shapes' groups; each per-id statement prepared once.
void BM_LoadBareSqlite10k(benchmark::State& state) {
  BenchFolder folder;
  BitStream records;
  std::vector<Row> vecRows;
  makeObjects(records, vecRows);
  const std::string sPath = (folder.path / "World.db").string();
  {
    DatabaseManager manager;
    manager.openSave(sPath, false);
    manager.queueUpdate(1, records);
    manager.flush(false);
  }
  sqlite3* pDb = nullptr;
  sqlite3_open_v2(sPath.c_str(), &pDb, SQLITE_OPEN_READWRITE, nullptr);
  std::vector<uint8_t> vecOut;
  // Runs a bound statement to its end, then resets it for the next id. iData is the column of the
  // blob: 0 where data is selected alone, 1 where the id comes first. With pIds given, column 0 is
  // collected to drive the next select.
  const auto readAll = [&](sqlite3_stmt* p, int iData, std::vector<int64_t>* pIds) {
    while (sqlite3_step(p) == SQLITE_ROW) {
      if (pIds) pIds->push_back(sqlite3_column_int64(p, 0));
      const auto* pBytes = static_cast<const uint8_t*>(sqlite3_column_blob(p, iData));
      // SQLite's pointer is valid only until the next step or reset, so the bytes are copied at
      // once.
      vecOut.insert(vecOut.end(), pBytes, pBytes + sqlite3_column_bytes(p, iData));
    }
    sqlite3_reset(p);
  };
  for (auto _ : state) {
    exec(pDb, "BEGIN TRANSACTION");
    // Clearing keeps the capacity, so later iterations seldom pay for growing the buffer.
    vecOut.clear();
    std::vector<int64_t> vecBodies;
    std::vector<int64_t> vecShapes;
    std::vector<int64_t> vecJoints;
    sqlite3_stmt* pArea = nullptr;
    sqlite3_prepare_v2(
        pDb,
        "SELECT RigidBody.id FROM RigidBody, RigidBodyBounds WHERE RigidBody.id=RigidBodyBounds.id "
        "AND worldId=? AND maxX>=? AND minX<=? AND maxY>=? AND minY<=?",
        -1, &pArea, nullptr);
    // World 1 is the one makeObjects writes. The test is an overlap: a body counts when its max
    // reaches 0 and its min does not pass 64 on both axes. A body spanning 60 to 61 in x passes as
    // 61 >= 0 and 60 <= 64.
    sqlite3_bind_int64(pArea, 1, 1);
    sqlite3_bind_double(pArea, 2, 0);
    sqlite3_bind_double(pArea, 3, 64);
    sqlite3_bind_double(pArea, 4, 0);
    sqlite3_bind_double(pArea, 5, 64);
    while (sqlite3_step(pArea) == SQLITE_ROW)
      vecBodies.push_back(sqlite3_column_int64(pArea, 0));
    sqlite3_finalize(pArea);
    sqlite3_stmt* pBody = nullptr;
    sqlite3_stmt* pShapes = nullptr;
    sqlite3_stmt* pJoints = nullptr;
    sqlite3_stmt* pControllers = nullptr;
    sqlite3_stmt* pGroups = nullptr;
    sqlite3_prepare_v2(pDb, "SELECT data FROM RigidBody WHERE id=?", -1, &pBody, nullptr);
    sqlite3_prepare_v2(pDb, "SELECT id, data FROM ChildShape WHERE bodyId=?", -1, &pShapes, nullptr);
    sqlite3_prepare_v2(pDb, "SELECT id, data FROM Joint WHERE childShapeIdA=?", -1, &pJoints, nullptr);
    sqlite3_prepare_v2(pDb, "SELECT data FROM Controller WHERE hostId=? AND hostType=?", -1, &pControllers,
                       nullptr);
    sqlite3_prepare_v2(pDb, "SELECT id, data FROM ShapeGroup WHERE csId=?", -1, &pGroups, nullptr);
    for (int64_t iId : vecBodies) {
      sqlite3_bind_int64(pBody, 1, iId);
      readAll(pBody, 0, nullptr);
    }
    // The order matters from here: this pass collects the shape ids that the joint, controller and
    // group selects need, and the joint pass collects ids for the second controller pass.
    for (int64_t iId : vecBodies) {
      sqlite3_bind_int64(pShapes, 1, iId);
      readAll(pShapes, 1, &vecShapes);
    }
    for (int64_t iId : vecShapes) {
      sqlite3_bind_int64(pJoints, 1, iId);
      readAll(pJoints, 1, &vecJoints);
    }
    // The stored set has no joints, controllers or groups, so these 8,000 selects find no rows,
    // and the joint loop below does not run. Together the per-id passes make 2,000 + 2,000 + 3 x
    // 8,000 = 28,000 selects.
    for (int64_t iId : vecShapes) {
      sqlite3_bind_int64(pControllers, 1, iId);
      sqlite3_bind_int64(pControllers, 2, 1);
      readAll(pControllers, 0, nullptr);
    }
    for (int64_t iId : vecJoints) {
      sqlite3_bind_int64(pControllers, 1, iId);
      sqlite3_bind_int64(pControllers, 2, 2);
      readAll(pControllers, 0, nullptr);
    }
    for (int64_t iId : vecShapes) {
      sqlite3_bind_int64(pGroups, 1, iId);
      readAll(pGroups, 1, nullptr);
    }
    for (sqlite3_stmt* p : {pBody, pShapes, pJoints, pControllers, pGroups})
      sqlite3_finalize(p);
    exec(pDb, "COMMIT");
    if (vecBodies.size() != kBodies) state.SkipWithError("not every body found");
    benchmark::DoNotOptimize(vecOut.data());
  }
  sqlite3_close(pDb);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(vecRows.size()));
}
BENCHMARK(BM_LoadBareSqlite10k)->Unit(benchmark::kMillisecond);

// Frames on the main thread while a save of 10,000 objects runs on a worker: each frame changes
// 100 containers and makes its save calls (handing back load results, collecting updates). The
// counter is the longest such frame's time in those calls.
void BM_MainThreadWaitDuringSave10k(benchmark::State& state) {
  BenchFolder folder;
  BitStream records;
  std::vector<Row> vecRows;
  makeObjects(records, vecRows);
  TaskManager tasks;
  tasks.start();
  NetObjManager netObjs;
  std::vector<std::shared_ptr<FrameObj>> vecFrameObjects;
  for (uint32_t i = 0; i < 100; ++i) {
    // Ids from 100,000 up stay clear of the 1 to 10,000 used by the records.
    auto p = std::make_shared<FrameObj>(100000 + i);
    NetObj::setSelf(p);
    vecFrameObjects.push_back(p);
  }
  double dMaxMs = 0.0;
  uint64_t uFrames = 0;
  {
    // The inner scope destroys the manager while the task threads still run; they are stopped only
    // afterwards.
    DatabaseManager manager;
    manager.openSave((folder.path / "World.db").string(), false);
    uint32_t uTick = 1;
    for (auto _ : state) {
      manager.queueUpdate(uTick++, records);
      manager.startSave(false);
      // Frames repeat until the worker is done, so their number depends on how long the save
      // takes. If it has finished by the first test, no frame is counted.
      while (!manager.getTaskHandle().isDone()) {
        for (const auto& p : vecFrameObjects) {
          // Changing and queueing the containers happens before the clock starts, leaving just the
          // two save calls in the measured span.
          p->setChanged();
          netObjs.findUser(0)->queueObjectUpdate(p);
        }
        const auto start = std::chrono::steady_clock::now();
        manager.handleLoadResults();
        manager.collectUpdates(uTick++, false);
        const double dMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The maximum carries over all iterations, so one slow frame in any of them sets the
        // counter.
        dMaxMs = std::max(dMaxMs, dMs);
        ++uFrames;
        // The pause falls outside dMs but inside the benchmark's own time, so the result to read
        // here is the counter.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Finishes the entries collected during the frames, so the next iteration does not inherit
      // them.
      manager.flush(false);
    }
  }
  tasks.stop();
  state.counters["max_wait_ms"] = dMaxMs;
  state.counters["frames"] = double(uFrames);
}
BENCHMARK(BM_MainThreadWaitDuringSave10k)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
