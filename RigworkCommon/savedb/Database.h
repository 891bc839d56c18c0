#pragma once
// The one SQLite connection of a world save: opens or creates the file (or an in-memory database
// of the same layout), lays down the schema and the single Game row, and offers the statements of
// the object and keyed-data tables. Every statement is prepared when called, values are bound (no
// text from a save or a peer ever becomes SQL), and every library result is checked: any
// unexpected one is logged and thrown as DatabaseException.
//
// One thread at a time: the save database manager runs the statements of one save or load on its
// task, and the main thread uses the connection only while no task runs.
#include "network/NetObjUtil.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class BitStream;
class BlobDataKey;
struct sqlite3;
struct sqlite3_stmt;

// The cell keys of the indexed columns are the store records' own (NetObjUtil::CellKey and
// NetObjUtil::SizedCellKey, network/NetObjUtil.h); the records carry them reversed.
struct ControllerHostKey {
  uint8_t hostType = 0; // 1 child shape, 2 joint
  int32_t hostId = 0;
};
struct AreaBounds {
  float minX = 0.0f;
  float maxX = 0.0f;
  float minY = 0.0f;
  float maxY = 0.0f;
};

class Database {
public:
  static constexpr int32_t kSaveGameVersion = 27;
  // A row's payload travels behind a 16-bit length that counts itself.
  static constexpr uint32_t kMaxObjectPayload = 65533;

  enum class OpenResult : uint8_t { Failed = 0, Opened = 1, Created = 2 };

  // The tables every current save holds.
  static const std::vector<const char*>& tableNames();

  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens an existing save (read-write, never created) or, when there is no file at the path,
  // creates one with the schema and a Game row of the current version. A new save is built under
  // a temporary name and renamed into place once its first transaction has committed, so a kill
  // while it is made leaves no file at the path; an empty file (or a database without tables)
  // left by such a kill before this was so counts as never created and is made anew. An existing
  // file that cannot be opened is Failed and left alone. Sets iOutVersion to the file's
  // savegameversion (-1 when the Game table has no row) or to the current version for a new
  // save. Throws DatabaseException when the file opens but its Game table cannot be read.
  OpenResult open(const std::string& sName, bool bInMemory, int32_t& iOutVersion);
  // Opens an existing save without creating it and reads its version; false on any failure. A
  // read-only open first rolls back a write that a kill left unfinished.
  bool openExisting(const std::string& sName, int32_t& iOutVersion, bool bReadOnly = false);
  void close();
  bool isOpen() const { return m_db != nullptr; }
  // The library could open the file for reading only (write-protected).
  bool isReadOnly() const;
  // The last open found a journal left beside the save: the program that had it open ended in
  // the middle of a save (the library has rolled that save back).
  bool wasShutDownUncleanly() const { return m_bUncleanShutdown; }
  // The resolved file path of the open save (empty in memory).
  const std::string& path() const { return m_sPath; }

  // Executes the schema text; stops silently at the first statement that does not prepare (the
  // tables exist already).
  void createSchema();
  // The save's structure and pages are sound ("PRAGMA quick_check", or with bFull
  // "PRAGMA integrity_check", which also compares every index with its table). The faults found
  // (at most a hundred) go to vecProblems.
  bool checkIntegrity(bool bFull, std::vector<std::string>& vecProblems);
  // Every fault of the list lies in an index, which REINDEX rebuilds from its table.
  static bool onlyIndexesDamaged(const std::vector<std::string>& vecProblems);
  // The first table of the current layout the file lacks; empty when none is missing.
  std::string findMissingTable();

  bool exec(const char* szSql);
  bool execInt(const char* szSql, int32_t iValue);
  // Column 0 of the last row; -1 without rows, 0 for NULL.
  int32_t queryInt(const char* szSql);
  bool tableExists(const char* szName);

  // Throws DatabaseException after three error lines unless iResult == iExpected; the exception's
  // text names the library's error, and lastFailure() gives its result code.
  void checkResult(int iResult, int iExpected, int iLine) const;
  int lastFailure() const { return m_iLastFailure; }
  void clearLastFailure() { m_iLastFailure = 0; }
  // A failure that may pass by itself (a full disk, an I/O error, a busy or damaged file): what
  // failed is kept to be saved again. Any other failure (a statement the save refuses) would fail
  // the same way every time.
  static bool isTransientFailure(int iResult);
  // True while a transaction is open on the connection.
  bool inTransaction() const;
  sqlite3* handle() const { return m_db; }
  // The store statements of a save task stay prepared between its records; the task releases them
  // when it ends (and close() does).
  sqlite3_stmt* cachedStatement(const char* szSql, int iLine) const;
  void releaseCachedStatements();

  // ---- Game row ----
  void setMods(const void* pData, uint32_t uSize);
  void setGameTickAndUniqueIds(int32_t iTick, const BitStream& uniqueIds);
  void readMods(BitStream& out);
  int readUniqueIds(BitStream& out);

