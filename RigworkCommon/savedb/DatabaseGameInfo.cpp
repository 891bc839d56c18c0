#include "savedb/DatabaseManager.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <sqlite3.h>

namespace {

// Closes the connection in every case.
struct Connection {
  sqlite3* pDb = nullptr;
  ~Connection() {
    if (pDb != nullptr) sqlite3_close(pDb);
  }
};

bool queryInt(sqlite3* pDb, const char* szSql, int32_t& iOut) {
  sqlite3_stmt* pStatement = nullptr;
  if (sqlite3_prepare_v2(pDb, szSql, -1, &pStatement, nullptr) != SQLITE_OK) return false;
  const bool bRow = sqlite3_step(pStatement) == SQLITE_ROW;
  if (bRow) iOut = sqlite3_column_int(pStatement, 0);
  sqlite3_finalize(pStatement);
  return bRow;
}

} // namespace

GameInfo DatabaseManager::readGameInfo(const std::string& sPath) {
  GameInfo info;
  info.m_eGameMode = GameInfo::kModeError;
  RW_LOG(UTILS::LogFlag::Default, "Fetching game info for: '", sPath, "'");
  Connection connection;
  int32_t iVersion = 0;
  // Read-only and without creating: a missing file stays missing.
  const bool bOpened = sqlite3_open_v2(sPath.c_str(), &connection.pDb, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                       queryInt(connection.pDb, "SELECT savegameversion FROM Game", iVersion);
  if (!bOpened) {
    RW_LOG_ERROR("Failed to read world info from '", sPath, "'");
    return info;
  }
  RW_LOG(UTILS::LogFlag::Default, "Save version is: ", iVersion);
  if (!(iVersion <= kSaveGameVersion)) RW_ASSERT_TEXT("version <= SaveGameVersion");
  int32_t iValue = 0;
  if (queryInt(connection.pDb, "SELECT flags FROM Game", iValue)) info.m_eGameMode = uint32_t(iValue);
  if (queryInt(connection.pDb, "SELECT seed FROM Game", iValue)) info.m_uSeed = uint32_t(iValue);
  if (iVersion > 22 && queryInt(connection.pDb, "SELECT gametick FROM Game", iValue)) info.m_uGameTick = uint32_t(iValue);
  if (info.m_eGameMode > 254) info.m_eGameMode = GameInfo::kModeError;
  return info;
}
