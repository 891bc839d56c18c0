// The transaction scope over a save's connection: what it keeps, what goes back, and a commit the
// library refuses.
#include "core/RigworkException.h"
#include "savedb/Database.h"
#include "savedb/DatabaseTransaction.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>

namespace database_transaction_tests {

namespace {

class TransactionTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(m_database.open("", true, m_iVersion), Database::OpenResult::Created); }

  void insert(int32_t iId) {
    m_database.storeRow("INSERT OR REPLACE INTO Container (id, data) VALUES(?, ?)", iId, {}, nullptr, 0,
                        __LINE__);
  }
  int32_t rows() { return m_database.queryInt("SELECT COUNT(*) FROM Container"); }
  bool inTransaction() const { return sqlite3_get_autocommit(m_database.handle()) == 0; }

  LogCapture m_console{LogCapture::Asserts::Apart};
  Database m_database;
  int32_t m_iVersion = 0;
};

TEST_F(TransactionTest, ACommittedScopeKeepsItsRows) {
  {
    DatabaseTransaction transaction(m_database);
    insert(1);
    insert(2);
    EXPECT_TRUE(inTransaction());
    transaction.commit();
    EXPECT_TRUE(transaction.isCommitted());
    EXPECT_FALSE(inTransaction());
  }
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(m_console.errorOrWarningCount(""), 0);
}

TEST_F(TransactionTest, EveryWayOutWithoutCommitRollsBack) {
  // Stores two rows, then leaves the scope as the case says before its commit.
  enum class Leave { EarlyReturn, FailedStatement, OtherException };
  const auto store = [&](Leave eLeave) {
    DatabaseTransaction transaction(m_database);
    insert(10);
    insert(11);
    switch (eLeave) {
    case Leave::EarlyReturn:
      return;
    case Leave::FailedStatement:
      m_database.exec("INSERT INTO NoSuchTable VALUES (1)");
      break;
    case Leave::OtherException:
      throw std::runtime_error("out of the scope");
    }
    transaction.commit();
  };
  insert(1); // outside any scope: stays

  store(Leave::EarlyReturn);
  EXPECT_EQ(rows(), 1);
  EXPECT_FALSE(inTransaction());

  EXPECT_THROW(store(Leave::FailedStatement), DatabaseException);
  EXPECT_EQ(rows(), 1);
  EXPECT_FALSE(inTransaction());

  EXPECT_THROW(store(Leave::OtherException), std::runtime_error);
  EXPECT_EQ(rows(), 1);
  EXPECT_FALSE(inTransaction());

  // The connection takes the next transaction as if nothing had happened.
  DatabaseTransaction transaction(m_database);
  insert(12);
  transaction.commit();
  EXPECT_EQ(rows(), 2);
}

TEST_F(TransactionTest, ARefusedCommitThrowsAndTheScopeRollsBack) {
  // A deferred foreign key is checked by COMMIT: a row without its parent makes the library refuse
  // the commit and keep the transaction open.
  ASSERT_EQ(
      sqlite3_exec(m_database.handle(),
                   "PRAGMA foreign_keys=ON; CREATE TABLE Parent (id INTEGER PRIMARY KEY);"
                   "CREATE TABLE Child (parent INTEGER REFERENCES Parent(id) DEFERRABLE INITIALLY DEFERRED);",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  {
    DatabaseTransaction transaction(m_database);
    insert(5);
    m_database.exec("INSERT INTO Child VALUES (99)");
    EXPECT_THROW(transaction.commit(), DatabaseException);
    EXPECT_FALSE(transaction.isCommitted());
    EXPECT_TRUE(inTransaction());
  }
  EXPECT_FALSE(inTransaction());
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(m_database.queryInt("SELECT COUNT(*) FROM Child"), 0);
}

TEST_F(TransactionTest, ScopesDoNotNestAndATransactionAlreadyEndedIsLeftAlone) {
  {
    DatabaseTransaction outer(m_database);
    insert(1);
    EXPECT_THROW(DatabaseTransaction inner(m_database), DatabaseException);
    EXPECT_TRUE(inTransaction()); // the refused inner scope did not end the outer one
    outer.commit();
  }
  EXPECT_EQ(rows(), 1);

  m_console.clear();
  {
    DatabaseTransaction transaction(m_database);
    insert(2);
    m_database.exec("ROLLBACK"); // ended under the scope, as the library does on some failures
  }
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(m_console.errorOrWarningCount(""), 0); // no second rollback, so no failed one to report
}

} // namespace

} // namespace database_transaction_tests
