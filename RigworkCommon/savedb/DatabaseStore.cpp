// Storing one update entry on the save task: the Game row's tick and unique ids, every store or
// delete record of the entry's objects, then the keyed data rows.
#include "savedb/DatabaseManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/io/BitStream.h"
#include "network/NetObj.h"
#include "network/NetObjUtil.h"
#include "savedb/SaveTables.h"

#include <chrono>

namespace {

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
      // Each kind's table comes from its row of the kind table (SaveTables.h).
      const SaveTable& table = getSaveTable(header.uType);
      if (header.uStoreValue == DbStore) {
        if (!table.fnStore || !table.fnStore(database, iId, stream, pData, uDataSize))
          RW_ASSERT_TEXT("0 && \"Invalid database type\"");
      } else if (table.szDelete) {
        database.deleteById(table.szDelete, iId, __LINE__);
        if (table.szDeleteAlso) database.deleteById(table.szDeleteAlso, iId, __LINE__);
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
