/*
 * Supplies objects whose saved bytes are plain fields, a loader that logs what it is asked for,
 * and small SQL readers for checking the outcome. A test makes a StoredObj with makeStored, queues
 * it, and the save code calls its three write methods to build one record. On a later load,
 * RecordingLoader takes the create bytes and then the state bytes from streams the manager hands
 * it and rebuilds StoredObj instances in a map the test can inspect. The SQL helpers work on an
 * open SQLite connection and turn a failed query into a recognisable value instead of an
 * exception.
 */
#pragma once
// Helpers of the save database tests: stored objects whose records the test chooses, a loader
// that records what the manager asked of it, and direct looks into a save file.
#include "core/io/BitStream.h"
#include "network/NetObj.h"
#include "network/NetObjUtil.h"
#include "savedb/DatabaseManager.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A persistent object with fixed key columns, create data bytes and state bytes.
class StoredObj : public NetObj {
public:
  // The two default create bytes match the two that RecordingLoader reads for a type without an
  // entry in its map, so default objects survive a store and load unchanged.
  StoredObj(uint8_t uType, uint32_t uId, std::vector<uint8_t> vecCreate = {1, 2},
            std::vector<uint8_t> vecState = {9})
      : NetObj(uId), m_uType(uType), m_vecCreate(std::move(vecCreate)), m_vecState(std::move(vecState)) {}
  uint8_t getType() const override { return m_uType; }
  uint8_t getSubType() const override { return 7; }
  bool isPersistent() const override { return m_bPersistent; }
  void writeDatabaseKeys(BitStream& bs) const override {
    // A test-supplied writer replaces the whole switch, so it has to write each key field of the
    // type itself.
    if (m_keys) {
      m_keys(bs);
      return;
    }
    switch (m_uType) {
    case NetObjType::RigidBody: // world, then maxY, minY, maxX, minX
      bs.Write(m_uWorld);
      bs.Write(m_fMaxY);
      bs.Write(m_fMinY);
      bs.Write(m_fMaxX);
      bs.Write(m_fMinX);
      break;
    case NetObjType::ChildShape:
    case NetObjType::ShapeGroup:
      bs.Write(m_uParent);
      break;
    case NetObjType::Joint:
      bs.Write(m_uParent);
      // The second shape id is fixed at all ones; the signed column childShapeIdB gives it back as
      // -1.
      bs.Write(uint32_t(0xFFFFFFFF));
      break;
    case NetObjType::Controller:
      bs.Write(m_uParent);
      bs.Write(m_uHostType);
      break;
    case NetObjType::Harvestable:
    case NetObjType::PathNode:
    case NetObjType::Unit:
      writeCellKey(bs, NetObjUtil::SizedCellKey{m_uWorld, m_iCellX, m_iCellY, m_uSize});
      break;
    case NetObjType::Portal:
      writeCellKey(bs, NetObjUtil::SizedCellKey{m_uWorld, m_iCellX, m_iCellY, 255});
      writeCellKey(bs, NetObjUtil::SizedCellKey{m_uWorld, m_iCellX2, m_iCellY2, 255});
      break;
    case NetObjType::VoxelTerrainCell:
      writeChunkKey(bs, NetObjUtil::CellKey{m_uWorld, m_iCellX, m_iCellY});
      break;
    // Types not listed, such as Container and Tool, add no key fields to their record.
    default:
      break;
    }
  }
  void writeDatabaseData(BitStream& bs, bool) const override {
    for (uint8_t u : m_vecCreate)
      bs.Write(u);
  }
  void writeNetState(BitStream& bs, bool, bool, int32_t) const override {
    for (uint8_t u : m_vecState)
      bs.Write(u);
  }
  void makeRevision(int32_t iRevision) { m_iRevision = iRevision; }

  uint8_t m_uType;
  std::vector<uint8_t> m_vecCreate;
  std::vector<uint8_t> m_vecState;
  bool m_bPersistent = true;
  std::function<void(BitStream&)> m_keys;
  uint16_t m_uWorld = 1;
  float m_fMinX = 0, m_fMaxX = 1, m_fMinY = 0, m_fMaxY = 1;
  uint32_t m_uParent = 0;
  uint8_t m_uHostType = 1;
  int32_t m_iCellX = 0, m_iCellY = 0, m_iCellX2 = 0, m_iCellY2 = 0;
  uint8_t m_uSize = 255;
};

