#pragma once
// One SQL transaction on a save's connection: BEGIN when the scope opens, ROLLBACK when it ends
// without commit() (an early return or an exception), so a failed step never leaves half of its
// changes in the file. A COMMIT the library refuses (busy, full disk, I/O error) throws
// DatabaseException like every other failed statement, and the scope still rolls back whatever
// the library left open. Transactions do not nest: one scope per connection at a time.
//
// The thread of the connection only, as with every Database call.
class Database;

class DatabaseTransaction {
public:
  // Throws DatabaseException when the transaction cannot begin.
  explicit DatabaseTransaction(Database& database);
  // Rolls back unless committed; never throws (a failed rollback is logged).
  ~DatabaseTransaction();
  DatabaseTransaction(const DatabaseTransaction&) = delete;
  DatabaseTransaction& operator=(const DatabaseTransaction&) = delete;

  // Makes the changes permanent; throws DatabaseException when COMMIT fails.
  void commit();
  bool isCommitted() const { return m_bCommitted; }

private:
  Database& m_database;
  bool m_bCommitted = false;
};
