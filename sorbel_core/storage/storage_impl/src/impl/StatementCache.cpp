/*
 * Hands out prepared statements, creating each on first use and keeping it until destruction, and
 * begins a transaction ahead of non-SELECT texts.
 */
#include "impl/StatementCache.h"

#include "SQLiteStatement.h"
#include "impl/TransactionAutomator.h"

#include <QString>

#include <cstring>

namespace storage_impl {

StatementCache::StatementCache(SQLiteDatabase *database)
    : m_database(database)
    , m_automator(std::make_unique<TransactionAutomator>(database))
{ }

StatementCache::~StatementCache()
{
    // Commit first, then finalize the statements.
    m_automator.reset();
    m_statements.clear();
}

SQLiteStatement *StatementCache::statement(const char *sql)
{
    // The test is exact: a lower-case select or a leading blank counts as a write.
    if (sql == nullptr || std::strncmp(sql, "SELECT ", 7) != 0)
        m_automator->begin();
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second.get();
    auto statement = std::make_unique<SQLiteStatement>(QString::fromUtf8(sql), m_database);
    SQLiteStatement *result = statement.get();
    // The key is the pointer, so the text must stay unchanged at its address.
    m_statements.emplace(sql, std::move(statement));
    return result;
}

void StatementCache::flush()
{
    m_automator->flush();
}

} // namespace storage_impl
