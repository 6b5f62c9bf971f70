#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

struct sqlite3;

namespace processor_test {

// Records, on the storage's connection, every statement that reads the user table and the rows
// it hands out, in the order they ran. Stops recording when destroyed.
class UserTableReads
{
public:
    // The statement by which the user cache walks the table a slice at a time.
    static const QByteArray SliceSql;

    explicit UserTableReads(sqlite3 *database);
    ~UserTableReads();
    UserTableReads(const UserTableReads &) = delete;
    UserTableReads &operator=(const UserTableReads &) = delete;

    struct Read
    {
        QByteArray sql;
        int rows = 0;
    };
    const QList<Read> &reads() const { return m_reads; }
    // The most rows one statement handed out.
    int mostRows() const;
    qsizetype countOf(const QByteArray &sql) const;

    // Stores accounts firstUserId.. (count of them) named "member<id>", active, without a
    // password, straight into the table in one transaction; adminUserId is an administrator.
    // False when the database refused.
    static bool insertAccounts(sqlite3 *database, qint64 firstUserId, int count, qint64 adminUserId);

private:
    static int trace(unsigned type, void *context, void *statement, void *);

    sqlite3 *m_database;
    QList<Read> m_reads;
};

} // namespace processor_test
