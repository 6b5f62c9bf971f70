/*
 * Runs the user populator against a real engine and compares the accounts it leaves behind with
 * the pictures and the total it was given. Each test writes its picture files first, because the
 * configuration names their folders, then builds a context and lets the populator work in the
 * event loop until it deletes itself. Accounts are then read back through the engine: names,
 * password hashes, administrator flags and picture bytes. The last test drives the populator by
 * hand, since it looks at the state between the start and the first turn of the event loop.
 */
#include "FillerEngineFixture.h"

#include "UserEngine.h"
#include "UserPicture.h"
#include "UserPictureEngine.h"
#include "UserSet.h"
#include "impl/TestDataFillerContext.h"
#include "impl/UserPopulator.h"

#include "test_support/EventLoopWaiter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>

namespace {

using initial_data_filler_impl::TestDataFillerContext;
using initial_data_filler_impl::TestDataFillerTimings;
using initial_data_filler_impl::UserPopulator;

class UserPopulatorTest : public FillerEngineFixture
{
protected:
    // The context of a configuration file in the temporary folder.
    std::unique_ptr<TestDataFillerContext> makeContext(
        const QStringList &charactersDirs, int totalNumberOfUsers, Engine *otherEngine = nullptr)
    {
        QJsonObject object;
        object.insert("characters_dirs", QJsonArray::fromStringList(charactersDirs));
        object.insert("total_number_of_users", totalNumberOfUsers);
        const QString path = m_folder.writeFile("filler.json", QJsonDocument(object).toJson());
        TestDataFillerTimings timings;
        // A fixed seed gives the same shuffled order of characters in repeated runs.
        timings.characterShuffleSeed = 7;
        return TestDataFillerContext::create(path, otherEngine ? otherEngine : engine(), nullptr, timings);
    }

    // Starts a populator and runs the event loop until it has finished and is deleted.
    void populate(TestDataFillerContext *context)
    {
        auto *populator = new UserPopulator(context);
        // The populator deletes itself when done, which sets the guarded pointer to null; that is
        // the sign of completion the loop waits for. The function returns void because ASSERT_TRUE
        // can leave only such a function.
        QPointer<UserPopulator> guard(populator);
        populator->startAndDeleteLaterWhenDone();
        ASSERT_TRUE(test_support::runEventLoopUntil([&guard] { return guard.isNull(); }, 60000));
    }

    // Reads from the fixture's own engine, so it does not fit accounts made in an engine passed to
    // makeContext.
    QByteArray pictureOf(const User &user) const
    {
        return engine()->userPictureEngine()->userPictureByUserId(user.userId()).imageData();
    }
};

TEST_F(UserPopulatorTest, CharactersFromPictureNames)
{
    // Each picture's bytes name its file, so that every account can be traced to its picture.
    const QStringList pictureFiles {"faces/John_Smith.jpg", "faces/more/john_doe.JPG",
        "faces/Mary.Ann_Lee.jpg", "faces/Anna__Maria.jpg", "other/admin_x.jpg"};
    for (const QString &file : pictureFiles)
        m_folder.writeFile(file, "\xff\xd8 picture bytes of " + file.toUtf8());
    // Neither other image extensions nor a folder whose name ends in .jpg may yield an account.
    // One wrongly accepted entry could take the place of an expected picture, as the total leaves
    // room for just five.
    m_folder.writeFile("faces/photo.jpeg", "not a character");
    m_folder.writeFile("faces/photo.png", "not a character");
    m_folder.writeFile("faces/album.jpg/inside.txt", "a folder is not a character");

    // Six accounts are the built-in administrator plus one for each of the five pictures, so no
    // picture has to be used twice. The folder "missing" does not exist and must cost one log
    // line, not the run.
    const auto context = makeContext({"faces", "other", "missing"}, 6);
    ASSERT_TRUE(context);
    populate(context.get());

    const QList<User> users = allUsers();
    ASSERT_EQ(users.size(), 6);
    // The built-in administrator comes first and has no picture.
    const User &builtIn = users.first();
    EXPECT_EQ(builtIn.userName(), "admin");
    EXPECT_EQ(builtIn.displayName(), "Admin");
    EXPECT_TRUE(builtIn.isAdmin());
    EXPECT_EQ(builtIn.passwordHash(), User::hashPassword("admin"));
    EXPECT_TRUE(pictureOf(builtIn).isEmpty());

    struct ExpectedAccount
    {
        QString displayName;
        QString password;
        bool isAdmin;
    };
    // By the picture each account carries; the first of the two john pictures gets the plain name.
    QMap<QString, User> byPicture;
    for (const User &user : users.mid(1)) {
        const QByteArray picture = pictureOf(user);
        ASSERT_TRUE(picture.startsWith("\xff\xd8 picture bytes of ")) << user.userName().toStdString();
        // The prefix is 20 bytes long: two marker bytes and the 18 characters of " picture bytes
        // of ". What remains is the file's relative path.
        byPicture.insert(QString::fromUtf8(picture.mid(20)), user);
    }
    const User smith = byPicture.value("faces/John_Smith.jpg");
    const User doe = byPicture.value("faces/more/john_doe.JPG");
    // The shuffle decides which john is created first, so the expectation follows the user ids:
    // the lower id got the plain name, the other one the number 1.
    const bool isSmithFirst = smith.userId() < doe.userId();
    // The user name and password are the first word in lower case, while the display name keeps
    // its case and turns each underscore into a space. Text from the first dot on is dropped, so
    // Mary.Ann_Lee becomes Mary. A number goes to both names but not to the password: admin_x
    // finds "admin" taken by the built-in account and becomes admin1 with the password "admin".
    const QMap<QString, QStringList> expected {
        // picture: user name, display name, password, administrator
        {"faces/John_Smith.jpg",
            {isSmithFirst ? "john" : "john1", isSmithFirst ? "John Smith" : "John Smith 1", "john", "false"}},
        {"faces/more/john_doe.JPG",
            {isSmithFirst ? "john1" : "john", isSmithFirst ? "john doe 1" : "john doe", "john", "false"}},
        {"faces/Mary.Ann_Lee.jpg", {"mary", "Mary", "mary", "false"}},
        {"faces/Anna__Maria.jpg", {"anna", "Anna  Maria", "anna", "false"}},
        {"other/admin_x.jpg", {"admin1", "admin x 1", "admin", "true"}},
    };
    // QMap keeps its keys sorted, so the order of creation does not matter here. A picture used
    // twice would leave another one out and show up as a missing key.
    ASSERT_EQ(byPicture.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const User user = byPicture.value(it.key());
        EXPECT_EQ(user.userName(), it.value().at(0));
        EXPECT_EQ(user.displayName(), it.value().at(1));
        EXPECT_EQ(user.passwordHash(), User::hashPassword(it.value().at(2)));
        EXPECT_EQ(user.isAdmin(), it.value().at(3) == "true");
        EXPECT_EQ(user.status(), UserStatus::Active);
        // Stored byte for byte.
        EXPECT_EQ(pictureOf(user), "\xff\xd8 picture bytes of " + it.key().toUtf8());
    }
    EXPECT_EQ(m_log.linesContaining("Test data folder does not exist:").size(), 1);
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "### Creating users..."));
    // The built-in administrator is included in the reported six.
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "6 (100.00%) users created;"));
}

