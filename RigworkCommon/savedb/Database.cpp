/*
 * Keeps a saved game in one SQLite file, or in memory, and wraps SQLite's statements so that an
 * unexpected result becomes a logged DatabaseException. A Database owns the connection and a cache
 * of prepared statements; a DatabaseStatement borrows from that cache or owns its own, and is used
 * in the order bind, step, read columns, finalize. Opening either takes an existing file or builds
 * a new one under a temporary name and renames it once it is complete. Writes go through INSERT OR
 * REPLACE by id, and are grouped only where a transaction is open around them. The last bounds row
 * is shared by the whole process and serves the error report alone.
 */
#include "savedb/Database.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "savedb/DatabaseStatement.h"
#include "savedb/DatabaseTransaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The error report names the last bounds row written anywhere in the process.
std::atomic<int32_t> g_iLastRtreeId{0};
// Guards the four bounds values together, so that a report cannot mix the corners of two rows
// written by different threads.
std::mutex g_lastRtreeMutex;
AreaBounds g_lastRtreeBounds;

// Run statement by statement by createSchema, on an empty database only, since no CREATE here
// tolerates an existing table. The table names are repeated in tableNames(), which
// findMissingTable checks against, so a new table belongs in both. The insert of the Game row in
// open() gives its six values by position and must follow any change to that table's columns.
const char* const kSchema =
    "CREATE TABLE Game (savegameversion INTEGER, flags INTEGER, seed INTEGER, gametick INTEGER, mods BLOB, "
    "uniqueIds BLOB);"
    "CREATE TABLE RigidBody (id INTEGER PRIMARY KEY, worldId INTEGER DEFAULT 0, data BLOB);"
    "CREATE VIRTUAL TABLE RigidBodyBounds USING rtree(id, minX, maxX, minY, maxY);"
    "CREATE TABLE ChildShape (id INTEGER PRIMARY KEY, bodyId INTEGER, data BLOB, "
    "FOREIGN KEY(bodyId) REFERENCES RigidBody(id));"
    "CREATE TABLE Joint (id INTEGER PRIMARY KEY, childShapeIdA INTEGER, childShapeIdB INTEGER, data BLOB, "
    "FOREIGN KEY(childShapeIdA) REFERENCES ChildShape(id), FOREIGN KEY(childShapeIdB) REFERENCES "
    "ChildShape(id));"
    "CREATE TABLE Controller (id INTEGER PRIMARY KEY, hostId INTEGER, hostType INTEGER, data BLOB);"
    "CREATE TABLE Harvestable (id INTEGER PRIMARY KEY, worldId INTEGER, x INTEGER, y INTEGER, size INTEGER, "
    "data BLOB);"
    "CREATE TABLE VoxelTerrain (id INTEGER PRIMARY KEY, worldId INTEGER, x INTEGER, y INTEGER, data BLOB);"
    "CREATE TABLE Portal (id INTEGER PRIMARY KEY, worldIdA INTEGER, xA INTEGER, yA INTEGER, worldIdB "
    "INTEGER, "
    "xB INTEGER, yB INTEGER, data BLOB);"
    "CREATE TABLE PathNode (id INTEGER PRIMARY KEY, worldId INTEGER, x INTEGER, y INTEGER, data BLOB);"
    "CREATE TABLE Unit (id INTEGER PRIMARY KEY, worldId INTEGER, x INTEGER, y INTEGER, data BLOB);"
    "CREATE TABLE Container (id INTEGER PRIMARY KEY, data BLOB);"
    "CREATE TABLE Tool (id INTEGER PRIMARY KEY, data BLOB);"
    "CREATE TABLE ShapeGroup (id INTEGER PRIMARY KEY, csId INTEGER, data BLOB, "
    "FOREIGN KEY(csId) REFERENCES ChildShape(id));"
    "CREATE TABLE ScriptData (uid BLOB, key BLOB, worldId INTEGER, flags INTEGER DEFAULT 7, data BLOB, "
    "PRIMARY KEY (uid, key));"
    "CREATE TABLE GenericData (uid BLOB, key BLOB, worldId INTEGER, flags INTEGER DEFAULT 7, data BLOB, "
    "PRIMARY KEY (uid, key));"
    "CREATE TABLE ScriptDataUuid (uid BLOB, key BLOB, data BLOB, PRIMARY KEY (uid, key));"
    "CREATE TABLE ScriptableObject (id INTEGER PRIMARY KEY, data BLOB);"
    "CREATE INDEX RigidBody_worldId_idx ON RigidBody(worldId);"
    "CREATE INDEX ChildShape_bodyId_idx ON ChildShape(bodyId);"
    "CREATE INDEX Joint_childShapeIdA_idx ON Joint(childShapeIdA);"
    "CREATE INDEX Joint_childShapeIdB_idx ON Joint(childShapeIdB);"
    "CREATE INDEX Controller_hostId_hostType_idx ON Controller(hostId, hostType);"
    "CREATE INDEX ShapeGroup_childShape_idx ON ShapeGroup(csId);"
    "CREATE INDEX Harvestable_idx ON Harvestable(worldId, x, y, size);"
    "CREATE INDEX Harvestable_idx_world ON Harvestable(worldId);"
    "CREATE INDEX Unit_idx ON Unit(worldId, x, y);"
    "CREATE INDEX Unit_idx_world ON Unit(worldId);"
    "CREATE INDEX Portal_idx_A ON Portal(worldIdA, xA, yA);"
    "CREATE INDEX Portal_idx_B ON Portal(worldIdB, xB, yB);"
    "CREATE INDEX Portal_idx_A_world ON Portal(worldIdA);"
    "CREATE INDEX Portal_idx_B_world ON Portal(worldIdB);"
    "CREATE INDEX PathNode_idx ON PathNode(worldId, x, y);"
    "CREATE INDEX PathNode_idx_world ON PathNode(worldId);"
    "CREATE INDEX VoxelTerrain_idx ON VoxelTerrain(worldId, x, y);"
    "CREATE INDEX VoxelTerrain_idx_world ON VoxelTerrain(worldId);";

