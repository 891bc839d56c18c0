// Storing one update entry on the save task: the Game row's tick and unique ids, every store or
// delete record of the entry's objects, then the keyed data rows.
#include "savedb/DatabaseManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/io/BitStream.h"
#include "network/NetObj.h"
#include "network/NetObjUtil.h"

#include <chrono>

namespace {

bool readSizedCellKey(BitStream& stream, SizedCellKey& key) {
  SizedCellKey read;
  if (!stream.Read(read.size) || !stream.Read(read.y) || !stream.Read(read.x) || !stream.Read(read.worldId))
    return false;
  key = read;
  return true;
}

bool readCellKey(BitStream& stream, SaveCellKey& key) {
  SaveCellKey read;
  if (!stream.Read(read.y) || !stream.Read(read.x) || !stream.Read(read.worldId)) return false;
  key = read;
  return true;
}

const char* deleteStatement(uint8_t uType) {
  switch (uType) {
  case NetObjType::RigidBody:
    return "DELETE FROM RigidBody WHERE id=?";
  case NetObjType::ChildShape:
    return "DELETE FROM ChildShape WHERE id=?";
  case NetObjType::Joint:
    return "DELETE FROM Joint WHERE id=?";
  case NetObjType::Controller:
    return "DELETE FROM Controller WHERE id=?";
  case NetObjType::Container:
    return "DELETE FROM Container WHERE id=?";
  case NetObjType::Harvestable:
    return "DELETE FROM Harvestable WHERE id=?";
  case NetObjType::Tool:
    return "DELETE FROM Tool WHERE id=?";
  case NetObjType::Portal:
    return "DELETE FROM Portal WHERE id=?";
  case NetObjType::PathNode:
    return "DELETE FROM PathNode WHERE id=?";
  case NetObjType::Unit:
    return "DELETE FROM Unit WHERE id=?";
  case NetObjType::VoxelTerrainCell:
    return "DELETE FROM VoxelTerrain WHERE id=?";
  case NetObjType::ScriptableObject:
    return "DELETE FROM ScriptableObject WHERE id=?";
  case NetObjType::ShapeGroup:
    return "DELETE FROM ShapeGroup WHERE id=?";
  default:
    return nullptr;
  }
}

// Writes the row of one DbStore record; the stream stands after the record's id. False for a type
// without a table or key columns cut short.
bool storeRecord(Database& database, uint8_t uType, int32_t iId, BitStream& stream, const uint8_t* pData,
                 uint32_t uSize) {
  switch (uType) {
  case NetObjType::RigidBody: {
    uint16_t uWorldId = 0;
    AreaBounds bounds;
    if (!stream.Read(uWorldId) || !stream.Read(bounds.maxY) || !stream.Read(bounds.minY) ||
        !stream.Read(bounds.maxX) || !stream.Read(bounds.minX))
      return false;
    database.storeRigidBody(iId, uWorldId, bounds, pData, int32_t(uSize));
    return true;
  }
  case NetObjType::ChildShape: {
    uint32_t uBodyId = 0;
    if (!stream.Read(uBodyId)) return false;
    database.storeRow("INSERT OR REPLACE INTO ChildShape (id, bodyId, data) VALUES(?, ?, ?)", iId,
                      {int32_t(uBodyId)}, pData, uSize, __LINE__);
    return true;
  }
  case NetObjType::Joint: {
    uint32_t uA = 0;
    uint32_t uB = 0;
    if (!stream.Read(uA) || !stream.Read(uB)) return false;
    database.storeRow(
        "INSERT OR REPLACE INTO Joint (id, childShapeIdA, childShapeIdB, data) VALUES(?, ?, ?, ?)", iId,
        {int32_t(uA), int32_t(uB)}, pData, uSize, __LINE__);
    return true;
  }
  case NetObjType::Controller: {
    uint32_t uHostId = 0;
    uint8_t uHostType = 0;
    if (!stream.Read(uHostId) || !stream.Read(uHostType)) return false;
    database.storeRow("INSERT OR REPLACE INTO Controller (id, hostId, hostType, data) VALUES(?, ?, ?, ?)",
                      iId, {int32_t(uHostId), uHostType}, pData, uSize, __LINE__);
    return true;
  }
  case NetObjType::Container:
    database.storeRow("INSERT OR REPLACE INTO Container (id, data) VALUES(?, ?)", iId, {}, pData, uSize,
                      __LINE__);
    return true;
  case NetObjType::Harvestable: {
    SizedCellKey key;
    if (!readSizedCellKey(stream, key)) return false;
    database.storeHarvestable(iId, key, pData, int32_t(uSize));
    return true;
  }
  case NetObjType::Tool:
    database.storeRow("INSERT OR REPLACE INTO Tool (id, data) VALUES(?, ?)", iId, {}, pData, uSize, __LINE__);
    return true;
  case NetObjType::Portal: {
    SizedCellKey endA;
    SizedCellKey endB;
    if (!readSizedCellKey(stream, endA) || !readSizedCellKey(stream, endB)) return false;
    database.storePortal(iId, endA, endB, pData, int32_t(uSize));
    return true;
  }
  case NetObjType::PathNode:
  case NetObjType::Unit: {
    SizedCellKey key;
    if (!readSizedCellKey(stream, key)) return false;
    database.storeRow(
        uType == NetObjType::Unit
            ? "INSERT OR REPLACE INTO Unit (id, worldId, x, y, data) VALUES (?, ?, ?, ?, ?)"
            : "INSERT OR REPLACE INTO PathNode (id, worldId, x, y, data) VALUES (?, ?, ?, ?, ?)",
        iId, {key.worldId, key.x, key.y}, pData, uSize, __LINE__);
    return true;
  }
  case NetObjType::VoxelTerrainCell: {
    SaveCellKey key;
    if (!readCellKey(stream, key)) return false;
    database.storeRow("INSERT OR REPLACE INTO VoxelTerrain (id, worldId, x, y, data) VALUES (?, ?, ?, ?, ?)",
                      iId, {key.worldId, key.x, key.y}, pData, uSize, __LINE__);
    return true;
  }
  case NetObjType::ScriptableObject:
    database.storeRow("INSERT OR REPLACE INTO ScriptableObject (id, data) VALUES(?, ?)", iId, {}, pData,
                      uSize, __LINE__);
    return true;
  case NetObjType::ShapeGroup: {
    uint32_t uShapeId = 0;
    if (!stream.Read(uShapeId)) return false;
    database.storeRow("INSERT OR REPLACE INTO ShapeGroup (id, csId, data) VALUES(?, ?, ?)", iId,
                      {int32_t(uShapeId)}, pData, uSize, __LINE__);
    return true;
  }
  default:
    return false;
  }
}

// A keyed data row: key, world id, flags, length, then the bytes from the next byte boundary.
void serialiseKeyedRow(const BlobData& data, BitStream& out) {
  data.m_key.write(out);
  out.Write(data.m_u16WorldId);
  out.Write(data.m_u8Flags);
  out.Write(data.m_uBlobSize);
  out.AlignWriteToByteBoundary();
  if (data.m_uBlobSize > 0 && data.m_pBlobData != nullptr) out.WriteBytes(data.m_pBlobData, data.m_uBlobSize);
}

using DeleteKeyedRow = void (Database::*)(const BlobDataKey&);
using StoreKeyedRow = void (Database::*)(const BlobDataKey&, uint16_t, int32_t, const void*, uint32_t);

// The keyed data of one table: an entry with an empty blob deletes its row, any other is stored as
// its row. The records stay with the entry until its task has committed. On a failure uFailed is
// the record's index.
void storeKeyedData(Database& database, const std::vector<BlobDataPtr>& vecData, DeleteKeyedRow deleteRow,
                    StoreKeyedRow storeRow, size_t& uFailed) {
  for (size_t i = 0; i < vecData.size(); ++i) {
    const BlobDataPtr& pData = vecData[i];
    if (!pData) continue;
    uFailed = i;
    if (pData->m_uBlobSize == 0) {
      (database.*deleteRow)(pData->m_key);
    } else {
      BitStream row;
      serialiseKeyedRow(*pData, row);
      (database.*storeRow)(pData->m_key, pData->m_u16WorldId, pData->m_u8Flags, row.GetData(),
                           row.GetNumberOfBytesUsed());
    }
  }
}

} // namespace

