// Loading from the save: the load-area requests served on the save task, the objects created from
// the loaded records on the main thread, and the data loaded when a save is opened.
#include "savedb/DatabaseManager.h"

#include "core/Assert.h"
#include "core/BugSplatUtil.h"
#include "core/Log.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "network/NetObj.h"
#include "network/NetObjManager.h"
#include "network/NetObjReceiver.h"
#include "network/NetObjUtil.h"
#include "ugc/UgcManager.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

namespace {

// Pass 1 creates the objects of a type from their create data; pass 3 reads their state once
// everything it may refer to exists (bodies read theirs after their child shapes exist).
constexpr uint8_t kCreationPasses[26][2] = {{NetObjType::Container, 1},
                                            {NetObjType::Container, 3},
                                            {NetObjType::Harvestable, 1},
                                            {NetObjType::Harvestable, 3},
                                            {NetObjType::Portal, 1},
                                            {NetObjType::Portal, 3},
                                            {NetObjType::Tool, 1},
                                            {NetObjType::Tool, 3},
                                            {NetObjType::Unit, 1},
                                            {NetObjType::Unit, 3},
                                            {NetObjType::PathNode, 1},
                                            {NetObjType::PathNode, 3},
                                            {NetObjType::RigidBody, 1},
                                            {NetObjType::ChildShape, 1},
                                            {NetObjType::ChildShape, 3},
                                            {NetObjType::RigidBody, 3},
                                            {NetObjType::Joint, 1},
                                            {NetObjType::Joint, 3},
                                            {NetObjType::Controller, 1},
                                            {NetObjType::Controller, 3},
                                            {NetObjType::ShapeGroup, 1},
                                            {NetObjType::ShapeGroup, 3},
                                            {NetObjType::VoxelTerrainCell, 1},
                                            {NetObjType::VoxelTerrainCell, 3},
                                            {NetObjType::ScriptableObject, 1},
                                            {NetObjType::ScriptableObject, 3}};

// Takes out the first equal entry by moving the last one into its place.
void removeSwap(std::vector<int32_t>& vecIds, int32_t iId) {
  // The order of the ids is not kept: taking 7 out of {4, 7, 9, 12} leaves {4, 12, 9}. Callers
  // must not rely on the order in which the query returned them.
  auto it = std::find(vecIds.begin(), vecIds.end(), iId);
  // An id that is not in the list is normal here, as most callers pass ids from other areas;
  // without this return the end iterator would be written through.
  if (it == vecIds.end()) return;
  *it = vecIds.back();
  vecIds.pop_back();
}

} // namespace

