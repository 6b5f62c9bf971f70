/*
 * Checks that DatabaseWriteCheck::check() finds out whether an SQLite file can be written while
 * leaving the file as it was. The results covered are Writable for an ordinary database, Undecided
 * for a file that is no database or is locked by someone else, and NotWritable for a path that
 * cannot be opened.
 */
#include "DatabaseWriteCheck.h"
#include "test_support/TemporaryFolder.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(DatabaseWriteCheckTest, WritableFileIsLeftAsItWas)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.filePath("database.db");
    sqlite3 *connection = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &connection), SQLITE_OK);
    // sqlite3_open() alone writes nothing, so a table and a version number are stored to give the
    // file real content to compare.
    ASSERT_EQ(sqlite3_exec(connection, "CREATE TABLE T (A INTEGER); PRAGMA user_version = 7;", nullptr,
                  nullptr, nullptr),
        SQLITE_OK);
    // Closed before the bytes are read, so that the check is the only user of the file between the
    // two readings.
    sqlite3_close(connection);
    const QByteArray before = fileBytes(path);

    QString errorText;
    EXPECT_EQ(DatabaseWriteCheck::check(path, &errorText), DatabaseWriteCheck::Result::Writable);
    EXPECT_EQ(fileBytes(path), before);
    // No journal is left behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList {"database.db"});
}

TEST(DatabaseWriteCheckTest, WhatItCannotDecideIsLeftToTheStorage)
{
    test_support::TemporaryFolder folder;
    // A file that is no database: the storage reports it when it opens the file.
    const QString damaged = folder.writeFile("damaged.db", QByteArray(4096, 'x'));
    QString errorText;
    EXPECT_EQ(DatabaseWriteCheck::check(damaged, &errorText), DatabaseWriteCheck::Result::Undecided);
    EXPECT_EQ(errorText, "file is not a database");

    // A write lock held by another connection.
    const QString locked = folder.filePath("locked.db");
    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(locked).constData(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, so the check
    // meets it until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(holder, "CREATE TABLE T (A INTEGER); BEGIN IMMEDIATE;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_EQ(DatabaseWriteCheck::check(locked, &errorText), DatabaseWriteCheck::Result::Undecided);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    // A folder in the database's place cannot be opened at all.
    const QString folderInPlace = folder.filePath("folder.db");
    ASSERT_TRUE(QDir().mkpath(folderInPlace));
    EXPECT_EQ(DatabaseWriteCheck::check(folderInPlace, &errorText), DatabaseWriteCheck::Result::NotWritable);
    EXPECT_EQ(errorText, "unable to open database file");
}