  // ---- object tables (records appended to object record streams: u16 length, then the row) ----
  void storeRigidBody(int32_t iId, uint16_t uWorldId, const AreaBounds& bounds, const void* pData,
                      int32_t iSize);
  void storeHarvestable(int32_t iId, const NetObjUtil::SizedCellKey& key, const void* pData, int32_t iSize);
  void storePortal(int32_t iId, const NetObjUtil::SizedCellKey& endA, const NetObjUtil::SizedCellKey& endB,
                   const void* pData, int32_t iSize);
  // Writes a row through one of the statements of the other object tables: ?1 id, then the
  // integer columns in order, then the data blob.
  void storeRow(const char* szSql, int32_t iId, const std::vector<int64_t>& vecColumns, const void* pData,
                uint32_t uSize, int iLine);
  // Runs one "... WHERE id=?" statement.
  void deleteById(const char* szSql, int32_t iId, int iLine);

  void queryRigidBodiesInArea(std::vector<int32_t>& outIds, uint16_t uWorldId, const AreaBounds& area);
  void queryRigidBodiesInWorld(std::vector<int32_t>& outIds, uint16_t uWorldId);
  void readRigidBodies(const std::vector<int32_t>& vecIds, BitStream& out);
  void readChildShapesOfBodies(const std::vector<int32_t>& vecBodyIds, std::vector<int32_t>& outIds,
                               BitStream& out);
  void readJointsOfChildShapes(const std::vector<int32_t>& vecShapeIds, std::vector<int32_t>& outIds,
                               BitStream& out);
  void readShapeGroupsOfChildShapes(const std::vector<int32_t>& vecShapeIds, BitStream& out);
  void readControllersOfHosts(const std::vector<ControllerHostKey>& vecHosts, BitStream& out);
  uint32_t readHarvestablesInCells(const std::vector<NetObjUtil::SizedCellKey>& vecKeys, BitStream& out);
  uint32_t readPortalsInCells(const std::vector<NetObjUtil::SizedCellKey>& vecKeys, BitStream& out);
  uint32_t readPathNodesInCells(const std::vector<NetObjUtil::SizedCellKey>& vecKeys, BitStream& out);
  uint32_t readUnitsInCells(const std::vector<NetObjUtil::SizedCellKey>& vecKeys, BitStream& out);
  uint32_t readVoxelTerrainInCells(const std::vector<NetObjUtil::CellKey>& vecKeys, BitStream& out);
  uint32_t readHarvestablesInWorld(uint16_t uWorldId, BitStream& out);
  uint32_t readPortalsInWorld(uint16_t uWorldId, BitStream& out);
  uint32_t readPathNodesInWorld(uint16_t uWorldId, BitStream& out);
  uint32_t readUnitsInWorld(uint16_t uWorldId, BitStream& out);
  uint32_t readVoxelTerrainInWorld(uint16_t uWorldId, BitStream& out);
  void readAllContainers(BitStream& out);
  void readAllScriptableObjects(BitStream& out);
  void readAllTools(BitStream& out);
  // Every row of a table, for the upgrade of an older save (the legacy tables exist only in the
  // versions that had them: a read of a table the file lacks throws).
  void readAllRigidBodies(std::vector<int32_t>& outIds, BitStream& out);
  void readControllers(const std::vector<int32_t>& vecIds, BitStream& out);
  void readAllHarvestables(BitStream& out);
  void readAllPortals(BitStream& out);
  void readAllPathNodes(BitStream& out);
  void readAllUnits(BitStream& out);
  void readAllPlayers(BitStream& out);
  // Largest id of a numbered channel of an old save's GenericData table (0 without rows).
  int32_t queryMaxGenericDataId(int32_t iChannel);

  // ---- keyed data tables (records appended with a u32 length that counts itself) ----
  void storeScriptData(const BlobDataKey& key, uint16_t uWorldId, int32_t iFlags, const void* pData,
                       uint32_t uSize);
  void storeGenericData(const BlobDataKey& key, uint16_t uWorldId, int32_t iFlags, const void* pData,
                        uint32_t uSize);
  void deleteScriptData(const BlobDataKey& key);
  void deleteGenericData(const BlobDataKey& key);
  void readScriptDataByFlags(BitStream& out, uint8_t uMask, uint8_t uValue);
  void readGenericDataByFlags(BitStream& out, uint8_t uMask, uint8_t uValue);
  void readAllScriptData(BitStream& out);
  void readAllScriptDataUuid(BitStream& out);
  void readAllGenericDataUuid(BitStream& out);

private:
  sqlite3* m_db = nullptr;
  std::string m_sPath;
  bool m_bUncleanShutdown = false;
  mutable int m_iLastFailure = 0;
  mutable std::vector<std::pair<const char*, sqlite3_stmt*>> m_vecCached;
};