// Runs on the save task, inside the transaction that runTask holds open. A database exception
// passes through to runTask, which notes the request's sequence number and puts the requests
// served so far back in the pending queue.
void DatabaseManager::processLoadAreaRequest(LoadAreaRequest& request, std::vector<int32_t>& vecClaimed) {
  m_loadTiming.iStartNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
  m_loadTiming.bRunning = true;
  // Exactly one result is added per request, before anything is read. runTask later pairs results
  // with served requests by position, so a request that loads nothing still needs its entry. If a
  // read throws, run() clears m_results, half-filled entry included.
  LoadAreaResult& result = m_results.emplace_back();
  result.m_uSequenceNumber = request.m_uSequenceNumber;
  result.m_uWorldId = request.m_key.worldId;
  // The callback joins the result once the task has committed (it stays with the request if the
  // task fails and the request is served again).
  Database& database = *m_database;
  const uint32_t uFlags = request.m_uFlags;
  const uint16_t uWorldId = request.m_key.worldId;
  auto& streams = result.m_streams;
  auto& counts = result.m_counts;

  // LoadWholeWorld picks the range and the other flags pick the tables. A request whose flags
  // dropFailedPart has set to 0 takes the else branch, reads nothing and is still answered through
  // its callback.
  if (uFlags & LoadWholeWorld) {
    if (uFlags & LoadBodies) loadBodiesOfWorld(request, result, vecClaimed);
    if (uFlags & LoadHarvestables)
      counts[NetObjType::Harvestable] =
          database.readHarvestablesInWorld(uWorldId, streams[NetObjType::Harvestable]);
    if (uFlags & LoadPortals)
      counts[NetObjType::Portal] = database.readPortalsInWorld(uWorldId, streams[NetObjType::Portal]);
    if (uFlags & LoadPathNodes)
      counts[NetObjType::PathNode] = database.readPathNodesInWorld(uWorldId, streams[NetObjType::PathNode]);
    if (uFlags & LoadUnits)
      counts[NetObjType::Unit] = database.readUnitsInWorld(uWorldId, streams[NetObjType::Unit]);
    if (uFlags & LoadVoxelTerrain)
      counts[NetObjType::VoxelTerrainCell] =
          database.readVoxelTerrainInWorld(uWorldId, streams[NetObjType::VoxelTerrainCell]);
  } else {
    const std::vector<NetObjUtil::SizedCellKey> vecKeys = {request.m_key};
    if (uFlags & LoadBodies) loadBodiesInArea(request, result, vecClaimed);
    if (uFlags & LoadHarvestables)
      counts[NetObjType::Harvestable] =
          database.readHarvestablesInCells(vecKeys, streams[NetObjType::Harvestable]);
    if (uFlags & LoadPortals)
      counts[NetObjType::Portal] = database.readPortalsInCells(vecKeys, streams[NetObjType::Portal]);
    if (uFlags & LoadPathNodes)
      counts[NetObjType::PathNode] = database.readPathNodesInCells(vecKeys, streams[NetObjType::PathNode]);
    if (uFlags & LoadUnits)
      counts[NetObjType::Unit] = database.readUnitsInCells(vecKeys, streams[NetObjType::Unit]);
    // Terrain is looked up by a plain CellKey of world, x and y, not by the sized key the other
    // tables use.
    if (uFlags & LoadVoxelTerrain)
      counts[NetObjType::VoxelTerrainCell] =
          database.readVoxelTerrainInCells({NetObjUtil::CellKey{uWorldId, request.m_key.x, request.m_key.y}},
                                           streams[NetObjType::VoxelTerrainCell]);
  }
  m_loadTiming.bRunning = false;
}

// Bodies are found by position, not by cell key. The ids are queried first and the body data is
// read afterwards, so that bodies already present can be struck from the list before their records
// are fetched.
void DatabaseManager::loadBodiesInArea(const LoadAreaRequest& request, LoadAreaResult& result,
                                       std::vector<int32_t>& vecClaimed) {
  // Computed in integers: the cell's 64 m square.
  const int64_t iX = request.m_key.x;
  const int64_t iY = request.m_key.y;
  // Cell -1 spans -64 to 0 and cell 2 spans 128 to 192, so neighbouring cells share an edge value.
  AreaBounds area;
  area.minX = float(iX * 64);
  area.maxX = float(iX * 64 + 64);
  area.minY = float(iY * 64);
  area.maxY = float(iY * 64 + 64);
  std::vector<int32_t> vecIds;
  m_database->queryRigidBodiesInArea(vecIds, request.m_key.worldId, area);
  // Bodies in memory, and bodies an earlier request of this task loaded, are not read again.
  for (int32_t iLoaded : m_vecLoadedBodyIds)
    removeSwap(vecIds, iLoaded);
  for (int32_t iClaimed : vecClaimed)
    removeSwap(vecIds, iClaimed);
  // The claim list lives for one run of runTask. If the task fails, the list goes with it, and the
  // next run can load the same bodies again.
  vecClaimed.insert(vecClaimed.end(), vecIds.begin(), vecIds.end());
  if (vecIds.empty()) return;
  m_database->readRigidBodies(vecIds, result.m_streams[NetObjType::RigidBody]);
  loadBodyChildren(vecIds, result);
  result.m_counts[NetObjType::RigidBody] = vecIds.size();
}

