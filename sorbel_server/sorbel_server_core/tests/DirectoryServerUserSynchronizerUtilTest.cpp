/*
 * Hands lists of LDAP attributes made up in the tests to DirectoryServerUserSynchronizerUtil and
 * checks what it writes to a real engine, with no directory server running. The fixture first
 * stores directory options in the engine, because the class under test is given the engine and
 * looks up the field mapping there. A sync creates the user on the first call for a name and
 * updates the same account on later ones, so the order of the calls within a test matters.
 */
#include <gtest/gtest.h>

#include "DirectoryTestSupport.h"
#include "Engine.h"
#include "ServerCoreTestSupport.h"
#include "ServerPropertyEngine.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "directory/DirectoryServerUserSynchronizerUtil.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <memory>

class DirectoryServerUserSynchronizerUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_engine
            = std::make_unique<server_core_test::TestEngine>(m_folder.filePath(QStringLiteral("storage")));
        // Nothing listens at this address: the options are stored for their mapping of attributes
        // to user fields.
        engine()->serverPropertyEngine()->setDirectoryServerOptions(
            directory_test::syncOptions(389, QStringLiteral("dc=example,dc=org")));
    }

    Engine *engine() const { return m_engine->engine(); }
    User user(const QString &name) const { return engine()->userEngine()->userByUserName(name); }

    // Builds a new object for each call, so all that one sync can leave to the next is what the
    // engine has stored. Returns false when the name is refused.
    bool sync(const QString &name, const QString &passwordHash, const QList<LdapAttribute> &attributes)
    {
        return DirectoryServerUserSynchronizerUtil(engine(), name, passwordHash, attributes).sync();
    }

    // Declared before the engine and therefore destroyed after it: the storage is closed before
    // its folder goes.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<server_core_test::TestEngine> m_engine;
};

TEST_F(DirectoryServerUserSynchronizerUtilTest, RequestedAttributesAreTheUserNameThenTheMappingInKeyOrder)
{
    DirectoryFieldMapping mapping = directory_test::testFieldMapping();
    // The same attribute twice stays twice.
    mapping.setAttributeName(UserPropertyKey::Title, QStringLiteral("sn"));
    // The user name attribute is not the "uid" of the other tests, so the first name in the result
    // has to come from these options.
    engine()->serverPropertyEngine()->setDirectoryServerOptions(
        DirectoryServerOptions(true, HostPort(QStringLiteral("h"), 389), false, {}, {}, {},
            QStringLiteral("sAMAccountName"), true, 1, mapping));

    // Eleven names: the user name attribute and the ten mapped fields, two of which both ask for
    // "sn".
    EXPECT_EQ(DirectoryServerUserSynchronizerUtil::requestedAttributeNames(engine()),
        QStringList({"sAMAccountName", "sn", "givenName", "sn", "displayName", "description", "title",
            "telephoneNumber", "mail", "postalAddress", "jpegPhoto"}));
}

