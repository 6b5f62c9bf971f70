#pragma once

#include <memory>
#include <unordered_map>

class SQLiteDatabase;
class SQLiteStatement;

namespace storage_impl {

class TransactionAutomator;

// Prepared statements of constant SQL texts, keyed by the address of the text. Fetching
// any statement but a SELECT opens the turn's transaction.
class StatementCache
{
public:
    explicit StatementCache(SQLiteDatabase *database);
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    SQLiteStatement *statement(const char *sql);
    void flush();
    SQLiteDatabase *database() const { return m_database; }
    TransactionAutomator *transactionAutomator() const { return m_automator.get(); }

private:
    SQLiteDatabase *m_database;
    std::unordered_map<const void *, std::unique_ptr<SQLiteStatement>> m_statements;
    std::unique_ptr<TransactionAutomator> m_automator;
};

} // namespace storage_impl
