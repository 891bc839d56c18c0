#pragma once
// One prepared statement of a Database call (savedb sources only): prepared from a fixed SQL text,
// values bound by number, each library result checked against the one expected value. A statement
// abandoned by a throwing check is finalized by the destructor.
#include "savedb/Database.h"

#include <cstdint>

struct sqlite3_stmt;

class DatabaseStatement {
public:
  DatabaseStatement(const Database& database, const char* szSql, int iLine);
  // A statement of the database's cache (the writes of a save task, by their fixed text): prepared
  // the first time, reset and cleared for each later use, finalized when the cache is released.
  struct Cached {};
  DatabaseStatement(const Database& database, const char* szSql, int iLine, Cached);
  ~DatabaseStatement();
  DatabaseStatement(const DatabaseStatement&) = delete;
  DatabaseStatement& operator=(const DatabaseStatement&) = delete;

  void bindInt(int iIndex, int64_t iValue);
  void bindDouble(int iIndex, double dValue);
  // Both bound as transient copies: the caller's bytes may change after the call.
  void bindBlob(int iIndex, const void* pData, uint32_t uSize);
  void bindText(int iIndex, const char* szText, int iBytes);

  // One step of a write, expecting SQLITE_DONE.
  void execute();
  // true with a row, false at the end (SQLITE_DONE); any other result throws.
  bool nextRow();
  void reset();
  void finalize();
  // The finalize's result, left to the caller.
  int finalizeUnchecked();

  int64_t columnInt(int iColumn) const;
  const void* columnBlob(int iColumn) const;
  uint32_t columnBytes(int iColumn) const;
  sqlite3_stmt* get() const { return m_pStatement; }

private:
  const Database& m_database;
  sqlite3_stmt* m_pStatement = nullptr;
  int m_iLine;
  bool m_bCached = false;
};