// setSelf needs the finished shared pointer, which does not exist while the constructor runs, so
// objects are made here rather than with make_shared directly.
template <typename... Args> std::shared_ptr<StoredObj> makeStored(Args&&... args) {
  auto p = std::make_shared<StoredObj>(std::forward<Args>(args)...);
  NetObj::setSelf(p);
  return p;
}

// Records every create and state read, in order, as "type:id:pass" with the bytes it read.
class RecordingLoader : public DatabaseManager::ObjectLoader {
public:
  std::shared_ptr<NetObj> createFromDatabase(uint8_t uType, uint8_t uSubType, uint32_t uId,
                                             BitStream& stream) override {
    std::vector<uint8_t> vecCreate;
    // Nothing in the stream marks where the create bytes end, so the count comes from the map or
    // falls back to 2. A test that stores another length for a type it loads has to set it here
    // first.
    const uint32_t uCreateBytes = m_mapCreateBytes.count(uType) ? m_mapCreateBytes[uType] : 2;
    for (uint32_t i = 0; i < uCreateBytes; ++i) {
      uint8_t u = 0;
      if (!stream.Read(u)) break;
      vecCreate.push_back(u);
    }
    m_vecCalls.push_back(std::to_string(uType) + ":" + std::to_string(uId) + ":1");
    m_vecSubTypes.push_back(uSubType);
    auto p = makeStored(uType, uId, vecCreate, std::vector<uint8_t>{});
    // Gives the loaded object revision 1, the number a test then expects the save to know it by.
    p->makeRevision(1);
    m_mapObjects[{uType, uId}] = p;
    return p;
  }
  std::shared_ptr<NetObj> readStateFromDatabase(uint8_t uType, uint32_t uId, BitStream& stream) override {
    // Logged before the lookup, so a state read for an object that was not created still shows in
    // the call list.
    m_vecCalls.push_back(std::to_string(uType) + ":" + std::to_string(uId) + ":3");
    auto it = m_mapObjects.find({uType, uId});
    if (it == m_mapObjects.end()) return nullptr;
    uint8_t u = 0;
    // Reads until the stream is empty: bytes handed over beyond the object's own state would end
    // up in m_vecState and fail the comparison.
    while (stream.Read(u))
      it->second->m_vecState.push_back(u);
    return it->second;
  }
  std::vector<std::string> m_vecCalls;
  std::vector<uint8_t> m_vecSubTypes;
  std::map<uint8_t, uint32_t> m_mapCreateBytes;
  std::map<std::pair<uint8_t, uint32_t>, std::shared_ptr<StoredObj>> m_mapObjects;
};

// A read-only look at a save file (or the manager's open connection) with plain SQL.
inline int64_t sqlInt(sqlite3* pDb, const std::string& sSql) {
  sqlite3_stmt* pStatement = nullptr;
  // Returned when the SQL does not compile or gives no row, so a missing table reads as -999 and
  // not as a count of 0.
  int64_t iValue = -999;
  if (sqlite3_prepare_v2(pDb, sSql.c_str(), -1, &pStatement, nullptr) == SQLITE_OK &&
      sqlite3_step(pStatement) == SQLITE_ROW)
    iValue = sqlite3_column_int64(pStatement, 0);
  sqlite3_finalize(pStatement);
  return iValue;
}

inline std::vector<uint8_t> sqlBlob(sqlite3* pDb, const std::string& sSql) {
  sqlite3_stmt* pStatement = nullptr;
  std::vector<uint8_t> vecBytes;
  if (sqlite3_prepare_v2(pDb, sSql.c_str(), -1, &pStatement, nullptr) == SQLITE_OK &&
      sqlite3_step(pStatement) == SQLITE_ROW) {
    // The bytes are copied before the finalize below, which ends the life of the memory SQLite
    // returned.
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(pStatement, 0));
    vecBytes.assign(p, p + sqlite3_column_bytes(pStatement, 0));
  }
  sqlite3_finalize(pStatement);
  return vecBytes;
}

inline std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> streamBytes(const BitStream& bs) {
  return {bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed()};
}
