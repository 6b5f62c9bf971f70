/*
 * Runs the commands that create an admin account and change a password against a real SQLite
 * database in a temporary folder, and judges them by their return values, the engine events, the
 * log and the rows left in the USER table. Helpers build a handler from a complete command line,
 * and the handler works on the fixture's open engine. The rows are then read from outside the
 * process with the sqlite3 shell, which has to be startable by that name. Reading them closes the
 * engine, so a test makes its engine calls first and reopens the engine if it needs it again.
 */
#include "CommandLineArgsHandler.h"

#include "EngineEvent.h"
#include "EngineImpl.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "User.h"
#include "UserEngine.h"

#include "input_validators/PasswordInputValidator.h"
#include "input_validators/UserNameInputValidator.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The account commands on a real storage folder: the SQLite storage with the storage cache and
// the engine over it, as the start-up builds them. The stored rows are read back with the
// sqlite3 shell once the engine (and with it the storage) has been closed.
class CommandLineArgsHandlerTest : public ::testing::Test
{
protected:
    static constexpr char password[] = "Tr0ub4dor&3";

    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // usable folder.
        ASSERT_TRUE(m_folder.isValid());
        m_databasePath = m_folder.filePath("sorbel_server_database_v9.db");
        openEngine();
    }

    // Also serves as the restart within a test: the path stays the same, so a second call finds
    // the data of the first. Close the old engine beforehand, as storedUserRows does; the
    // assignment below would otherwise build the new engine while the old one is still open on the
    // same database.
    void openEngine()
    {
        Storage *storage = StorageCache::create(new StorageImpl(m_databasePath), nullptr);
        m_engine = std::make_unique<engine_impl::EngineImpl>(storage, nullptr);
        // The engine is also the context object, so the connection ends with it and each reopened
        // engine needs its own. The recorded names stay across a reopening.
        QObject::connect(m_engine.get(), &Engine::engineEvent, m_engine.get(),
            [this](const EngineEvent &event) { m_eventTypes.append(event.type().name()); });
    }

    Engine *engine() const { return m_engine.get(); }

    static CommandLineArgsHandler handlerFor(const QStringList &commandArguments)
    {
        // The list starts with the program name, as argv does, and carries an unrelated server
        // option, so the commands are picked out of a realistic command line.
        return CommandLineArgsHandler(
            CommandLineArgs(QStringList {"sorbel_server", "--listen", "127.0.0.1:7777"} + commandArguments));
    }

    static CommandLineArgsHandler createAdmin(const QString &userName, const QString &password)
    {
        return handlerFor({"--create-admin", "--username", userName, "--password", password});
    }

    static CommandLineArgsHandler changePassword(const QString &userName, const QString &password)
    {
        return handlerFor({"--change-password", "--username", userName, "--password", password});
    }

    void addUser(const User &user) { engine()->userEngine()->createUser(user); }

    // The user rows as the sqlite3 shell reads them from the closed database.
    QStringList storedUserRows()
    {
        // From here engine() returns null until openEngine is called again.
        m_engine.reset();
        QProcess shell;
        shell.start("sqlite3",
            {"-separator", "|", m_databasePath,
                "SELECT USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, IS_ADMIN, CREATED_UTC_MILLIS, "
                "LAST_MODIFIED_UTC_MILLIS FROM USER ORDER BY 1"});
        // waitForFinished also returns false when the shell could not be started or is still
        // running after 60 seconds, so a missing program ends up here too.
        if (!shell.waitForFinished(60000) || shell.exitStatus() != QProcess::NormalExit
            || shell.exitCode() != 0) {
            // ADD_FAILURE is used because the ASSERT macros return without a value and do not
            // compile in a function that returns a list.
            ADD_FAILURE() << "the sqlite3 shell failed: " << shell.errorString().toStdString() << " "
                          << shell.readAllStandardError().toStdString();
            return {};
        }
        // The output ends with a newline; skipping empty parts keeps that from counting as an
        // extra row.
        return QString::fromUtf8(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // Critical lines count as well, so a comparison with the whole list also fails on an
    // unexpected error.
    QStringList warnings() const
    {
        QStringList texts;
        for (const test_support::CapturedLogLine &line : m_log.lines()) {
            if (line.type == QtWarningMsg || line.type == QtCriticalMsg)
                texts.append(line.text);
        }
        return texts;
    }

    // No log line may show a password of the command line or its hash.
    void expectNoSecretLogged(const QString &secret) const
    {
        // Covers only the lines captured since the last m_log.clear(), so call it before clearing.
        for (const test_support::CapturedLogLine &line : m_log.lines()) {
            EXPECT_FALSE(line.text.contains(secret)) << line.text.toStdString();
            EXPECT_FALSE(line.text.contains(User::hashPassword(secret))) << line.text.toStdString();
        }
    }

    // The line the shell prints for a user, in the column order of the SELECT. A suspended admin
    // bob with id 7 and times 100 and 200 gives "7|bob|<hash>|1|1|100|200".
    static QString row(const User &user)
    {
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
            .arg(user.userId())
            .arg(user.userName(), user.passwordHash())
            .arg(int(user.status().value()))
            .arg(user.isAdmin() ? 1 : 0)
            .arg(user.createdUtcMillis())
            .arg(user.lastModifiedUtcMillis());
    }

    test_support::TemporaryFolder m_folder;
    test_support::LogCapture m_log;
    QString m_databasePath;
    // Declared after the folder and the log capture, so it is destroyed before them and the
    // database is closed while both still exist.
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    QStringList m_eventTypes;
};

TEST_F(CommandLineArgsHandlerTest, CreateAdminOnAnEmptyDatabase)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    EXPECT_TRUE(createAdmin("root", password).executeCreateAdminCommand(engine()));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(m_eventTypes, QStringList {"UserCreatedEngineEvent"});
    EXPECT_TRUE(warnings().isEmpty());
    // The inner quotation marks belong to the logged text: QDebug puts them around a QString.
    EXPECT_TRUE(m_log.contains(QtInfoMsg, "\"Admin account created. Username: root\""));

    const QStringList rows = storedUserRows();
    ASSERT_EQ(rows.size(), 1);
    const QStringList columns = rows.first().split('|');
    ASSERT_EQ(columns.size(), 7);
    EXPECT_EQ(columns.mid(0, 5), (QStringList {"1", "root", User::hashPassword(password), "0", "1"}));
    // A new account starts with equal creation and modification times, and the clock readings
    // around the command bound them.
    EXPECT_EQ(columns.at(5), columns.at(6));
    EXPECT_GE(columns.at(5).toLongLong(), before);
    EXPECT_LE(columns.at(5).toLongLong(), after);

    // The profile survives a restart.
    openEngine();
    EXPECT_EQ(engine()->userEngine()->userByUserName("root").properties().m_nickname, "Administrator root");
    expectNoSecretLogged(password);
}

