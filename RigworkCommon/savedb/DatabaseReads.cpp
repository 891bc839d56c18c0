// The reads of the object tables into object record streams, and the keyed-data statements.
#include "savedb/Database.h"

#include "core/Log.h"
#include "core/blob/BlobData.h"
#include "core/io/BitStream.h"
#include "savedb/DatabaseStatement.h"

#include <sqlite3.h>

namespace {

// One object record: u16 length (payload + 2), alignment, the payload. A payload the length cannot
// express is left out with an error line rather than framed wrongly, which would misplace every
// record after it.
void appendObjectRecord(BitStream& out, const DatabaseStatement& statement, int iColumn) {
  const uint32_t uBytes = statement.columnBytes(iColumn);
  // The u16 length counts its own two bytes, so 65533 payload bytes are the most it can express:
  // at 65534 the sum is 65536, which the cast below would turn into 0.
  if (uBytes > Database::kMaxObjectPayload) {
    RW_LOG_ERROR("Stored object row of ", uBytes, " bytes is longer than a record can hold; skipped");
    return;
  }
  // The stored length includes the prefix: a payload of 10 bytes is written as 12, and an empty
  // one as 2 with nothing after it.
  out.Write(uint16_t(uBytes + 2));
  // The stream may stand in the middle of a byte here; aligning first puts the payload on whole
  // bytes. A reader has to align at the same point, between length and payload.
  out.AlignWriteToByteBoundary();
  // SQLite gives a null pointer for a zero-length blob, so an empty payload must not reach
  // WriteBytes.
  if (uBytes > 0) out.WriteBytes(statement.columnBlob(iColumn), uBytes);
}

// One keyed-data record: u32 length (payload + 4), alignment, the payload.
void appendKeyedRecord(BitStream& out, const DatabaseStatement& statement, int iColumn) {
  const uint32_t uBytes = statement.columnBytes(iColumn);
  // Ten payload bytes give a length of 14, the four of the prefix included. No size check is
  // needed as for object records: SQLite limits a blob to less than 2^31 bytes, so adding 4 cannot
  // wrap a u32. The different prefix width means that keyed records and object records cannot be
  // read by the same framing code.
  out.Write(uint32_t(uBytes + 4));
  out.AlignWriteToByteBoundary();
  if (uBytes > 0) out.WriteBytes(statement.columnBlob(iColumn), uBytes);
}

// Every row of the bound statement as an object record of its first column.
uint32_t appendRows(DatabaseStatement& statement, BitStream& out) {
  uint32_t uCount = 0;
  while (statement.nextRow()) {
    appendObjectRecord(out, statement, 0);
    // Counts rows stepped, so a row that appendObjectRecord left out as too long is included.
    ++uCount;
  }
  // Ends the caller's statement, which therefore serves for one read and must have its parameters
  // bound before the call.
  statement.finalize();
  return uCount;
}

// For SQL without parameters. Callers pass their own __LINE__, so that the statement carries the
// line of the query and not that of this shared helper.
uint32_t readAll(const Database& database, const char* szSql, BitStream& out, int iLine) {
  DatabaseStatement statement(database, szSql, iLine);
  return appendRows(statement, out);
}

// Binds the world once, as parameter 1. SQL that compares it with two columns has to write ?1 in
// both places, as the portal query does; a second plain ? would be a parameter left unbound.
uint32_t readInWorld(const Database& database, const char* szSql, uint16_t uWorldId, BitStream& out,
                     int iLine) {
  DatabaseStatement statement(database, szSql, iLine);
  statement.bindInt(1, uWorldId);
  return appendRows(statement, out);
}

// A read over a list of keys: prepared once, bound and stepped per key, reset between keys.
template <typename Key, typename Bind>
uint32_t readPerKey(const Database& database, const char* szSql, const std::vector<Key>& vecKeys,
                    BitStream& out, std::vector<int32_t>* pOutIds, int iDataColumn, const Bind& bind,
                    int iLine) {
  // Prepared even for an empty key list, which then steps nothing and returns 0. Records come out
  // in the order of the keys, and a key listed twice brings its rows twice, so callers pass
  // distinct keys where duplicates matter.
  DatabaseStatement statement(database, szSql, iLine);
  uint32_t uCount = 0;
  for (const Key& key : vecKeys) {
    bind(statement, key);
    while (statement.nextRow()) {
      // With pOutIds the SQL must select the id first and the data second, with iDataColumn 1. Ids
      // are added behind what the vector already holds, and also for a row whose record is left
      // out as too long.
      if (pOutIds) pOutIds->push_back(int32_t(statement.columnInt(0)));
      appendObjectRecord(out, statement, iDataColumn);
      ++uCount;
    }
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so without
    // this the second key could not be bound.
    statement.reset();
  }
  statement.finalize();
  return uCount;
}

void bindId(DatabaseStatement& statement, int32_t iId) { statement.bindInt(1, iId); }

// Leaves key.size out, since the tables read with this binder are matched by position alone. Two
// keys that differ just in size therefore bring the same rows twice. The harvestable read adds the
// size itself as parameter 4.
void bindSizedCell(DatabaseStatement& statement, const NetObjUtil::SizedCellKey& key) {
  statement.bindInt(1, key.worldId);
  statement.bindInt(2, key.x);
  statement.bindInt(3, key.y);
}

// Appends to outIds without clearing it, so one vector can gather the ids of several queries.
// Finalizes the statement.
void queryIds(DatabaseStatement& statement, std::vector<int32_t>& outIds) {
  while (statement.nextRow())
    outIds.push_back(int32_t(statement.columnInt(0)));
  statement.finalize();
}

} // namespace

