#pragma once

#include "LocalDataItemDao.h"
#include "Room.h"
#include "RoomDao.h"
#include "RoomPictureDao.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyDao.h"
#include "StorageImpl.h"
#include "User.h"
#include "UserDao.h"
#include "UserPictureDao.h"
#include "UserSessionSnapshotDao.h"
#include "UserToRoomRelationDao.h"

#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

struct sqlite3;

// A fresh storage in a temporary folder, a second connection to the same file that sees
// only committed data, and a record of the transaction statements the storage runs.
class StorageTestFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Destroys the storage (committing what is open) and opens the same file again.
    void reopenStorage();
    // Runs the event loop until the storage has committed its open transaction.
    void finishTurn();
    // The value of a one-value query as the second connection sees it; -1 without a row.
    qint64 observedValue(const char *sql);
    // A one-value query on the storage's own connection; -1 without a row.
    qint64 storageValue(const QString &sql);

    static User makeUser(qint64 userId, const QString &userName, bool isAdmin = false);
    static Room makeRoom(qint64 roomId, const QString &roomName);
    // Stores users 1..userCount and rooms 1..roomCount in the current turn.
    void addUsersAndRooms(int userCount, int roomCount);

    test_support::TemporaryFolder m_folder;
    QString m_path;
    std::unique_ptr<StorageImpl> m_storage;
    QStringList m_transactionStatements;
    sqlite3 *m_observer = nullptr;

private:
    void traceTransactions();
};
