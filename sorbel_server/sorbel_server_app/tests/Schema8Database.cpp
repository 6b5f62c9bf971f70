/*
 * Writes an SQLite file with a fixed set of tables and fills them by column position. The
 * constructor opens a connection named after the file and creates the tables, insert finds that
 * connection again by its name, and close gives it up. A failed open or CREATE TABLE ends the
 * constructor early and leaves the object invalid, so callers look at isValid first. Rows must go
 * in before close, which clears the name that insert needs.
 */
#include "Schema8Database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The column order is a contract with insert, which names no columns: a ROOM row is its id, type,
// name and modification time, in that order.
const QList<QPair<QString, QString>> tables = {
    {"ID_COUNTER", "ENTITY_TYPE INTEGER PRIMARY KEY, NEXT_ENTITY_ID INTEGER"},
    {"ROOM",
        "ROOM_ID INTEGER PRIMARY KEY, ROOM_TYPE INTEGER, ROOM_NAME TEXT, LAST_MODIFIED_UTC_MILLIS INTEGER"},
    {"USER",
        "USER_ID INTEGER PRIMARY KEY, USER_NAME TEXT, PASSWORD_HASH TEXT, ACCOUNT_STATUS INTEGER, "
        "USER_ROLES INTEGER, PROFILE_FIELDS BLOB, LAST_MODIFIED_UTC_MILLIS INTEGER"},
    {"USER_TO_ROOM_RELATION", "USER_ID INTEGER, ROOM_ID INTEGER, STATE INTEGER"},
    {"USER_PICTURE", "USER_ID INTEGER PRIMARY KEY, USER_PICTURE_DATA BLOB, LAST_MODIFIED_UTC_MILLIS INTEGER"},
    {"TEXT_MESSAGE",
        "TEXT_MESSAGE_ID INTEGER PRIMARY KEY, USER_ID INTEGER, ROOM_ID INTEGER, "
        "PARENT_TEXT_MESSAGE_ID INTEGER, CONTENT_TYPE INTEGER, CONTENT BLOB, PRIORITY INTEGER, "
        "METADATA BLOB, CREATED_UTC_MILLIS INTEGER, LAST_MODIFIED_UTC_MILLIS INTEGER"},
    {"ATTACHMENT",
        "ATTACHMENT_ID INTEGER PRIMARY KEY, TEXT_MESSAGE_ID INTEGER, ROOM_ID INTEGER, "
        "ATTACHMENT_STATE INTEGER, FILE_NAME TEXT, FILE_SIZE INTEGER, FILE_CHECKSUM BLOB, "
        "FILE_METADATA BLOB, HAS_THUMBNAIL INTEGER, LAST_MODIFIED_UTC_MILLIS INTEGER"},
    {"ATTACHMENT_DOWNLOAD_TASK", "ATTACHMENT_ID INTEGER PRIMARY KEY, FILE_PATH_NAME TEXT, STATE INTEGER"},
    {"ATTACHMENT_UPLOAD_TASK", "ATTACHMENT_ID INTEGER PRIMARY KEY, FILE_PATH_NAME TEXT, STATE INTEGER"},
    {"LOCAL_DATA_ITEM", "LOCAL_DATA_ITEM_ID INTEGER PRIMARY KEY, DATA_TYPE INTEGER, DATA BLOB"},
    {"SERVER_PROPERTY", "TYPE INTEGER PRIMARY KEY, DATA BLOB"},
};

} // namespace

Schema8Database::Schema8Database(const QString &filePath, const QString &tableToLeaveOut)
    : m_connectionName(QStringLiteral("schema8:") + filePath)
{
    // Qt keeps connections in a registry by name, so the path in the name lets databases of
    // different files be open together.
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    database.setDatabaseName(filePath);
    if (!database.open())
        return;
    for (const auto &[table, columns] : tables) {
        if (table == tableToLeaveOut)
            continue;
        QSqlQuery query(database);
        if (!query.exec(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") + columns
                + QStringLiteral(")")))
            return;
    }
    m_valid = true;
}

Schema8Database::~Schema8Database()
{
    close();
}

void Schema8Database::close()
{
    // An empty name marks a closed database, so the destructor may follow an explicit close.
    if (m_connectionName.isEmpty())
        return;
    {
        // The inner block ends the handle's life before removeDatabase, which warns of a
        // connection still in use while a handle exists. The false keeps the lookup from opening
        // the database again.
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

bool Schema8Database::insert(const QString &table, const QVariantList &values)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    QStringList placeholders;
    // One placeholder per value: three values give "?, ?, ?". SQLite refuses the statement at
    // prepare when their number differs from the table's columns.
    placeholders.fill(QStringLiteral("?"), values.size());
    if (!query.prepare(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES (")
            + placeholders.join(QStringLiteral(", ")) + QStringLiteral(")"))) {
        ADD_FAILURE() << query.lastError().text().toStdString();
        return false;
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values.at(i));
    if (!query.exec()) {
        ADD_FAILURE() << query.lastError().text().toStdString();
        return false;
    }
    return true;
}

void Schema8Database::fillWithSampleRows()
{
    // An invalid QVariant is bound as SQL NULL.
    const QVariant null;
    // The first name abc.
    const QByteArray profile = QByteArray::fromHex("180B000000040200"
                                                   "1A03000000616263");
    // An issue (type 256).
    const QByteArray issueMetadata = QByteArray::fromHex("0201040001");

    insert("ID_COUNTER", {1, 100});
    insert("ID_COUNTER", {2, 200});
    insert("ROOM", {10, 1, "General", 5000});
    insert("USER", {1, "admin", "hash1", 1, 3, profile, 6000});
    insert("USER", {2, "bob", "hash2", 1, 2, null, 6001});
    insert("USER", {3, "carol", "hash3", 2, null, QByteArray(), 6002});
    insert("USER_TO_ROOM_RELATION", {1, 10, 5});
    insert("USER_TO_ROOM_RELATION", {2, 10, 10});
    insert("USER_PICTURE", {1, QByteArray("PNG-BYTES"), 7000});
    // The string is stored as TEXT and the byte array of the next message as a BLOB, since a BLOB
    // column converts neither. Message 101 names 100 as its parent; 100 has parent 0.
    insert("TEXT_MESSAGE",
        {100, 1, 10, 0, 3, QString::fromUtf8("Hello *world* \u00e9"), 1, issueMetadata, 8000, 8001});
    insert("TEXT_MESSAGE", {101, 2, 10, 100, 5, QByteArray("plain"), 3, null, 8100, 8101});
    insert("ATTACHMENT",
        {500, 100, 10, 2, "a.png", 1234, QByteArray::fromHex("00ff"), QByteArray("meta"), 1, 9000});
    // Both tasks belong to attachment 500; their different paths and states tell the two tables
    // apart.
    insert("ATTACHMENT_DOWNLOAD_TASK", {500, "/tmp/down", 1});
    insert("ATTACHMENT_UPLOAD_TASK", {500, "/tmp/up", 2});
    insert("LOCAL_DATA_ITEM", {7, 3, QByteArray("local")});
    insert("SERVER_PROPERTY", {1, QByteArray("property")});
}