// Each refusal writes nothing and logs one warning with the validator's message.
TEST_F(CommandLineArgsHandlerTest, CreateAdminRefusals)
{
    const User existing(5, "admin", User::hashPassword("old"), UserStatus::Active, true, {}, 100, 200);
    addUser(existing);
    const PasswordInputValidator passwords(PasswordInputValidator::StrengthCheck::On);
    struct RefusalCase
    {
        const char *name;
        QString userName;
        QString password;
        QString message;
    };
    // QDebug escapes quotation marks inside a QString, so the log shows a backslash before each
    // one around the name. The validator messages below are inserted unescaped and match only
    // while they contain nothing that QDebug escapes.
    const QList<RefusalCase> cases {
        {"TakenName", "admin", password, "The \\\"admin\\\" username is already taken"},
        {"NameWithABlank", "new admin", password, UserNameInputValidator().validate("new admin").message()},
        {"PasswordWithABlank", "newadmin", "pass word", passwords.validate("pass word").message()},
        {"PasswordTooLong", "newadmin", QString(129, 'x'), passwords.validate(QString(129, 'x')).message()},
    };
    for (const RefusalCase &refusal : cases) {
        SCOPED_TRACE(refusal.name);
        // Leaves only this case's lines for warnings(). The event names are not cleared, so the
        // check after the loop still sees the one event from addUser.
        m_log.clear();
        EXPECT_FALSE(createAdmin(refusal.userName, refusal.password).executeCreateAdminCommand(engine()));
        EXPECT_EQ(
            warnings(), QStringList {"\"Failed to create user with admin rights. " + refusal.message + "\""});
        expectNoSecretLogged(refusal.password);
    }
    EXPECT_EQ(m_eventTypes, QStringList {"UserCreatedEngineEvent"});
    EXPECT_EQ(storedUserRows(), QStringList {row(existing)});
}

// An id counter behind the stored accounts makes the engine refuse the new account; the
// command reports the failure instead of a created account.
TEST_F(CommandLineArgsHandlerTest, CreateAdminReportsAnAccountTheEngineRefused)
{
    // Id 1 matters: it is the id the first created account gets in an empty database, so the
    // command's new account collides with this one.
    const User existing(1, "first", User::hashPassword("old"), UserStatus::Active, false, {}, 100, 200);
    addUser(existing); // written without drawing an id
    EXPECT_FALSE(createAdmin("root", password).executeCreateAdminCommand(engine()));
    EXPECT_TRUE(m_log.contains(
        QtWarningMsg, "\"Failed to create user with admin rights. The account could not be stored.\""));
    EXPECT_FALSE(m_log.contains(QtInfoMsg, "Admin account created"));
    EXPECT_EQ(storedUserRows(), QStringList {row(existing)});
}