void DatabaseManager::storeUpdate(UpdateData& update) {
  m_storeTiming.iStartNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  m_storeTiming.bRunning = true;
  Database& database = *m_database;
  if (update.m_bsUniqueIds.GetNumberOfBytesUsed() == 0)
    RW_ASSERT_TEXT("updateData.m_bsUniqueIds.GetNumberOfBytesUsed() > 0");
  else
    database.setGameTickAndUniqueIds(int32_t(update.m_uGameTick), update.m_bsUniqueIds);

  // The entry keeps its records until the task commits: a failed task stores them again.
  if (update.m_pObjectData != nullptr && update.m_uObjectDataSize > 0) storeObjects(update);

  size_t uFailed = 0;
  try {
    m_failure.eWhere = SaveFailure::Where::ScriptData;
    storeKeyedData(database, update.m_vecScriptData, &Database::deleteScriptData, &Database::storeScriptData,
                   uFailed);
    m_failure.eWhere = SaveFailure::Where::GenericData;
    storeKeyedData(database, update.m_vecGenericData, &Database::deleteGenericData,
                   &Database::storeGenericData, uFailed);
  } catch (const DatabaseException&) {
    m_failure.uSequenceNumber = update.m_uSequenceNumber;
    m_failure.uIndex = uFailed;
    throw;
  }
  m_failure.eWhere = SaveFailure::Where::None;
  m_storeTiming.bRunning = false;
}