// Finds the bodies whose bounds overlap the area, borders included. For an area from x 0 to 64, a
// body spanning 60 to 70 matches (70>=0 and 60<=64), and one spanning 65 to 70 does not. A body
// across the border of two areas is found by both. The join leaves out a body that has no row in
// RigidBodyBounds.
void Database::queryRigidBodiesInArea(std::vector<int32_t>& outIds, uint16_t uWorldId,
                                      const AreaBounds& area) {
  DatabaseStatement statement(
      *this,
      "SELECT RigidBody.id FROM RigidBody, RigidBodyBounds WHERE RigidBody.id=RigidBodyBounds.id "
      "AND worldId=? AND maxX>=? AND minX<=? AND maxY>=? AND minY<=?",
      __LINE__);
  statement.bindInt(1, uWorldId);
  // The binds cross over: the area's minimum is compared with the body's maximum and the other way
  // round. Swapping a pair would find just the bodies that span the whole area on that axis.
  statement.bindDouble(2, area.minX);
  statement.bindDouble(3, area.maxX);
  statement.bindDouble(4, area.minY);
  statement.bindDouble(5, area.maxY);
  queryIds(statement, outIds);
}

// Does not consult RigidBodyBounds, so a body without a bounds row is found here though the area
// query misses it.
void Database::queryRigidBodiesInWorld(std::vector<int32_t>& outIds, uint16_t uWorldId) {
  DatabaseStatement statement(*this, "SELECT id FROM RigidBody WHERE worldId=?", __LINE__);
  statement.bindInt(1, uWorldId);
  queryIds(statement, outIds);
}

// An id with no stored row adds no record and raises no error, so the stream can hold fewer
// records than there are ids.
void Database::readRigidBodies(const std::vector<int32_t>& vecIds, BitStream& out) {
  readPerKey(*this, "SELECT data FROM RigidBody WHERE id=?", vecIds, out, nullptr, 0, bindId, __LINE__);
}

// The shape ids collected here are the keys for readJointsOfChildShapes and
// readShapeGroupsOfChildShapes, so the shapes have to be read before either.
void Database::readChildShapesOfBodies(const std::vector<int32_t>& vecBodyIds, std::vector<int32_t>& outIds,
                                       BitStream& out) {
  readPerKey(*this, "SELECT id, data FROM ChildShape WHERE bodyId=?", vecBodyIds, out, &outIds, 1, bindId,
             __LINE__);
}

