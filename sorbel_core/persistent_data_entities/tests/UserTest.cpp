#include <gtest/gtest.h>

#include "User.h"
#include "UserPropertyKey.h"
#include "UserSet.h"
#include "serialization/ArgMap.h"
#include "test_support/LogCapture.h"

#include <QCryptographicHash>

namespace {

User userWith(qint64 userId, const QString &userName, bool isAdmin = false)
{
    return User(userId, userName, User::hashPassword("secret"), UserStatus::Active, isAdmin, UserProperties(),
        10, 20);
}

QList<qint64> idsOf(const UserSet &users)
{
    return users.userIds().values();
}

TEST(User, DisplayNameRules)
{
    struct Case
    {
        const char *what;
        QString nickname;
        QString firstName;
        QString middleName;
        QString lastName;
        QString expected;
    };
    const QList<Case> cases {
        {"trimmed nickname", " Eve ", "Ann", "", "Lee", "Eve"},
        {"first name alone", "", "Ann", "", "", "Ann"},
        {"first and last name", "", " Ann", "", "Lee ", "Ann Lee"},
        {"last name alone", "", "", "", "Lee", "Lee"},
        {"blank names", " \t", "  ", "", " ", "login"},
        {"middle name alone", "", "", "Maria", "", "login"},
        {"nothing", "", "", "", "", "login"},
    };
    for (const Case &c : cases) {
        UserProperties properties;
        properties.m_nickname = c.nickname;
        properties.m_firstName = c.firstName;
        properties.m_middleName = c.middleName;
        properties.m_lastName = c.lastName;
        properties.m_title = "Dr.";
        const User user(1, "login", QString(), UserStatus::Active, false, properties, 0, 0);
        EXPECT_EQ(user.displayName(), c.expected) << c.what;
    }
}

TEST(User, HashPasswordIsLowerCaseHexSha1OfUtf8)
{
    EXPECT_EQ(User::hashPassword(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(User::hashPassword("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(User::hashPassword("ü"),
        QString::fromLatin1(QCryptographicHash::hash("\xc3\xbc", QCryptographicHash::Sha1).toHex()));
    EXPECT_EQ(User::hashPassword("abc"), User::hashPassword("abc"));
    EXPECT_NE(User::hashPassword("abc"), User::hashPassword("abd"));
}

TEST(User, PrintFormNeverHoldsThePasswordHash)
{
    EXPECT_EQ(User().toString(), "User[Null]");
    EXPECT_TRUE(User().isNull());
    EXPECT_EQ(User().status(), UserStatus::Active);

    const User user = userWith(7, "anna", true);
    const QString text = user.toString();
    EXPECT_TRUE(text.startsWith("User[m_userId=7, m_userName=anna, m_status.name()=Active, m_isAdmin=true, "
                                "m_properties=UserProperties["))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("], m_createdUtcMillis=10, m_lastModifiedUtcMillis=20]")) << text.toStdString();
    EXPECT_FALSE(text.contains(user.passwordHash()));
    EXPECT_FALSE(text.contains("m_passwordHash"));
}

TEST(UserProperties, PrintForm)
{
    UserProperties properties;
    properties.m_firstName = "Ann";
    properties.m_dateOfBirth = QDate(2000, 1, 2);
    properties.m_phoneNumbers = {"1", "2"};
    const QString text = properties.toString();
    EXPECT_TRUE(text.startsWith(
        "UserProperties[m_title=, m_firstName=Ann, m_middleName=, m_lastName=, m_nickname=, "
        "m_dateOfBirth="
        + QDate(2000, 1, 2).toString(Qt::TextDate)
        + ", m_jobTitle=, m_jobDepartment=, m_jobDescription=, m_phoneNumbers={1, 2}, m_emailAddresses={}, "
          "m_socialProfileUrls={}, m_postalAddresses={}, m_personalGlobalPermissions=GlobalPermissions["))
        << text.toStdString();
    EXPECT_TRUE(
        text.endsWith("], m_isUserForcedToChangeItsPassword=false, m_isUserFromDirectoryServer=false]"))
        << text.toStdString();
    EXPECT_TRUE(UserProperties().toString().contains("m_dateOfBirth=, "));
}

TEST(UserProperties, DateOfBirthKey)
{
    UserProperties withDate;
    withDate.m_dateOfBirth = QDate(1970, 1, 1);
    ArgMap map;
    ASSERT_TRUE(ArgMap::fromByteArray(withDate.toByteArray(), &map));
    EXPECT_EQ(map.valueInt32(UserPropertyKey::DateOfBirth, 0), 2440588);
    EXPECT_EQ(map.size(), 16);

    ASSERT_TRUE(ArgMap::fromByteArray(UserProperties().toByteArray(), &map));
    EXPECT_EQ(map.valueInt32(UserPropertyKey::DateOfBirth, 0), -1);

    // A record without key 6 has no date of birth (not the date of Julian day 0).
    map.remove(UserPropertyKey::DateOfBirth);
    map.setString(UserPropertyKey::FirstName, "Ann");
    const UserProperties withoutKey = UserProperties::fromByteArray(map.toByteArray());
    EXPECT_TRUE(withoutKey.m_dateOfBirth.isNull());
    EXPECT_EQ(withoutKey.m_firstName, "Ann");
    EXPECT_TRUE(UserProperties::fromByteArray(QByteArray()).m_dateOfBirth.isNull());

    ArgMap julianDayZero;
    julianDayZero.setInt32(UserPropertyKey::DateOfBirth, 0);
    EXPECT_EQ(
        UserProperties::fromByteArray(julianDayZero.toByteArray()).m_dateOfBirth, QDate::fromJulianDay(0));
}

TEST(UserProperties, PermissionsKeyThatIsNotARecordIsLoggedAndInherited)
{
    ArgMap map;
    map.setByteArray(UserPropertyKey::PersonalGlobalPermissions, QByteArray::fromHex("ff"));
    map.setBool(UserPropertyKey::IsUserFromDirectoryServer, true);
    test_support::LogCapture log;
    const UserProperties properties = UserProperties::fromByteArray(map.toByteArray());
    EXPECT_EQ(properties.m_personalGlobalPermissions, GlobalPermissions());
    EXPECT_TRUE(properties.m_isUserFromDirectoryServer);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "ArgMap::fromByteArray failed"));
}

TEST(UserProperties, EmailAddresses)
{
    UserProperties properties;
    EXPECT_EQ(properties.firstEmailAddress(), "");
    properties.m_emailAddresses = {"a@example.org", "b@example.org"};
    properties.setEmailAddress("c@example.org");
    EXPECT_EQ(properties.m_emailAddresses, QStringList {"c@example.org"});
    EXPECT_EQ(properties.firstEmailAddress(), "c@example.org");
    properties.setEmailAddress("");
    EXPECT_EQ(properties.m_emailAddresses, QStringList {""});
}

TEST(UserSet, KeepsOneUserPerIdAndTheNewestValue)
{
    UserSet users;
    users.insert(userWith(5, "five"));
    users.insert(userWith(3, "three"));
    users.insert(userWith(9, "nine"));
    users.insert(userWith(3, "three again"));
    EXPECT_EQ(idsOf(users), (QList<qint64> {3, 5, 9}));
    EXPECT_EQ(users.userByUserId(3).userName(), "three again");
    users.insert(userWith(9, "nine again"));
    EXPECT_EQ(users.userByUserId(9).userName(), "nine again");
    EXPECT_EQ(users.size(), 3);

    EXPECT_TRUE(users.userByUserId(4).isNull());
    users.removeByUserId(4);
    EXPECT_EQ(users.size(), 3);
    users.removeByUserId(5);
    EXPECT_EQ(idsOf(users), (QList<qint64> {3, 9}));
    EXPECT_EQ(users.toString(), "UserSet[3, 9]");
    EXPECT_EQ(UserSet().toString(), "UserSet[]");
}

TEST(UserSet, ConstructionAndSelections)
{
    const UserSet users(
        {userWith(3, "a", true), userWith(1, "b"), userWith(2, "c", true), userWith(3, "d", true)});
    EXPECT_EQ(idsOf(users), (QList<qint64> {1, 2, 3}));
    EXPECT_EQ(idsOf(users.usersByIsAdmin(true)), (QList<qint64> {2, 3}));
    EXPECT_EQ(idsOf(users.usersByIsAdmin(false)), (QList<qint64> {1}));
    EXPECT_EQ(idsOf(users.usersByUserIds(FlatSet<qint64> {2, 4})), (QList<qint64> {2}));
}

} // namespace