TEST_F(DirectoryServerUserSynchronizerUtilTest, DateOfBirthForms)
{
    // Four forms are read: an ISO date, a mail-style date with a time, LDAP generalized time and
    // its eight digits alone. 29 February exists in 1980 but not in 1981, so the digits must also
    // pass as a calendar date.
    const struct
    {
        QByteArray value;
        QDate expected;
    } cases[] = {
        {"1975-06-30", QDate(1975, 6, 30)},
        {"Mon, 30 Jun 1975 10:00:00 +0000", QDate(1975, 6, 30)},
        {"19800229000000Z", QDate(1980, 2, 29)},
        {"19800229", QDate(1980, 2, 29)},
        // Not a leap year, and no date at all: a null date.
        {"19810229000000Z", QDate()},
        {"sometime", QDate()},
        {"", QDate()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DirectoryServerUserSynchronizerUtil::parseDateOfBirth(c.value), c.expected)
            << c.value.constData();
}

TEST_F(DirectoryServerUserSynchronizerUtilTest, MappedFieldsFollowTheEntryAndUnmappedFieldsStay)
{
    test_support::LogCapture log;
    const QString hash = User::hashPassword(QStringLiteral("secret"));
    // Several attributes carry two values to show which fields keep them all: of givenName and
    // mail only the first survives, while telephoneNumber and postalAddress keep both. The photo's
    // length is given as 8 because its third byte is zero, where a plain C string would end.
    const QList<LdapAttribute> full = {
        {"uid", {"jdoe"}},
        {"givenName", {"J\xc3\xb6rg", "ignored"}},
        {"sn", {"Doe"}},
        {"displayName", {"JD"}},
        {"description", {"19800229000000Z"}},
        {"title", {"Engineer"}},
        {"telephoneNumber", {"+1 555 0100", "+1 555 0101"}},
        {"mail", {"jdoe@example.org", "second@example.org"}},
        {"postalAddress", {"1 Main St", "2 Side St"}},
        {"jpegPhoto", {QByteArray("\xff\xd8\x00photo", 8)}},
    };
    ASSERT_TRUE(sync(QStringLiteral("jdoe"), hash, full));
    EXPECT_TRUE(
        log.contains(QtInfoMsg, QStringLiteral("Creating User from Directory Server, userName: jdoe")));

    const User created = user(QStringLiteral("jdoe"));
    ASSERT_FALSE(created.isNull());
    EXPECT_EQ(created.passwordHash(), hash);
    EXPECT_EQ(created.status(), UserStatus::Active);
    EXPECT_FALSE(created.isAdmin());
    EXPECT_EQ(created.createdUtcMillis(), created.lastModifiedUtcMillis());
    const UserProperties &p = created.properties();
    EXPECT_TRUE(p.m_isUserFromDirectoryServer);
    EXPECT_EQ(p.m_firstName, QString::fromUtf8("J\xc3\xb6rg"));
    EXPECT_EQ(p.m_lastName, QStringLiteral("Doe"));
    EXPECT_EQ(p.m_nickname, QStringLiteral("JD"));
    EXPECT_EQ(p.m_dateOfBirth, QDate(1980, 2, 29));
    EXPECT_EQ(p.m_jobTitle, QStringLiteral("Engineer"));
    EXPECT_EQ(p.m_phoneNumbers, QStringList({"+1 555 0100", "+1 555 0101"}));
    EXPECT_EQ(p.m_emailAddresses, QStringList({"jdoe@example.org"}));
    EXPECT_EQ(p.m_postalAddresses, QStringList({"1 Main St", "2 Side St"}));
    EXPECT_EQ(engine()->userPictureEngine()->userPictureByUserId(created.userId()).imageData(),
        QByteArray("\xff\xd8\x00photo", 8));

    // Fields the mapping leaves out are the user's own.
    User edited = created;
    UserProperties editedProperties = p;
    editedProperties.m_title = QStringLiteral("Prof");
    editedProperties.m_jobDepartment = QStringLiteral("Research");
    edited.setProperties(editedProperties);
    // Stored in the engine, because the next sync starts from the stored account and not from the
    // copies held here.
    engine()->userEngine()->updateUser(edited);

    // Only the user name is left: every mapped field empties, the e-mail list keeps one empty
    // address, the picture goes; a login's new password hash is taken.
    const QString newHash = User::hashPassword(QStringLiteral("changed"));
    ASSERT_TRUE(sync(QStringLiteral("jdoe"), newHash, {{"uid", {"jdoe"}}}));
    const User updated = user(QStringLiteral("jdoe"));
    // The same id and creation time show that the account was updated in place, not replaced by a
    // new one.
    EXPECT_EQ(updated.userId(), created.userId());
    EXPECT_EQ(updated.passwordHash(), newHash);
    EXPECT_EQ(updated.createdUtcMillis(), created.createdUtcMillis());
    const UserProperties &q = updated.properties();
    EXPECT_TRUE(q.m_isUserFromDirectoryServer);
    EXPECT_EQ(q.m_title, QStringLiteral("Prof"));
    EXPECT_EQ(q.m_jobDepartment, QStringLiteral("Research"));
    EXPECT_TRUE(q.m_firstName.isEmpty());
    EXPECT_TRUE(q.m_lastName.isEmpty());
    EXPECT_TRUE(q.m_nickname.isEmpty());
    EXPECT_TRUE(q.m_dateOfBirth.isNull());
    EXPECT_TRUE(q.m_jobTitle.isEmpty());
    EXPECT_TRUE(q.m_phoneNumbers.isEmpty());
    EXPECT_EQ(q.m_emailAddresses, QStringList({QString()}));
    EXPECT_TRUE(q.m_postalAddresses.isEmpty());
    EXPECT_TRUE(engine()->userPictureEngine()->userPictureByUserId(created.userId()).isNull());

    // The same entry again changes nothing: no update, no picture write or deletion.
    directory_test::UserEventRecorder events(engine());
    // The recorder was made after the sync that emptied the fields, so it hears this repeat alone;
    // one needless write would show up as an event.
    ASSERT_TRUE(sync(QStringLiteral("jdoe"), newHash, {{"uid", {"jdoe"}}}));
    EXPECT_EQ(events.events(), QStringList());
}

TEST_F(DirectoryServerUserSynchronizerUtilTest, AnInvalidUserNameIsSkippedWithAWarning)
{
    test_support::LogCapture log;
    // A name with a space, one of 129 characters and a null one.
    for (const QString &name : {QStringLiteral("john smith"), QString(129, QLatin1Char('a')), QString()}) {
        EXPECT_FALSE(sync(name, User::hashPassword(QStringLiteral("x")), {{"uid", {name.toUtf8()}}}))
            << name.toStdString();
        EXPECT_TRUE(log.contains(QtWarningMsg,
            QStringLiteral("Can't synchronize User from Directory Server due to unsupported Sorbel user name "
                           "(validation failure), userName: ")
                + name));
    }
    // A refused name leaves no account behind, not even a partly filled one, and the engine had
    // none to begin with.
    EXPECT_EQ(engine()->userEngine()->allUsers().size(), 0);
}