// Matches childShapeIdA alone: a joint comes with the shape named there, and so once for a list of
// distinct shape ids.
void Database::readJointsOfChildShapes(const std::vector<int32_t>& vecShapeIds, std::vector<int32_t>& outIds,
                                       BitStream& out) {
  readPerKey(*this, "SELECT id, data FROM Joint WHERE childShapeIdA=?", vecShapeIds, out, &outIds, 1, bindId,
             __LINE__);
}

void Database::readShapeGroupsOfChildShapes(const std::vector<int32_t>& vecShapeIds, BitStream& out) {
  // The id is selected but not handed out; the data is still column 1, and the index must follow
  // if the column list changes.
  readPerKey(*this, "SELECT id, data FROM ShapeGroup WHERE csId=?", vecShapeIds, out, nullptr, 1, bindId,
             __LINE__);
}

// A host is the pair of id and type: (5, 1) and (5, 2) are different hosts, and binding the id
// alone would mix their controllers.
void Database::readControllersOfHosts(const std::vector<ControllerHostKey>& vecHosts, BitStream& out) {
  readPerKey(
      *this, "SELECT data FROM Controller WHERE hostId=? AND hostType=?", vecHosts, out, nullptr, 0,
      [](DatabaseStatement& statement, const ControllerHostKey& key) {
        statement.bindInt(1, key.hostId);
        statement.bindInt(2, key.hostType);
      },
      __LINE__);
}

// The size must match exactly, so a cell's harvestables of another size are not read; a caller
// wanting several sizes lists one key for each.
uint32_t Database::readHarvestablesInCells(const std::vector<NetObjUtil::SizedCellKey>& vecKeys,
                                           BitStream& out) {
  return readPerKey(
      *this, "SELECT data FROM Harvestable WHERE worldId=? AND x=? AND y=? AND size=?", vecKeys, out, nullptr,
      0,
      [](DatabaseStatement& statement, const NetObjUtil::SizedCellKey& key) {
        bindSizedCell(statement, key);
        statement.bindInt(4, key.size);
      },
      __LINE__);
}

// A portal belongs to the cells of both its ends. The numbered parameters let three binds serve
// both sides. Within one key the OR yields a row once, even with both ends in that cell; with the
// cells of both ends listed, the portal is written and counted twice, once per key.
uint32_t Database::readPortalsInCells(const std::vector<NetObjUtil::SizedCellKey>& vecKeys, BitStream& out) {
  return readPerKey(
      *this,
      "SELECT data FROM Portal WHERE (worldIdA=?1 AND xA=?2 AND yA=?3) OR (worldIdB=?1 AND xB=?2 AND "
      "yB=?3)",
      vecKeys, out, nullptr, 0, bindSizedCell, __LINE__);
}

uint32_t Database::readPathNodesInCells(const std::vector<NetObjUtil::SizedCellKey>& vecKeys,
                                        BitStream& out) {
  return readPerKey(*this, "SELECT data FROM PathNode WHERE worldId=? AND x=? AND y=?", vecKeys, out, nullptr,
                    0, bindSizedCell, __LINE__);
}

uint32_t Database::readUnitsInCells(const std::vector<NetObjUtil::SizedCellKey>& vecKeys, BitStream& out) {
  return readPerKey(*this, "SELECT data FROM Unit WHERE worldId=? AND x=? AND y=?", vecKeys, out, nullptr, 0,
                    bindSizedCell, __LINE__);
}

uint32_t Database::readVoxelTerrainInCells(const std::vector<NetObjUtil::CellKey>& vecKeys, BitStream& out) {
  // CellKey is a different type from SizedCellKey, hence a binder of its own with the same three
  // parameters.
  return readPerKey(
      *this, "SELECT data FROM VoxelTerrain WHERE worldId=? AND x=? AND y=?", vecKeys, out, nullptr, 0,
      [](DatabaseStatement& statement, const NetObjUtil::CellKey& key) {
        statement.bindInt(1, key.worldId);
        statement.bindInt(2, key.x);
        statement.bindInt(3, key.y);
      },
      __LINE__);
}

