#include "savedb/DatabaseTransaction.h"

#include "core/Log.h"
#include "savedb/Database.h"

#include <sqlite3.h>

DatabaseTransaction::DatabaseTransaction(Database& database) : m_database(database) {
  m_database.exec("BEGIN TRANSACTION");
}

DatabaseTransaction::~DatabaseTransaction() {
  if (m_bCommitted) return;
  sqlite3* pDb = m_database.handle();
  // Closed meanwhile, or the library already ended the transaction itself (it does so on some
  // failed statements and failed commits): nothing is left to roll back.
  if (pDb == nullptr || sqlite3_get_autocommit(pDb) != 0) return;
  if (sqlite3_exec(pDb, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
    RW_LOG_ERROR("Rolling back a save transaction failed: ", sqlite3_errmsg(pDb));
}

void DatabaseTransaction::commit() {
  m_database.exec("COMMIT");
  m_bCommitted = true;
}