void DatabaseManager::storeObjects(UpdateData& update) {
  Database& database = *m_database;
  BitStream stream(update.m_pObjectData, update.m_uObjectDataSize, false);
  while (stream.GetNumberOfUnreadBits() >= 16) {
    NetObjUtil::StoredRecordHeader header;
    // A record whose size does not fit ends the entry: nothing after it can be found again.
    if (!NetObjUtil::readStoredRecordHeader(stream, header)) break;
    const uint32_t uNext = header.uStartBit + uint32_t(header.uSize) * 8;
    const int32_t iId = int32_t(header.uId);
    const uint8_t* pData = stream.GetData() + header.uStartBit / 8 + 2;
    const uint32_t uDataSize = uint32_t(header.uSize) - 2;
    try {
      if (header.uStoreValue == DbStore) {
        if (!storeRecord(database, header.uType, iId, stream, pData, uDataSize))
          RW_ASSERT_TEXT("0 && \"Invalid database type\"");
      } else if (const char* szDelete = deleteStatement(header.uType)) {
        database.deleteById(szDelete, iId, __LINE__);
        if (header.uType == NetObjType::RigidBody)
          database.deleteById("DELETE FROM RigidBodyBounds WHERE id=?", iId, __LINE__);
      } else {
        RW_ASSERT_TEXT("0 && \"Invalid database type\"");
      }
    } catch (const DatabaseException&) {
      m_failure.eWhere = SaveFailure::Where::Record;
      m_failure.uSequenceNumber = update.m_uSequenceNumber;
      m_failure.uRecordByte = header.uStartBit / 8;
      m_failure.uRecordBytes = header.uSize;
      m_failure.uType = header.uType;
      m_failure.uId = header.uId;
      throw;
    }
    stream.SetReadOffset(uNext);
  }
}