TEST_F(UserPopulatorTest, CharactersAreUsedAgainWithNumbers)
{
    m_folder.writeFile("faces/Kim.jpg", "kim");
    const auto context = makeContext({"faces"}, 4);
    populate(context.get());
    QStringList names;
    for (const User &user : allUsers())
        names.append(user.userName() + "/" + user.displayName());
    // The first use of a character has no number; the second use gets 1, the third 2.
    EXPECT_EQ(names, (QStringList {"admin/Admin", "kim/Kim", "kim1/Kim 1", "kim2/Kim 2"}));
}

TEST_F(UserPopulatorTest, WithoutCharactersAccountsAreNumbered)
{
    const auto context = makeContext({}, 4);
    populate(context.get());
    QStringList names;
    for (const User &user : allUsers()) {
        names.append(user.userName() + "/" + user.properties().m_nickname);
        if (user.userName() != "admin") {
            EXPECT_EQ(user.passwordHash(), User::hashPassword(QString()));
            EXPECT_FALSE(user.isAdmin());
            EXPECT_TRUE(pictureOf(user).isEmpty());
        }
    }
    // Numbering works as with a character used again: the first account has no number, and the
    // nickname has a space before it, hence "1/ 1".
    EXPECT_EQ(names, (QStringList {"admin/Admin", "/", "1/ 1", "2/ 2"}));
    // No picture file was asked for.
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty()) << logLines(QtCriticalMsg).join('\n').toStdString();
}

TEST_F(UserPopulatorTest, SmallTotalsCreateOnlyTheBuiltInAdministratorBeforeTheFirstSlice)
{
    m_folder.writeFile("faces/Kim.jpg", "kim");
    for (const int total : {0, 1}) {
        SCOPED_TRACE(total);
        // A database of its own for each total (db0, db1) keeps the first round's administrator
        // out of the second. The engine is declared before the context and so outlives it.
        const auto freshEngine
            = createEngine(m_folder.filePath(QStringLiteral("db%1/database.db").arg(total)));
        const auto context = makeContext({"faces"}, total, freshEngine.get());
        auto *populator = new UserPopulator(context.get());
        QPointer<UserPopulator> guard(populator);
        // Started directly and not through populate(), because the next check must come before the
        // event loop runs. Even a total of 0 yields the administrator.
        populator->startAndDeleteLaterWhenDone();
        // Already there when the start returns.
        const UserSet atStart = freshEngine->userEngine()->allUsers();
        ASSERT_EQ(atStart.size(), 1);
        EXPECT_EQ(atStart.at(0).userName(), "admin");
        ASSERT_TRUE(test_support::runEventLoopUntil([&guard] { return guard.isNull(); }, 60000));
        EXPECT_EQ(freshEngine->userEngine()->allUsers().size(), 1);
    }
}

} // namespace