// The path a save name stands for: path macros expanded, forward slashes.
std::string resolveSavePath(const std::string& sName) {
  std::string sPath = DirectoryManager::resolvePath(sName);
  std::replace(sPath.begin(), sPath.end(), '\\', '/');
  return sPath;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DatabaseStatement

DatabaseStatement::DatabaseStatement(const Database& database, const char* szSql, int iLine)
    : m_database(database), m_iLine(iLine) {
  // When preparing fails, SQLite leaves the handle null. The exception thrown next therefore leaks
  // nothing, although the destructor does not run for a half-built object.
  const int iResult = sqlite3_prepare_v2(database.handle(), szSql, -1, &m_pStatement, nullptr);
  database.checkResult(iResult, SQLITE_OK, iLine);
}

// The handle stays the property of the database's cache. Two live objects on the same cached
// handle would share its bindings and its position, so one use has to end before the next begins.
DatabaseStatement::DatabaseStatement(const Database& database, const char* szSql, int iLine, Cached)
    : m_database(database), m_pStatement(database.cachedStatement(szSql, iLine)), m_iLine(iLine),
      m_bCached(true) {}

// The way out when finalize() was not reached, for instance while an exception unwinds. Results
// are ignored here, as throwing during unwinding would end the program.
DatabaseStatement::~DatabaseStatement() {
  if (m_pStatement == nullptr) return;
  if (m_bCached) {
    sqlite3_reset(m_pStatement);
    sqlite3_clear_bindings(m_pStatement);
  } else {
    // Ends a statement that this object prepared for itself; a cached one must outlive the object.
    sqlite3_finalize(m_pStatement);
  }
}

// Parameters are counted from 1, whereas the column readers below count from 0.
void DatabaseStatement::bindInt(int iIndex, int64_t iValue) {
  m_database.checkResult(sqlite3_bind_int64(m_pStatement, iIndex, iValue), SQLITE_OK, m_iLine);
}

void DatabaseStatement::bindDouble(int iIndex, double dValue) {
  m_database.checkResult(sqlite3_bind_double(m_pStatement, iIndex, dValue), SQLITE_OK, m_iLine);
}

void DatabaseStatement::bindBlob(int iIndex, const void* pData, uint32_t uSize) {
  // A zero-length blob, not NULL, so that an empty record reads back as an empty record.
  static const uint8_t kEmpty = 0;
  const void* pBytes = (pData != nullptr && uSize > 0) ? pData : &kEmpty;
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller may free or reuse
  // its buffer before the statement is executed. bindText does the same.
  m_database.checkResult(sqlite3_bind_blob(m_pStatement, iIndex, pBytes, int(uSize), SQLITE_TRANSIENT),
                         SQLITE_OK, m_iLine);
}

// A negative byte count means that the text runs to its terminating zero.
void DatabaseStatement::bindText(int iIndex, const char* szText, int iBytes) {
  m_database.checkResult(sqlite3_bind_text(m_pStatement, iIndex, szText, iBytes, SQLITE_TRANSIENT), SQLITE_OK,
                         m_iLine);
}

// Meant for statements that return no rows: a row counts as an unexpected result and throws.
void DatabaseStatement::execute() {
  m_database.checkResult(sqlite3_step(m_pStatement), SQLITE_DONE, m_iLine);
}

// True means a row is ready to read, false that the rows have run out. Any other result throws, so
// a loop over nextRow() cannot mistake an error for the end.
bool DatabaseStatement::nextRow() {
  const int iResult = sqlite3_step(m_pStatement);
  if (iResult == SQLITE_ROW) return true;
  m_database.checkResult(iResult, SQLITE_DONE, m_iLine);
  return false;
}

// Makes the statement ready to run again but keeps its bindings. SQLite's reset also repeats the
// error of a failed step, which then throws here.
void DatabaseStatement::reset() { m_database.checkResult(sqlite3_reset(m_pStatement), SQLITE_OK, m_iLine); }

void DatabaseStatement::finalize() {
  sqlite3_stmt* pStatement = m_pStatement;
  // Cleared before the check, so that if the check throws, the destructor finds nothing left to
  // release.
  m_pStatement = nullptr;
  if (m_bCached) {
    // Back to the cache, ready for the next use.
    const int iResult = sqlite3_reset(pStatement);
    // Drops the copied blobs and texts, so the cache does not hold on to the last record, and a
    // parameter left unbound next time is NULL instead of an old value.
    sqlite3_clear_bindings(pStatement);
    m_database.checkResult(iResult, SQLITE_OK, m_iLine);
    return;
  }
  m_database.checkResult(sqlite3_finalize(pStatement), SQLITE_OK, m_iLine);
}

// For callers that want the result code instead of an exception. It must not be used on a cached
// statement: it would destroy the handle while the cache still lists it.
int DatabaseStatement::finalizeUnchecked() {
  sqlite3_stmt* pStatement = m_pStatement;
  m_pStatement = nullptr;
  return sqlite3_finalize(pStatement);
}

// A NULL column reads as 0, so the caller cannot tell the two apart here.
int64_t DatabaseStatement::columnInt(int iColumn) const {
  return sqlite3_column_int64(m_pStatement, iColumn);
}
// The pointer belongs to SQLite and holds only until the next step, reset or finalize, so the
// bytes have to be copied before that. It is null for a blob of length zero.
const void* DatabaseStatement::columnBlob(int iColumn) const {
  return sqlite3_column_blob(m_pStatement, iColumn);
}
uint32_t DatabaseStatement::columnBytes(int iColumn) const {
  const int iBytes = sqlite3_column_bytes(m_pStatement, iColumn);
  return iBytes > 0 ? uint32_t(iBytes) : 0u;
}

// ---------------------------------------------------------------------------------------------
// Database

const std::vector<const char*>& Database::tableNames() {
  static const std::vector<const char*> kTables = {
      "Game",        "RigidBody",    "RigidBodyBounds", "ChildShape",  "Joint",          "Controller",
      "Harvestable", "VoxelTerrain", "Portal",          "PathNode",    "Unit",           "Container",
      "Tool",        "ShapeGroup",   "ScriptData",      "GenericData", "ScriptDataUuid", "ScriptableObject"};
  return kTables;
}

Database::~Database() { close(); }

namespace {

namespace fs = std::filesystem;

// The library is set up once per process and never shut down, so that any number of connections
// (a played save and the menus' look at another) may be open at once. Multi-thread mode: each
// connection is used by one thread at a time.
void initialiseLibrary() {
  static std::once_flag s_once;
  // The configuration has to come before sqlite3_initialize, since SQLite refuses it afterwards.
  // Neither failure stops the program here; an unusable library shows itself when a connection is
  // opened.
  std::call_once(s_once, [] {
    const int iConfig = sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    if (iConfig != SQLITE_OK)
      RW_LOG_ERROR("The save database library could not be set to multi-thread mode (", iConfig,
                   "); it keeps its own locking");
    const int iInit = sqlite3_initialize();
    if (iInit != SQLITE_OK) RW_LOG_ERROR("The save database library could not be initialised (", iInit, ")");
  });
}

bool nonEmptyFile(const std::string& sPath) {
  std::error_code error;
  // The error is tested last for a reason: on failure file_size returns the largest possible
  // value, which would pass the test for more than zero.
  return fs::is_regular_file(sPath, error) && fs::file_size(sPath, error) > 0 && !error;
}

// A file that is not there is no error, so callers need not look first. Other failures are dropped
// and show up in the step that follows.
void removeQuietly(const std::string& sPath) {
  std::error_code error;
  fs::remove(sPath, error);
}

// Makes a rename inside the folder durable.
void syncFolder(const std::string& sFile) {
  // A rename changes the folder, not the file, so syncing the file alone would not preserve the
  // new name through a power cut. A bare file name has no parent path, and the current folder is
  // used instead. Failures are ignored, as the rename itself has already succeeded.
  const fs::path folder = fs::path(sFile).parent_path();
  const int iFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (iFd < 0) return;
  ::fsync(iFd);
  ::close(iFd);
}

} // namespace

// Tries the existing file first and creates one only if none is there or the one found holds
// nothing. The version is set for Opened and Created; on a returned Failed it is untouched and the
// connection is closed. The caller must close a previous connection before opening again.
Database::OpenResult Database::open(const std::string& sName, bool bInMemory, int32_t& iOutVersion) {
  if (m_db != nullptr) RW_ASSERT_TEXT("m_db == nullptr");
  initialiseLibrary();
  m_bUncleanShutdown = false;
  m_sPath = bInMemory ? std::string() : resolveSavePath(sName);
  const std::string& sPath = m_sPath;
  if (!bInMemory) {
    std::error_code error;
    if (fs::is_regular_file(sPath, error) && fs::file_size(sPath, error) == 0 && !error) {
      // No save is ever empty: this one was being created when its program was killed.
      RW_LOG(UTILS::LogFlag::Default, "Save file: '", sName,
             "' is empty, left by a creation that never completed; it is created anew");
      // The journal goes first. If it outlived the save file, SQLite could later roll it back into
      // the new file made under the same name.
      removeQuietly(sPath + "-journal");
      removeQuietly(sPath);
    }
    // Has to be read before the first query, because that query makes SQLite roll back the
    // leftover journal and remove it.
    m_bUncleanShutdown = nonEmptyFile(sPath + "-journal") || nonEmptyFile(sPath + "-wal");
    const int iResult = sqlite3_open_v2(sPath.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    if (iResult == SQLITE_OK) {
      // A database without a single table (a creation rolled back by its journal) holds nothing.
      if (queryInt("SELECT COUNT(*) FROM sqlite_master") == 0 && !isReadOnly()) {
        RW_LOG(UTILS::LogFlag::Default, "Save file: '", sName,
               "' holds no tables, left by a creation that never completed; it is created anew");
        // The connection is given up before its files are removed; control then leaves this block
        // and goes on to the creation below.
        close();
        removeQuietly(sPath + "-journal");
        removeQuietly(sPath);
      } else {
        iOutVersion = queryInt("SELECT savegameversion FROM Game");
        return OpenResult::Opened;
      }
    } else {
      // SQLite usually hands out a connection object even when opening fails, and it has to be
      // closed all the same.
      close();
      // Only a missing file is created: an existing one that cannot be opened is never written over.
      if (iResult != SQLITE_CANTOPEN || fs::exists(sPath, error) || error) {
        RW_LOG_ERROR("Failed to open save file: '", sName, "'");
        return OpenResult::Failed;
      }
    }
  }
  // A new file is made under a temporary name and moved into place only once it is complete, so a
  // kill on the way leaves no file at the path, only a temporary one that the next creation clears.
  const std::string sBuild = bInMemory ? std::string(":memory:") : sPath + ".creating";
  // Clears what a killed creation left behind. Otherwise the CREATE statements would meet tables
  // that already exist, or an old journal would be applied to the new file.
  if (!bInMemory) {
    removeQuietly(sBuild + "-journal");
    removeQuietly(sBuild);
  }
  if (sqlite3_open_v2(sBuild.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    RW_LOG_ERROR("Failed to create save file: '", sName, "'");
    close();
    if (!bInMemory) removeQuietly(sBuild);
    return OpenResult::Failed;
  }
  try {
    // One transaction: a new save holds its whole layout and Game row or nothing.
    DatabaseTransaction transaction(*this);
    createSchema();
    // The row must exist before setMods and setGameTickAndUniqueIds run: both are plain UPDATEs,
    // which succeed without changing anything on an empty table.
    execInt("INSERT INTO Game VALUES (?, 0, 0, 0, NULL, NULL)", kSaveGameVersion);
    BitStream mods;
    // A 32-bit zero, not NULL, so reading the mods of a new save yields four bytes. The unique ids
    // below start the same way.
    mods.Write(uint32_t(0));
    setMods(mods.GetData(), mods.GetNumberOfBytesUsed());
    BitStream uniqueIds;
    uniqueIds.Write(uint32_t(0));
    setGameTickAndUniqueIds(0, uniqueIds);
    transaction.commit();
  } catch (const DatabaseException&) {
    RW_LOG_ERROR("Failed to create save file: '", sName, "'");
    close();
    if (!bInMemory) {
      removeQuietly(sBuild + "-journal");
      removeQuietly(sBuild);
    }
    return OpenResult::Failed;
  }
  iOutVersion = kSaveGameVersion;
  // A database in memory lives and dies with its connection, so it must not go through the close
  // and reopen below.
  if (bInMemory) return OpenResult::Created;

  // The commit has synced the file; the connection is reopened under the final name so that its
  // journal lies where a later open looks for it.
  close();
  std::error_code error;
  // Within one folder the rename takes effect as a whole: the path shows either no save or the
  // finished one.
  fs::rename(sBuild, sPath, error);
  if (error) {
    RW_LOG_ERROR("Failed to create save file: '", sName, "': ", error.message());
    removeQuietly(sBuild);
    return OpenResult::Failed;
  }
  syncFolder(sPath);
  // Opened without SQLITE_OPEN_CREATE, so a file that has meanwhile disappeared is an error and is
  // not replaced by an empty one.
  if (sqlite3_open_v2(sPath.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    RW_LOG_ERROR("Failed to open save file: '", sName, "' after creating it");
    close();
    return OpenResult::Failed;
  }
  return OpenResult::Created;
}

// Unlike open(), this never creates a file: a missing one, or one without a readable Game table,
// gives false and leaves the connection closed. A Game table without a row still succeeds, with
// version -1 from queryInt. Judging the version is left to the caller.
bool Database::openExisting(const std::string& sName, int32_t& iOutVersion, bool bReadOnly) {
  if (m_db != nullptr) RW_ASSERT_TEXT("m_db == nullptr");
  initialiseLibrary();
  m_sPath = resolveSavePath(sName);
  const std::string& sPath = m_sPath;
  // A write cut short (a kill or crash while saving) leaves a hot journal that only a connection
  // able to write can roll back: a read-only one would refuse the sound save underneath it.
  if (bReadOnly && (nonEmptyFile(sPath + "-journal") || nonEmptyFile(sPath + "-wal"))) {
    RW_LOG(UTILS::LogFlag::Default, "Save file: '", sName,
           "' holds a write that never completed; it is rolled back before reading");
    // A separate connection with write access does the rollback and is closed before the real one
    // opens. Opening alone does not touch the journal; the query forces the first read, and that
    // triggers the rollback. Its outcome is not checked, since the open and the version query
    // below show whether the save can be read.
    sqlite3* pRecover = nullptr;
    if (sqlite3_open_v2(sPath.c_str(), &pRecover, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
      sqlite3_exec(pRecover, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close_v2(pRecover);
  }
  if (sqlite3_open_v2(sPath.c_str(), &m_db, bReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE,
                      nullptr) != SQLITE_OK) {
    close();
    return false;
  }
  try {
    iOutVersion = queryInt("SELECT savegameversion FROM Game");
  } catch (const DatabaseException&) {
    close();
    return false;
  }
  return true;
}

// The first use of a statement prepares it, later uses get the same handle back. The search is
// linear, which suits a small, fixed set of statements but not SQL put together at run time.
sqlite3_stmt* Database::cachedStatement(const char* szSql, int iLine) const {
  for (const auto& entry : m_vecCached)
    if (entry.first == szSql) return entry.second;
  sqlite3_stmt* pStatement = nullptr;
  const int iResult = sqlite3_prepare_v2(m_db, szSql, -1, &pStatement, nullptr);
  if (iResult != SQLITE_OK) {
    sqlite3_finalize(pStatement);
    // Always throws here, so a failed statement never enters the cache.
    checkResult(iResult, SQLITE_OK, iLine);
  }
  m_vecCached.emplace_back(szSql, pStatement);
  return pStatement;
}

// Every handle given out by cachedStatement is dead after this, so no DatabaseStatement may still
// be using one.
void Database::releaseCachedStatements() {
  for (const auto& entry : m_vecCached)
    sqlite3_finalize(entry.second);
  m_vecCached.clear();
}

// May be called at any time, also twice or after a failed open. The cached statements go first:
// sqlite3_close_v2 keeps a connection alive, and its file open, as long as one statement remains.
// A bad result is only logged, since the destructor comes through here and must not throw.
void Database::close() {
  releaseCachedStatements();
  if (m_db == nullptr) return;
  const int iResult = sqlite3_close_v2(m_db);
  if (iResult != SQLITE_OK)
    RW_LOG_ERROR("Database result was: ", iResult, ", ", 0, ", expected: ", SQLITE_OK, " : ", __FILE__, ":",
                 __LINE__);
  m_db = nullptr;
}

bool Database::isReadOnly() const { return m_db != nullptr && sqlite3_db_readonly(m_db, "main") == 1; }

// Prepares one statement at a time; SQLite reports where it ended, and the next round starts
// there. After the last semicolon nothing is left, the handle comes back null and the loop ends.
// It runs inside the transaction of open().
void Database::createSchema() {
  const char* szPosition = kSchema;
  for (;;) {
    sqlite3_stmt* pStatement = nullptr;
    const char* szTail = nullptr;
    if (sqlite3_prepare_v2(m_db, szPosition, -1, &pStatement, &szTail) != SQLITE_OK) {
      sqlite3_finalize(pStatement);
      return;
    }
    if (pStatement == nullptr || szTail == nullptr || szTail <= szPosition) {
      sqlite3_finalize(pStatement);
      return;
    }
    const int iStep = sqlite3_step(pStatement);
    if (iStep != SQLITE_DONE) {
      // Released before the check, because the check throws and nothing else would free this raw
      // handle.
      sqlite3_finalize(pStatement);
      checkResult(iStep, SQLITE_DONE, __LINE__);
    }
    checkResult(sqlite3_finalize(pStatement), SQLITE_OK, __LINE__);
    szPosition = szTail;
  }
}

// Reports problems as text and does not throw, so it can be used on a damaged file. The list is
// cleared first and holds at most 100 findings plus a possible error message. The quick form does
// not compare indexes with their tables, so missing index entries come to light only with bFull.
bool Database::checkIntegrity(bool bFull, std::vector<std::string>& vecProblems) {
  vecProblems.clear();
  sqlite3_stmt* pStatement = nullptr;
  const char* szSql = bFull ? "PRAGMA integrity_check(100)" : "PRAGMA quick_check(100)";
  if (sqlite3_prepare_v2(m_db, szSql, -1, &pStatement, nullptr) != SQLITE_OK) {
    vecProblems.push_back(sqlite3_errmsg(m_db));
    sqlite3_finalize(pStatement);
    return false;
  }
  int iStep = SQLITE_ROW;
  while ((iStep = sqlite3_step(pStatement)) == SQLITE_ROW) {
    const unsigned char* szText = sqlite3_column_text(pStatement, 0);
    const std::string sLine = szText != nullptr ? reinterpret_cast<const char*>(szText) : "";
    // A sound database answers with the single row "ok", which is left out so that an empty list
    // means no problems.
    if (sLine != "ok") vecProblems.push_back(sLine);
  }
  // A check that broke off must not pass as a clean result, so its error joins the list.
  if (iStep != SQLITE_DONE) vecProblems.push_back(sqlite3_errmsg(m_db));
  sqlite3_finalize(pStatement);
  return vecProblems.empty();
}

// True only if every line concerns an index, whose content can be rebuilt from its table. "row 5
// missing from index Unit_idx" qualifies; "database disk image is malformed" does not, and one
// such line makes the whole answer false. An empty list is also false, as nothing is damaged.
bool Database::onlyIndexesDamaged(const std::vector<std::string>& vecProblems) {
  if (vecProblems.empty()) return false;
  for (const std::string& sProblem : vecProblems) {
    // "row 5 missing from index X", "wrong # of entries in index X", "non-unique entry in index X"
    const bool bIndex = sProblem.find(" index ") != std::string::npos && sProblem.find("Page") != 0 &&
                        sProblem.find("malformed") == std::string::npos;
    if (!bIndex) return false;
  }
  return true;
}

// Stops at the first missing table and returns its name; an empty string means that all are there.
std::string Database::findMissingTable() {
  for (const char* szTable : tableNames())
    if (!tableExists(szTable)) return szTable;
  return {};
}

// The result is always true, as is that of execInt: a failure leaves as an exception.
bool Database::exec(const char* szSql) {
  DatabaseStatement statement(*this, szSql, __LINE__);
  statement.execute();
  statement.finalize();
  return true;
}

bool Database::execInt(const char* szSql, int32_t iValue) {
  DatabaseStatement statement(*this, szSql, __LINE__);
  statement.bindInt(1, iValue);
  statement.execute();
  statement.finalize();
  return true;
}

// Returns -1 when there is no row, and the last row's value when there are several. Values are cut
// to 32 bits.
int32_t Database::queryInt(const char* szSql) {
  DatabaseStatement statement(*this, szSql, __LINE__);
  int32_t iResult = -1;
  while (statement.nextRow())
    iResult = int32_t(statement.columnInt(0));
  statement.finalize();
  return iResult;
}

// Virtual tables are listed as tables too, so RigidBodyBounds is found like the others. The name
// is compared case-sensitively. COUNT yields exactly one row, which the two assertions hold it to.
bool Database::tableExists(const char* szName) {
  DatabaseStatement statement(*this, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?",
                              __LINE__);
  statement.bindText(1, szName, -1);
  int64_t iCount = 0;
  if (statement.nextRow())
    iCount = statement.columnInt(0);
  else
    RW_ASSERT_TEXT("sqlite3_step( pStmt ) == 100");
  if (statement.nextRow()) RW_ASSERT_TEXT("sqlite3_step( pStmt ) == 101");
  statement.finalize();
  return iCount > 0;
}

bool Database::isTransientFailure(int iResult) {
  // The low byte is the primary code, with any detail above it. For example SQLITE_IOERR_READ is
  // 266, and 266 & 0xFF gives 10, which is SQLITE_IOERR.
  switch (iResult & 0xFF) {
  case SQLITE_FULL:
  case SQLITE_IOERR:
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
  case SQLITE_NOMEM:
  case SQLITE_CANTOPEN:
  case SQLITE_READONLY:
  case SQLITE_PROTOCOL:
  case SQLITE_INTERRUPT:
  case SQLITE_CORRUPT:
  case SQLITE_NOTADB:
    return true;
  default:
    return false;
  }
}

// SQLite switches autocommit off between BEGIN and the end of the transaction, so 0 means that one
// is open.
bool Database::inTransaction() const { return m_db != nullptr && sqlite3_get_autocommit(m_db) == 0; }

// The single place where results turn into exceptions: code after a call of it runs only if the
// result was the expected one. The line is the caller's, so the log points to the failing
// statement.
void Database::checkResult(int iResult, int iExpected, int iLine) const {
  if (iResult == iExpected) return;
  m_iLastFailure = iResult;
  // Keeps only the detail above the primary code: 266 becomes 1.
  const int iExtended = m_db != nullptr ? (sqlite3_extended_errcode(m_db) >> 8) : 0;
  RW_LOG_ERROR("Database result was: ", iResult, ", ", iExtended, ", expected: ", iExpected, " : ", __FILE__,
               ":", iLine);
  RW_LOG_ERROR("Database error code: ", sqlite3_errstr(iResult), " extended: ", sqlite3_errstr(iExtended),
               " with message: ", m_db != nullptr ? sqlite3_errmsg(m_db) : "");
  // Copied under the lock and logged after it, so other threads storing bodies do not wait for the
  // log.
  AreaBounds bounds;
  {
    std::lock_guard<std::mutex> lock(g_lastRtreeMutex);
    bounds = g_lastRtreeBounds;
  }
  RW_LOG_ERROR("Last Rtree id:", g_iLastRtreeId.load(), " and bounds was minX: ", bounds.minX,
               " maxX: ", bounds.maxX, " minY: ", bounds.minY, "maxY: ", bounds.maxY);
  throw DatabaseException(std::string(sqlite3_errstr(iResult)) + " (" + std::to_string(iResult) +
                              "): " + (m_db != nullptr ? sqlite3_errmsg(m_db) : ""),
                          iResult, iExtended);
}

// ---- Game row ----

void Database::setMods(const void* pData, uint32_t uSize) {
  DatabaseStatement statement(*this, "UPDATE Game SET mods = ?", __LINE__);
  statement.bindBlob(1, pData, uSize);
  statement.execute();
  statement.finalize();
}

// Tick and ids change in one statement, so neither can be saved without the other.
void Database::setGameTickAndUniqueIds(int32_t iTick, const BitStream& uniqueIds) {
  DatabaseStatement statement(*this, "UPDATE Game SET gametick = ?, uniqueIds = ?", __LINE__);
  statement.bindInt(1, iTick);
  statement.bindBlob(2, uniqueIds.GetData(), uniqueIds.GetNumberOfBytesUsed());
  statement.execute();
  statement.finalize();
}

namespace {

void appendRowBytes(BitStream& out, const DatabaseStatement& statement, int iColumn) {
  // The bytes start on a byte boundary even if bits were written before. An empty or NULL column
  // adds nothing beyond this alignment.
  out.AlignWriteToByteBoundary();
  const uint32_t uBytes = statement.columnBytes(iColumn);
  if (uBytes > 0) out.WriteBytes(statement.columnBlob(iColumn), uBytes);
}

} // namespace

void Database::readMods(BitStream& out) {
  DatabaseStatement statement(*this, "SELECT mods FROM Game", __LINE__);
  while (statement.nextRow())
    appendRowBytes(out, statement, 0);
  statement.finalize();
}

int Database::readUniqueIds(BitStream& out) {
  DatabaseStatement statement(*this, "SELECT uniqueIds FROM Game", __LINE__);
  while (statement.nextRow())
    appendRowBytes(out, statement, 0);
  // Only the closing result is returned unchecked; preparing and stepping above still throw, so
  // callers need to handle both.
  return statement.finalizeUnchecked();
}

// ---- object tables: writes ----

void Database::storeRigidBody(int32_t iId, uint16_t uWorldId, const AreaBounds& bounds, const void* pData,
                              int32_t iSize) {
  {
    // The body and its bounds go to two tables under the same id. They change as a unit only if
    // the caller has a transaction open; without one, a failure of the second insert leaves the
    // new body beside its old bounds.
    DatabaseStatement statement(*this,
                                "INSERT OR REPLACE INTO RigidBody (id, worldId, data) VALUES (?, ?, ?)",
                                __LINE__, DatabaseStatement::Cached{});
    statement.bindInt(1, iId);
    statement.bindInt(2, uWorldId);
    statement.bindBlob(3, pData, iSize > 0 ? uint32_t(iSize) : 0u);
    statement.execute();
    statement.finalize();
  }
  DatabaseStatement statement(
      *this, "INSERT OR REPLACE INTO RigidBodyBounds (id, minX, maxX, minY, maxY) VALUES(?, ?, ?, ?, ?)",
      __LINE__, DatabaseStatement::Cached{});
  statement.bindInt(1, iId);
  statement.bindDouble(2, bounds.minX);
  statement.bindDouble(3, bounds.maxX);
  statement.bindDouble(4, bounds.minY);
  statement.bindDouble(5, bounds.maxY);
  // Recorded before the insert is run, so that if it fails, checkResult logs this very row. The
  // rtree refuses a minimum greater than its maximum, and the logged bounds then show it.
  g_iLastRtreeId = iId;
  {
    std::lock_guard<std::mutex> lock(g_lastRtreeMutex);
    g_lastRtreeBounds = bounds;
  }
  statement.execute();
  statement.finalize();
}

void Database::storeHarvestable(int32_t iId, const NetObjUtil::SizedCellKey& key, const void* pData,
                                int32_t iSize) {
  // The cell columns are replaced with the data, so a harvestable stored under a new cell leaves
  // no row in the old one.
  DatabaseStatement statement(
      *this, "INSERT OR REPLACE INTO Harvestable (id, worldId, x, y, size, data) VALUES (?, ?, ?, ?, ?, ?)",
      __LINE__);
  statement.bindInt(1, iId);
  statement.bindInt(2, key.worldId);
  statement.bindInt(3, key.x);
  statement.bindInt(4, key.y);
  statement.bindInt(5, key.size);
  statement.bindBlob(6, pData, iSize > 0 ? uint32_t(iSize) : 0u);
  statement.execute();
  statement.finalize();
}

void Database::storePortal(int32_t iId, const NetObjUtil::SizedCellKey& endA,
                           const NetObjUtil::SizedCellKey& endB, const void* pData, int32_t iSize) {
  DatabaseStatement statement(
      *this,
      "INSERT OR REPLACE INTO Portal (id, worldIdA, xA, yA, worldIdB, xB, yB, data) VALUES "
      "(?, ?, ?, ?, ?, ?, ?, ?)",
      __LINE__);
  // Both ends are written so that the portal can be looked up from either side. The size in the
  // two keys is not stored.
  statement.bindInt(1, iId);
  statement.bindInt(2, endA.worldId);
  statement.bindInt(3, endA.x);
  statement.bindInt(4, endA.y);
  statement.bindInt(5, endB.worldId);
  statement.bindInt(6, endB.x);
  statement.bindInt(7, endB.y);
  statement.bindBlob(8, pData, iSize > 0 ? uint32_t(iSize) : 0u);
  statement.execute();
  statement.finalize();
}

// Serves tables laid out as an id, some integer columns and a blob. The SQL must have its
// parameters in that order: with two columns the id is bound at 1, the columns at 2 and 3 and the
// blob at 4. A count that does not fit makes a bind throw if there are too few parameters.
void Database::storeRow(const char* szSql, int32_t iId, const std::vector<int64_t>& vecColumns,
                        const void* pData, uint32_t uSize, int iLine) {
  DatabaseStatement statement(*this, szSql, iLine, DatabaseStatement::Cached{});
  int iIndex = 1;
  statement.bindInt(iIndex++, iId);
  for (int64_t iColumn : vecColumns)
    statement.bindInt(iIndex++, iColumn);
  statement.bindBlob(iIndex, pData, uSize);
  statement.execute();
  statement.finalize();
}

// Deleting an id that has no row is a success, so callers need not check first. The line passed in
// is the caller's, for the error log.
void Database::deleteById(const char* szSql, int32_t iId, int iLine) {
  DatabaseStatement statement(*this, szSql, iLine, DatabaseStatement::Cached{});
  statement.bindInt(1, iId);
  statement.execute();
  statement.finalize();
}