uint32_t Database::readHarvestablesInWorld(uint16_t uWorldId, BitStream& out) {
  return readInWorld(*this, "SELECT data FROM Harvestable WHERE worldId=?", uWorldId, out, __LINE__);
}
// A portal with both ends in the world is read once; one that joins worlds 1 and 2 is read by the
// query of either.
uint32_t Database::readPortalsInWorld(uint16_t uWorldId, BitStream& out) {
  return readInWorld(*this, "SELECT data FROM Portal WHERE worldIdA=?1 OR worldIdB=?1", uWorldId, out,
                     __LINE__);
}
uint32_t Database::readPathNodesInWorld(uint16_t uWorldId, BitStream& out) {
  return readInWorld(*this, "SELECT data FROM PathNode WHERE worldId=?", uWorldId, out, __LINE__);
}
uint32_t Database::readUnitsInWorld(uint16_t uWorldId, BitStream& out) {
  return readInWorld(*this, "SELECT data FROM Unit WHERE worldId=?", uWorldId, out, __LINE__);
}
uint32_t Database::readVoxelTerrainInWorld(uint16_t uWorldId, BitStream& out) {
  return readInWorld(*this, "SELECT data FROM VoxelTerrain WHERE worldId=?", uWorldId, out, __LINE__);
}

void Database::readAllContainers(BitStream& out) {
  readAll(*this, "SELECT data FROM Container", out, __LINE__);
}
void Database::readAllScriptableObjects(BitStream& out) {
  readAll(*this, "SELECT data FROM ScriptableObject", out, __LINE__);
}
void Database::readAllTools(BitStream& out) { readAll(*this, "SELECT data FROM Tool", out, __LINE__); }

void Database::readAllRigidBodies(std::vector<int32_t>& outIds, BitStream& out) {
  // Has its own loop because readAll hands out no ids.
  DatabaseStatement statement(*this, "SELECT id, data FROM RigidBody", __LINE__);
  while (statement.nextRow()) {
    outIds.push_back(int32_t(statement.columnInt(0)));
    appendObjectRecord(out, statement, 1);
  }
  statement.finalize();
}
// Looks controllers up by their own ids, unlike readControllersOfHosts, which finds them through
// their hosts.
void Database::readControllers(const std::vector<int32_t>& vecIds, BitStream& out) {
  readPerKey(*this, "SELECT data FROM Controller WHERE id=?", vecIds, out, nullptr, 0, bindId, __LINE__);
}
void Database::readAllHarvestables(BitStream& out) {
  readAll(*this, "SELECT data FROM Harvestable", out, __LINE__);
}
void Database::readAllPortals(BitStream& out) { readAll(*this, "SELECT data FROM Portal", out, __LINE__); }
void Database::readAllPathNodes(BitStream& out) {
  readAll(*this, "SELECT data FROM PathNode", out, __LINE__);
}
void Database::readAllUnits(BitStream& out) { readAll(*this, "SELECT data FROM Unit", out, __LINE__); }
void Database::readAllPlayers(BitStream& out) { readAll(*this, "SELECT data FROM Player", out, __LINE__); }

// ---- keyed data ----