// A whole world also leaves out, and claims, what the task's earlier requests loaded: a body made
// twice would be two objects of one id.
void DatabaseManager::loadBodiesOfWorld(const LoadAreaRequest& request, LoadAreaResult& result,
                                        std::vector<int32_t>& vecClaimed) {
  std::vector<int32_t> vecIds;
  m_database->queryRigidBodiesInWorld(vecIds, request.m_key.worldId);
  // A set is built once here, unlike the per-id search used for a single area: a world's id list
  // can be long, and searching it for each loaded body would grow with the product of the two
  // lists.
  std::unordered_set<int32_t> setSkipped(m_vecLoadedBodyIds.begin(), m_vecLoadedBodyIds.end());
  setSkipped.insert(vecClaimed.begin(), vecClaimed.end());
  // remove_if keeps the remaining ids in query order and erase then cuts off the leftover tail.
  vecIds.erase(
      std::remove_if(vecIds.begin(), vecIds.end(), [&](int32_t iId) { return setSkipped.count(iId) > 0; }),
      vecIds.end());
  vecClaimed.insert(vecClaimed.end(), vecIds.begin(), vecIds.end());
  if (vecIds.empty()) return;
  m_database->readRigidBodies(vecIds, result.m_streams[NetObjType::RigidBody]);
  loadBodyChildren(vecIds, result);
  result.m_counts[NetObjType::RigidBody] = vecIds.size();
}

// Follows the links outwards from the bodies: their child shapes, the joints on those shapes, the
// controllers on either, and the shape groups. Each id list feeds a later query, so the shapes
// must be read before the joints and both before the controllers. This order does not decide
// creation order, since each type has its own stream and kCreationPasses sets the sequence.
void DatabaseManager::loadBodyChildren(const std::vector<int32_t>& vecBodyIds, LoadAreaResult& result) {
  Database& database = *m_database;
  std::vector<int32_t> vecShapeIds;
  database.readChildShapesOfBodies(vecBodyIds, vecShapeIds, result.m_streams[NetObjType::ChildShape]);
  std::vector<int32_t> vecJointIds;
  database.readJointsOfChildShapes(vecShapeIds, vecJointIds, result.m_streams[NetObjType::Joint]);
  std::vector<ControllerHostKey> vecHosts;
  vecHosts.reserve(vecShapeIds.size() + vecJointIds.size());
  // The first number tells the kind of host, 1 for a child shape and 2 for a joint. Shape 5 and
  // joint 5 thus stay apart as {1, 5} and {2, 5}.
  for (int32_t iId : vecShapeIds)
    vecHosts.push_back({1, iId});
  for (int32_t iId : vecJointIds)
    vecHosts.push_back({2, iId});
  database.readControllersOfHosts(vecHosts, result.m_streams[NetObjType::Controller]);
  database.readShapeGroupsOfChildShapes(vecShapeIds, result.m_streams[NetObjType::ShapeGroup]);
}