TEST_F(CommandLineArgsHandlerTest, ChangePasswordKeepsTheRestOfTheAccount)
{
    // Every value differs from what a fresh account would plainly get, such as the suspended
    // status and the creation time 100, so a command that rebuilt the account instead of changing
    // it would show.
    UserProperties properties;
    properties.m_nickname = "Bobby";
    properties.m_emailAddresses = QStringList {"bob@example.org"};
    const User bob(7, "bob", User::hashPassword("old"), UserStatus::Suspended, true, properties, 100, 200);
    addUser(bob);
    const User other(8, "carol", User::hashPassword("old"), UserStatus::Active, false, {}, 300, 400);
    addUser(other);
    m_eventTypes.clear();

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    EXPECT_TRUE(changePassword("bob", password).executeUpdateUserPasswordCommand(engine()));
    EXPECT_EQ(m_eventTypes, QStringList {"UserUpdatedEngineEvent"});
    EXPECT_TRUE(warnings().isEmpty());
    EXPECT_TRUE(m_log.contains(QtInfoMsg, "\"Successfully updated password of user: bob\""));

    const QStringList rows = storedUserRows();
    ASSERT_EQ(rows.size(), 2);
    const QStringList columns = rows.first().split('|');
    ASSERT_EQ(columns.size(), 7);
    // Only the hash differs from the stored bob; the modification time, checked next, moves from
    // 200 to the present.
    EXPECT_EQ(columns.mid(0, 6), (QStringList {"7", "bob", User::hashPassword(password), "1", "1", "100"}));
    EXPECT_GE(columns.at(6).toLongLong(), before);
    EXPECT_EQ(rows.at(1), row(other));
    openEngine();
    // The shell query does not select the profile, so it is compared through the reopened engine.
    EXPECT_EQ(engine()->userEngine()->userByUserId(7).properties(), properties);
    expectNoSecretLogged(password);
}

TEST_F(CommandLineArgsHandlerTest, ChangePasswordRefusals)
{
    const User bob(7, "bob", User::hashPassword("old"), UserStatus::Active, false, {}, 100, 200);
    addUser(bob);
    m_eventTypes.clear();

    EXPECT_FALSE(changePassword("ghost", password).executeUpdateUserPasswordCommand(engine()));
    // Names compare exactly.
    EXPECT_FALSE(changePassword("Bob", password).executeUpdateUserPasswordCommand(engine()));
    EXPECT_FALSE(changePassword("bob", "pass word").executeUpdateUserPasswordCommand(engine()));
    // Compares the whole list, so the three refusals must log one warning each, in the order of
    // the calls.
    EXPECT_EQ(warnings(),
        (QStringList {"\"User with username: ghost not found.\"", "\"User with username: Bob not found.\"",
            "\"Failed to update user password. "
                + PasswordInputValidator(PasswordInputValidator::StrengthCheck::On)
                      .validate("pass word")
                      .message()
                + "\""}));
    EXPECT_TRUE(m_eventTypes.isEmpty());
    expectNoSecretLogged(password);
    expectNoSecretLogged("pass word");
    // The row still carries modification time 200, so a refused change does not even touch the
    // account.
    EXPECT_EQ(storedUserRows(), QStringList {row(bob)});
}

// execute runs the command that the command line names, and nothing without one.
TEST_F(CommandLineArgsHandlerTest, ExecuteRunsTheGivenCommand)
{
    handlerFor({}).execute(engine());
    EXPECT_TRUE(m_eventTypes.isEmpty());
    // The capture may also hold lines from opening the engine, so only those logged from the
    // handler's own functions count.
    for (const test_support::CapturedLogLine &line : m_log.lines())
        EXPECT_FALSE(line.function.contains("CommandLineArgsHandler")) << line.text.toStdString();

    createAdmin("root", password).execute(engine());
    changePassword("root", "An0ther-One").execute(engine());
    EXPECT_EQ(m_eventTypes, (QStringList {"UserCreatedEngineEvent", "UserUpdatedEngineEvent"}));
    const QStringList rows = storedUserRows();
    ASSERT_EQ(rows.size(), 1);
    // The prefix stops before the two times, which vary from run to run. It holds the second
    // password's hash, which shows that both commands ran in order on the same account.
    EXPECT_TRUE(rows.first().startsWith("1|root|" + User::hashPassword("An0ther-One") + "|0|1|"));
    expectNoSecretLogged(password);
    expectNoSecretLogged("An0ther-One");
}

} // namespace