namespace {

// The binds follow the column order uid, key, worldId, flags, data, which the SQL passed in must
// keep. INSERT OR REPLACE overwrites an earlier record just where the table has a uniqueness rule
// that the new row breaks; without one, a repeated store would add a second row. The statement is
// executed before returning, so pData need not outlive the call.
void storeKeyed(const Database& database, const char* szSql, const BlobDataKey& key, uint16_t uWorldId,
                int32_t iFlags, const void* pData, uint32_t uSize, int iLine) {
  DatabaseStatement statement(database, szSql, iLine);
  statement.bindBlob(1, key.getChannel().m_arrBytes.data(), 16);
  statement.bindBlob(2, key.getIdData(), key.getIdSize());
  statement.bindInt(3, uWorldId);
  statement.bindInt(4, iFlags);
  statement.bindBlob(5, pData, uSize);
  statement.execute();
  statement.finalize();
}

// Builds uid and key exactly as storeKeyed does; a blob of other bytes or length would not match.
// World and flags play no part, and deleting an absent key changes nothing and is no error.
void deleteKeyed(const Database& database, const char* szSql, const BlobDataKey& key, int iLine) {
  DatabaseStatement statement(database, szSql, iLine);
  statement.bindBlob(1, key.getChannel().m_arrBytes.data(), 16);
  statement.bindBlob(2, key.getIdData(), key.getIdSize());
  statement.execute();
  statement.finalize();
}

void readAllKeyed(const Database& database, const char* szSql, BitStream& out, int iLine) {
  DatabaseStatement statement(database, szSql, iLine);
  while (statement.nextRow())
    appendKeyedRecord(out, statement, 0);
  statement.finalize();
}

// With mask 1 and value 1, flags 3 match (3 & 1 is 1) and flags 2 do not; value 0 selects the rows
// with that bit clear. A value with a bit outside the mask, such as 2 with mask 1, matches
// nothing.
void readKeyedByFlags(const Database& database, const char* szSql, BitStream& out, uint8_t uMask,
                      uint8_t uValue, int iLine) {
  DatabaseStatement statement(database, szSql, iLine);
  statement.bindInt(1, uMask);
  statement.bindInt(2, uValue);
  while (statement.nextRow())
    appendKeyedRecord(out, statement, 0);
  statement.finalize();
}

} // namespace

void Database::storeScriptData(const BlobDataKey& key, uint16_t uWorldId, int32_t iFlags, const void* pData,
                               uint32_t uSize) {
  storeKeyed(*this,
             "INSERT OR REPLACE INTO ScriptData (uid, key, worldId, flags, data) VALUES(?, ?, ?, ?, ?)", key,
             uWorldId, iFlags, pData, uSize, __LINE__);
}

void Database::storeGenericData(const BlobDataKey& key, uint16_t uWorldId, int32_t iFlags, const void* pData,
                                uint32_t uSize) {
  storeKeyed(*this,
             "INSERT OR REPLACE INTO GenericData (uid, key, worldId, flags, data) VALUES(?, ?, ?, ?, ?)", key,
             uWorldId, iFlags, pData, uSize, __LINE__);
}

void Database::deleteScriptData(const BlobDataKey& key) {
  deleteKeyed(*this, "DELETE FROM ScriptData WHERE uid=? AND key=?", key, __LINE__);
}

void Database::deleteGenericData(const BlobDataKey& key) {
  deleteKeyed(*this, "DELETE FROM GenericData WHERE uid=? AND key=?", key, __LINE__);
}

void Database::readScriptDataByFlags(BitStream& out, uint8_t uMask, uint8_t uValue) {
  readKeyedByFlags(*this, "SELECT data FROM ScriptData WHERE (flags & ?) = ?", out, uMask, uValue, __LINE__);
}

void Database::readGenericDataByFlags(BitStream& out, uint8_t uMask, uint8_t uValue) {
  readKeyedByFlags(*this, "SELECT data FROM GenericData WHERE (flags & ?) = ?", out, uMask, uValue, __LINE__);
}

void Database::readAllScriptData(BitStream& out) {
  readAllKeyed(*this, "SELECT data FROM ScriptData", out, __LINE__);
}
// Reads another table than readAllScriptData; SQLite cannot prepare the statement on a save that
// lacks it.
void Database::readAllScriptDataUuid(BitStream& out) {
  readAllKeyed(*this, "SELECT data FROM ScriptDataUuid", out, __LINE__);
}
void Database::readAllGenericDataUuid(BitStream& out) {
  readAllKeyed(*this, "SELECT data FROM GenericDataUuid", out, __LINE__);
}

// Needs a GenericData table with id and channel columns, which are not among those
// storeGenericData writes.
int32_t Database::queryMaxGenericDataId(int32_t iChannel) {
  DatabaseStatement statement(*this, "SELECT MAX(id) FROM GenericData WHERE channel = ?", __LINE__);
  statement.bindInt(1, iChannel);
  // MAX without GROUP BY yields one row even when no record has the channel. That row holds NULL,
  // which SQLite reads as integer 0, so -1 stands just for a query that gave no row.
  int32_t iResult = -1;
  while (statement.nextRow())
    iResult = int32_t(statement.columnInt(0));
  statement.finalize();
  return iResult;
}