// Turns the record streams into objects and returns, per type, how many rows were refused;
// handleLoadResults subtracts these from the counts it reports. The streams must stay unchanged
// until the end, because pass 3 goes back to the bytes that pass 1 accepted.
DatabaseManager::LoadCounts DatabaseManager::createObjectsFromBlobs(ObjectStreams& streams) {
  // Remembers where an accepted row lies in its type's stream, so that pass 3 can open it again
  // without repeating the checks.
  struct Accepted {
    uint32_t uStartBit;
    uint16_t uSize;
    uint32_t uId;
    uint32_t uStateBit; // within the record
  };
  // Kept per type because the two passes of a type need not be neighbours: both child shape passes
  // run between the two rigid body passes.
  std::array<std::vector<Accepted>, kObjectTypeCount> arrAccepted;
  LoadCounts refused{};
  std::vector<std::shared_ptr<NetObj>> vecCreated;
  for (const auto& pass : kCreationPasses) {
    const uint8_t uType = pass[0];
    BitStream& stream = streams[uType];
    // startLoad fills one stream per call, so all but two of the 26 passes end here.
    if (stream.GetNumberOfBitsUsed() == 0) continue;
    if (m_pObjectLoader == nullptr) {
      // Logged in pass 1 alone, as pass 3 would report the same records a second time.
      if (pass[1] == 1)
        RW_LOG_ERROR_ONCE("No object loader installed; stored ", netObjTypeName(uType),
                          " records are not loaded");
      continue;
    }
    if (pass[1] == 3) {
      for (const Accepted& accepted : arrAccepted[uType]) {
        BitStream record(stream.GetData() + accepted.uStartBit / 8, accepted.uSize, false);
        // Continues at the bit where createFromDatabase stopped reading in pass 1. The create and
        // state readers of a type must therefore agree on where the create data ends.
        record.SetReadOffset(accepted.uStateBit);
        std::shared_ptr<NetObj> pObject = m_pObjectLoader->readStateFromDatabase(uType, accepted.uId, record);
        if (!pObject || pObject->getRevision() <= 0) RW_ASSERT_TEXT("netObj && netObj->getRevision() > 0");
      }
      continue;
    }
    // The stream's frames are the reader's own (one per row, its length counting itself), so a
    // damaged row is refused alone and the next row is found behind it.
    uint32_t uRows = 0;
    stream.SetReadOffset(0);
    while (stream.GetNumberOfUnreadBits() >= 16) {
      // Aligned before uStart is taken, so that the divisions by 8 below are exact.
      stream.AlignReadToByteBoundary();
      const uint32_t uStart = stream.GetReadOffset();
      uint16_t uFrame = 0;
      stream.Read(uFrame);
      // A frame counts its own two length bytes, so less than 2 is impossible, and 0 would keep
      // the loop on the same row for ever. With uStart 800 and a frame of 50 bytes the row ends at
      // bit 1200, which the stream must contain. A bad length hides where the next row begins,
      // hence the break instead of a skip.
      if (uFrame < 2 || uint64_t(uStart) + uint64_t(uFrame) * 8 > stream.GetNumberOfBitsUsed()) {
        RW_LOG_ERROR("Stored ", netObjTypeName(uType), " records end in a frame of ", uFrame,
                     " bytes that the stream cannot hold; the rest is not loaded");
        break;
      }
      ++uRows;
      const uint32_t uNext = uStart + uint32_t(uFrame) * 8;
      BitStream record(stream.GetData() + uStart / 8, uFrame, false);
      // Moved on before the row is examined, so that each continue below lands on the next row.
      stream.SetReadOffset(uNext);
      NetObjUtil::StoredRecordHeader header;
      if (!NetObjUtil::readStoredRecordHeader(record, header)) {
        ++refused[uType];
        continue;
      }
      // The row's own header must agree with the stream it came from; otherwise its bytes would be
      // read in the layout of another type.
      if (header.uStoreValue != DbStore || header.uType != uType) {
        RW_LOG_ERROR("Stored ", netObjTypeName(uType), " row ", header.uId, " holds a record of type ",
                     int(header.uType), " and store value ", int(header.uStoreValue), "; refused");
        ++refused[uType];
        continue;
      }
      // Each object reads from a stream over its own record only, so none can read into the next.
      const uint32_t uCreateBit = NetObjUtil::kRecordHeaderBytes * 8 + NetObjUtil::databaseKeyBits(uType);
      // Steps over the header and the database key, whose width depends on the type.
      record.SetReadOffset(uCreateBit);
      // A crash while the object reads its row carries the row.
      BugSplatUtil::setLatestData(stream.GetData() + uStart / 8, uFrame);
      std::shared_ptr<NetObj> pObject =
          m_pObjectLoader->createFromDatabase(uType, header.uSubType, header.uId, record);
      if (!pObject) {
        RW_ASSERT_TEXT("netObj");
        ++refused[uType];
        continue;
      }
      arrAccepted[uType].push_back({uStart, uFrame, header.uId, record.GetReadOffset()});
      vecCreated.push_back(std::move(pObject));
    }
    if (refused[uType] > 0)
      RW_LOG_ERROR(refused[uType], " of ", uRows, " stored ", netObjTypeName(uType),
                   " records were refused; the other ", uRows - refused[uType], " are loaded");
  }
  // Known to the database user at their current revision: not stored again until they change.
  if (NetObjManager* pManager = netObjManager())
    for (const auto& pObject : vecCreated)
      pManager->addLoadedObject(pObject);
  // Then each checks what it was loaded with, in the order they were made.
  for (const auto& pObject : vecCreated)
    pObject->validate();
  return refused;
}

