/*
 * Tests the storage of user accounts and their pictures through the two DAOs of an opened storage,
 * with raw SQL where a row must hold values the DAOs would not write. Accounts are replaced by id,
 * names are unique, and a picture needs an existing user whose row cannot be deleted while the
 * picture is there. Some tests close and reopen the storage to check what is kept on disk; DAO
 * pointers taken before that belong to the old storage and have to be fetched again.
 */
#include "StorageTestFixture.h"

#include "SQLiteStatementWrapper.h"
#include "UserDao.h"
#include "UserPictureDao.h"
#include "exceptions/DataLayerException.h"

#include "SqliteShell.h"

#include "test_support/QtPrinters.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace {

using UserTablesTest = StorageTestFixture;

// Turns the outcome of a call into a string for a single comparison. A call that does not throw
// gives "no exception", which then fails against the expected message; exceptions of other types
// pass through.
QString exceptionText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DataLayerException &exception) {
        return QString::fromUtf8(exception.what());
    }
    return QStringLiteral("no exception");
}

// Rebuilds the checksum independently of the DAO: SHA-1 over the values in the given order, eight
// bytes each. The values 1, 11, 3, 31 thus hash 32 bytes.
QByteArray expectedChecksum(const QList<qint64> &values)
{
    QByteArray bytes;
    for (qint64 value : values) {
        // The byte order is fixed so that the checksum is the same on every platform.
        const qint64 littleEndian = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char *>(&littleEndian), sizeof(littleEndian));
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

TEST_F(UserTablesTest, UsersRoundTrip)
{
    UserDao *dao = m_storage->userDao();
    EXPECT_TRUE(dao->selectUserByUserId(1).isNull());
    EXPECT_TRUE(dao->selectUserByUserName("nobody").isNull());
    EXPECT_TRUE(dao->selectAllUsers().isEmpty());

    const User admin = makeUser(3, QString::fromUtf8("Jürgen"), true);
    const User member = makeUser(1, "member");
    User suspended(2, "suspended", QString {}, UserStatus::Suspended, false, UserProperties(), 5, 6);
    // Inserted in the order 3, 1, 2, so the results cannot match just because of insertion order.
    dao->insertOrReplaceUser(admin);
    dao->insertOrReplaceUser(member);
    dao->insertOrReplaceUser(suspended);

    EXPECT_EQ(dao->selectUserByUserId(3), admin);
    EXPECT_EQ(dao->selectUserByUserId(2), suspended);
    EXPECT_EQ(dao->selectUserByUserName(QString::fromUtf8("Jürgen")), admin);
    EXPECT_TRUE(dao->selectUserByUserName(QString::fromUtf8("jürgen")).isNull()); // case-sensitive
    EXPECT_EQ(dao->selectAllUsers(), UserSet({member, suspended, admin}));
    EXPECT_EQ(dao->selectUsersByIsAdmin(true), UserSet({admin}));
    EXPECT_EQ(dao->selectUsersByIsAdmin(false), UserSet({member, suspended}));

    // Same id: the row is replaced, also under a new name.
    User renamed = member;
    renamed.setUserName("renamed");
    renamed.setIsAdmin(true);
    dao->insertOrReplaceUser(renamed);
    EXPECT_EQ(dao->selectUserByUserId(1), renamed);
    EXPECT_TRUE(dao->selectUserByUserName("member").isNull());

    dao->deleteUserByUserId(2);
    EXPECT_TRUE(dao->selectUserByUserId(2).isNull());
    EXPECT_EQ(dao->selectAllUsers().size(), 2);
}

TEST_F(UserTablesTest, NameTakenByAnotherUserFailsAndKeepsBothUsers)
{
    UserDao *dao = m_storage->userDao();
    const User first = makeUser(1, "first");
    const User second = makeUser(2, "second");
    dao->insertOrReplaceUser(first);
    dao->insertOrReplaceUser(second);

    // Has id 2 but the name of user 1. SQLite's own INSERT OR REPLACE would resolve this by
    // deleting user 1, so the conflict over the name must fail instead.
    User clash = second;
    clash.setUserName("first");
    EXPECT_EQ(exceptionText([&] { dao->insertOrReplaceUser(clash); }),
        "constraint failed; the userName is taken by userId=1");
    // The same conflict for an id that does not exist yet; no user 3 may remain afterwards.
    EXPECT_EQ(exceptionText([&] { dao->insertOrReplaceUser(makeUser(3, "first")); }),
        "constraint failed; the userName is taken by userId=1");

    finishTurn();
    // Reading from a reopened storage checks the stored state and not only what the first
    // connection saw.
    reopenStorage();
    EXPECT_EQ(m_storage->userDao()->selectAllUsers(), UserSet({first, second}));
}

TEST_F(UserTablesTest, EmptyAndMissingPropertiesReadAsDefaults)
{
    m_storage->database()->exec("INSERT INTO USER VALUES (1, 'a', 'h', 0, 0, NULL, 1, 2)");
    // A zero-length blob in place of NULL, a status of 7, and 5 as the administrator flag, which
    // must read as true.
    m_storage->database()->exec("INSERT INTO USER VALUES (2, 'b', 'h', 7, 5, x'', 1, 2)");
    const User nullProperties = m_storage->userDao()->selectUserByUserId(1);
    const User emptyProperties = m_storage->userDao()->selectUserByUserId(2);
    EXPECT_EQ(nullProperties.properties(), UserProperties::fromByteArray(QByteArray()));
    EXPECT_EQ(emptyProperties.properties(), UserProperties::fromByteArray(QByteArray()));
    EXPECT_EQ(emptyProperties.status(), UserStatus::fromInt(7));
    EXPECT_TRUE(emptyProperties.isAdmin());
}

// The administrators are read without a walk of every account, in a new store and in one made
// before their index existed, which gains it when opened; any non-zero IS_ADMIN counts.
TEST_F(UserTablesTest, AdministratorsAreReadThroughTheirOwnIndex)
{
    // Makes 7, 27 and 47 administrators, the ids that leave 7 when divided by 20. User 50 is added
    // below with the flag value 5, so there are 4 administrators and 56 others.
    for (int userId = 1; userId <= 60; ++userId)
        m_storage->userDao()->insertOrReplaceUser(
            makeUser(userId, QStringLiteral("u%1").arg(userId), userId % 20 == 7));
    m_storage->database()->exec("UPDATE USER SET IS_ADMIN = 5 WHERE USER_ID = 50");
    // The plan is taken for this text; what the DAO itself returns is checked separately below.
    const QString adminsSql = "SELECT * FROM USER WHERE IS_ADMIN != 0 ORDER BY USER_ID ASC";
    for (const char *store : {"new", "older"}) {
        SCOPED_TRACE(store);
        if (QByteArray(store) == "older") {
            // Closes the storage before the shell changes the same file. Reopening then has to
            // create the dropped index again.
            m_storage.reset();
            ASSERT_EQ(
                sqliteShellQuery(m_path, "DROP INDEX IDX_USER_ADMIN_USER_ID; SELECT 'dropped'"), "dropped");
            reopenStorage();
        }
        QStringList plan;
        SQLiteStatementWrapper explain("EXPLAIN QUERY PLAN " + adminsSql, m_storage->database());
        while (explain.nextRow()) {
            explain.readInt(); // id
            explain.readInt(); // parent
            explain.readInt(); // not used
            plan.append(explain.readString());
        }
        // The single plan row also shows that the ORDER BY needs no sort step of its own, which
        // SQLite would list as a second row.
        EXPECT_EQ(plan, QStringList {"SCAN USER USING INDEX IDX_USER_ADMIN_USER_ID"});
        EXPECT_EQ(m_storage->userDao()->selectUsersByIsAdmin(true).userIds().values(),
            QList<qint64>({7, 27, 47, 50}));
        EXPECT_EQ(m_storage->userDao()->selectUsersByIsAdmin(false).size(), 56);
    }
}

TEST_F(UserTablesTest, PicturesRoundTripAndChecksums)
{
    // Pictures refer to users by a foreign key, so the users must exist first.
    addUsersAndRooms(3, 0);
    UserPictureDao *dao = m_storage->userPictureDao();
    EXPECT_TRUE(dao->selectUserPictureByUserId(1).isNull());
    EXPECT_EQ(dao->selectLastModifiedByUserId(1), -1);
    EXPECT_EQ(dao->selectUserPictureCount(), 0);
    const QByteArray emptyChecksum = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha1);
    // An empty id list and a list of users without pictures both give the SHA-1 of no bytes.
    EXPECT_EQ(dao->selectLastModifiedByUserIds({}), emptyChecksum);
    EXPECT_EQ(dao->selectLastModifiedByUserIds({1, 2, 3}), emptyChecksum);

    // The explicit length of 6 keeps the bytes from the NUL onwards, which a plain C string would
    // lose.
    const UserPicture first(1, QByteArray("\x89PNG\0\x01", 6), UserPictureProperties(), 10, 11);
    const UserPicture third(3, QByteArray(), UserPictureProperties(), 30, 31);
    dao->insertOrReplaceUserPicture(third);
    dao->insertOrReplaceUserPicture(first);
    EXPECT_EQ(dao->selectUserPictureByUserId(1), first);
    EXPECT_EQ(dao->selectUserPictureByUserId(3), third);
    EXPECT_EQ(dao->selectLastModifiedByUserId(3), 31);
    EXPECT_EQ(dao->selectUserPictureCount(), 2);
    // Both rows must count, including the one with an empty picture: empty values are stored as
    // zero-length blobs and not as NULL.
    EXPECT_EQ(storageValue("SELECT COUNT(*) FROM USER_PICTURE WHERE PROPERTIES IS NOT NULL AND "
                           "length(PROPERTIES) = 0 AND typeof(IMAGE_DATA) = 'blob'"),
        2);

    const QByteArray checksum = dao->selectLastModifiedByUserIds({1, 2, 3});
    // The input is user id and last-modified time in pairs, ordered by user id although picture 3
    // was inserted first. User 2 has no picture and adds nothing, nor does the unknown user 5
    // below.
    EXPECT_EQ(checksum, expectedChecksum({1, 11, 3, 31}));
    EXPECT_EQ(dao->selectLastModifiedByUserIds({1, 3, 5}), checksum);
    EXPECT_EQ(dao->selectLastModifiedByUserIds({3}), expectedChecksum({3, 31}));

    dao->insertOrReplaceUserPicture(UserPicture(3, "new", UserPictureProperties(), 30, 32));
    // Only the last-modified time went from 31 to 32 in the input, and that is enough to change
    // the checksum.
    EXPECT_NE(dao->selectLastModifiedByUserIds({1, 2, 3}), checksum);
    EXPECT_EQ(dao->selectUserPictureCount(), 2);

    dao->deleteUserPictureByUserId(1);
    EXPECT_TRUE(dao->selectUserPictureByUserId(1).isNull());
}

