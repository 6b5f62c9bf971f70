#include <gtest/gtest.h>

#include "UserListFilters.h"

namespace {

User user(qint64 userId, const QString &userName, const QString &nickname = QString())
{
    UserProperties properties;
    properties.m_nickname = nickname;
    properties.m_firstName = QStringLiteral("First");
    properties.m_lastName = QStringLiteral("Last");
    properties.m_title = QStringLiteral("Dr");
    properties.m_jobTitle = QStringLiteral("Engineer");
    properties.m_dateOfBirth = QDate(1990, 1, 2);
    properties.m_phoneNumbers = {QStringLiteral("+1")};
    properties.m_emailAddresses = {QStringLiteral("a@b.cd"), QStringLiteral("e@f.gh")};
    properties.m_postalAddresses = {QStringLiteral("Street")};
    properties.m_socialProfileUrls = {QStringLiteral("https://x")};
    properties.m_personalGlobalPermissions.item(3) = PermissionState::Denied;
    properties.m_isUserFromDirectoryServer = true;
    return User(userId, userName, User::hashPassword(QStringLiteral("pw")), UserStatus::Active, false,
        properties, 100, 200);
}

QList<qint64> ids(const QList<User> &users)
{
    QList<qint64> result;
    for (const User &u : users) {
        result.append(u.userId());
    }
    return result;
}

} // namespace

TEST(UserListFiltersTest, RemoveUserPasswordHashes)
{
    QList<User> users = {user(1, QStringLiteral("anna")), User()};
    removeUserPasswordHashes(&users);
    EXPECT_TRUE(users.at(0).passwordHash().isEmpty());
    EXPECT_EQ(users.at(0).userName(), QStringLiteral("anna"));
    EXPECT_EQ(users.at(0).properties(), user(1, QStringLiteral("anna")).properties());
    EXPECT_EQ(users.at(0).lastModifiedUtcMillis(), 200);
    EXPECT_TRUE(users.at(1).isNull());
}

TEST(UserListFiltersTest, RemoveUserPersonalDetailsKeepsTheRequester)
{
    const User requester = user(1, QStringLiteral("anna"));
    QList<User> users = {requester, user(2, QStringLiteral("bob")), User()};
    removeUserPersonalDetails(&users, {1});

    EXPECT_EQ(users.at(0), requester);

    const User &other = users.at(1);
    EXPECT_EQ(other.userName(), QStringLiteral("bob"));
    EXPECT_FALSE(other.passwordHash().isEmpty());
    const UserProperties &properties = other.properties();
    EXPECT_TRUE(properties.m_title.isEmpty());
    EXPECT_TRUE(properties.m_firstName.isEmpty());
    EXPECT_TRUE(properties.m_lastName.isEmpty());
    EXPECT_TRUE(properties.m_jobTitle.isEmpty());
    EXPECT_FALSE(properties.m_dateOfBirth.isValid());
    EXPECT_TRUE(properties.m_phoneNumbers.isEmpty());
    EXPECT_TRUE(properties.m_postalAddresses.isEmpty());
    EXPECT_TRUE(properties.m_socialProfileUrls.isEmpty());
    EXPECT_EQ(properties.m_emailAddresses, QStringList({QString()}));
    EXPECT_EQ(properties.m_personalGlobalPermissions.item(3), PermissionState::Denied);
    EXPECT_TRUE(properties.m_isUserFromDirectoryServer);
    EXPECT_EQ(other.displayName(), QStringLiteral("bob"));

    EXPECT_TRUE(users.at(2).isNull());
}

TEST(UserListFiltersTest, SearchUsersRanksByMatchPosition)
{
    const QList<User> users = {
        user(1, QStringLiteral("zed"), QStringLiteral("Royal Office")),
        user(2, QStringLiteral("bob")),
        user(3, QStringLiteral("Alarm")),
        user(4, QStringLiteral("xxxsal")),
    };
    EXPECT_EQ(ids(searchUsers(users, QStringLiteral("  al "), 10)), QList<qint64>({3, 1, 4}));
    EXPECT_EQ(ids(searchUsers(users, QStringLiteral("AL"), 2)), QList<qint64>({3, 1}));
    EXPECT_TRUE(searchUsers(users, QStringLiteral("al"), 0).isEmpty());
    EXPECT_TRUE(searchUsers(users, QStringLiteral("al"), -3).isEmpty());
    EXPECT_TRUE(searchUsers(users, QStringLiteral(" \t "), 10).isEmpty());
    EXPECT_TRUE(searchUsers(users, QStringLiteral("nobody"), 10).isEmpty());
    // The display name is searched only when the user name does not hold the text.
    EXPECT_EQ(ids(searchUsers(users, QStringLiteral("first last"), 10)), QList<qint64>({2, 3, 4}));
}