// Reads the stored mod list, lets the UGC manager complete the id pairs, and writes the list back
// only when completeIdPairs returns true.
void DatabaseManager::completeModList() {
  if (g_rigworkUgcManager == nullptr) return;
  BitStream stream;
  m_database->readMods(stream);
  std::vector<UgcIdPair> vecMods;
  readModList(stream, vecMods);
  if (!g_rigworkUgcManager->completeIdPairs(vecMods)) return;
  BitStream completed;
  writeModList(vecMods, completed);
  m_database->setMods(completed.GetData(), completed.GetNumberOfBytesUsed());
}

// Needs m_database to be set. Each createObjectsFromBlobs call runs all its passes and validation
// before the next begins, so containers are complete before scriptable objects are made, and those
// before tools. The table in kCreationPasses orders types within one call only.
void DatabaseManager::startLoad() {
  completeModList();
  loadScriptData(1);
  loadGenericData(1);
  {
    // Each block has streams of its own. createObjectsFromBlobs rewinds a stream but does not
    // empty it, so sharing one set would create the containers again in the next call.
    ObjectStreams streams;
    m_database->readAllContainers(streams[NetObjType::Container]);
    createObjectsFromBlobs(streams);
  }
  {
    ObjectStreams streams;
    m_database->readAllScriptableObjects(streams[NetObjType::ScriptableObject]);
    createObjectsFromBlobs(streams);
  }
  {
    ObjectStreams streams;
    m_database->readAllTools(streams[NetObjType::Tool]);
    createObjectsFromBlobs(streams);
  }
}

void DatabaseManager::loadScriptData(uint8_t uValue) { loadKeyedData(true, uValue); }
void DatabaseManager::loadGenericData(uint8_t uValue) { loadKeyedData(false, uValue); }

void DatabaseManager::loadKeyedData(bool bScript, uint8_t uValue) {
  if (!m_database) return;
  BitStream stream;
  if (bScript)
    m_database->readScriptDataByFlags(stream, 1, uValue);
  else
    m_database->readGenericDataByFlags(stream, 1, uValue);
  // Both arms are cast so that the conditional has one common type. The result may be null, in
  // which case rows are still parsed but not kept.
  BlobDataManager* pManager = bScript ? static_cast<BlobDataManager*>(g_rigworkScriptDataManager)
                                      : static_cast<BlobDataManager*>(g_rigworkGenericDataManager);
  while (stream.GetNumberOfUnreadBits() >= 32) {
    const uint32_t uStart = stream.GetReadOffset();
    uint32_t uLength = 0;
    stream.Read(uLength);
    // Each row is read from its own bytes: a damaged row cannot reach into the next.
    if (uLength < 4 || uint64_t(uStart) + uint64_t(uLength) * 8 > stream.GetNumberOfBitsUsed()) {
      RW_LOG_ERROR("Stored ", bScript ? "script" : "generic", " data row of ", uLength,
                   " bytes is cut short; ignored");
      break;
    }
    // The length counts its own 4 bytes. A row of length 20 at byte 100 has its data in bytes 104
    // to 119, and the next row starts at byte 120.
    BitStream row(stream.GetData() + uStart / 8 + 4, uLength - 4, false);
    auto pData = std::make_shared<BlobData>();
    if (!pData->read(row)) {
      RW_LOG_ERROR("Stored ", bScript ? "script" : "generic", " data row could not be read; ignored");
    } else if (pManager != nullptr) {
      pManager->setData(pData, true);
    }
    // Set from the row's start, so an unreadable row is passed over like a good one. The 32-bit
    // product cannot wrap, because the 64-bit check above has already shown that the row ends
    // within the stream.
    stream.SetReadOffset(uStart + uLength * 8);
  }
}