TEST_F(UserTablesTest, ForeignKeysProtectPicturesAndTheirUsers)
{
    addUsersAndRooms(1, 0);
    EXPECT_EQ(exceptionText([&] {
        m_storage->userPictureDao()->insertOrReplaceUserPicture(UserPicture(9, "x", {}, 1, 2));
    }),
        "constraint failed");

    m_storage->userPictureDao()->insertOrReplaceUserPicture(UserPicture(1, "x", {}, 1, 2));
    EXPECT_EQ(exceptionText([&] { m_storage->userDao()->deleteUserByUserId(1); }), "constraint failed");
    // Replacing the user itself keeps the picture's parent in place.
    m_storage->userDao()->insertOrReplaceUser(makeUser(1, "user1", true));
    // Replacing the user must update its row in place; deleting and reinserting it would run into
    // the picture's foreign key or lose the picture.
    EXPECT_FALSE(m_storage->userPictureDao()->selectUserPictureByUserId(1).isNull());

    // The picture has to be deleted first; the same user delete that failed above then succeeds.
    m_storage->userPictureDao()->deleteUserPictureByUserId(1);
    m_storage->userDao()->deleteUserByUserId(1);
    EXPECT_TRUE(m_storage->userDao()->selectUserByUserId(1).isNull());
}

} // namespace
