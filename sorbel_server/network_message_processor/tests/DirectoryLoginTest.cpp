/*
 * Checks logins that a directory server decides, against one slapd shared by the suite and a new
 * message processor server for each test. A test first sets the directory options, then logs in
 * through login(), which sends the request the way a client without a session does. Where the time
 * limit or a change during the login matters, runRoutine() drives the directory routine by itself.
 * As slapd and its log are shared, a test that alters an entry puts it back, and a test that reads
 * the log depends on which names the others use.
 */
#include "DirectoryFieldMapping.h"
#include "DirectoryServerOptions.h"
#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "ServerPropertyEngine.h"
#include "SlapdServer.h"
#include "User.h"
#include "UserEngine.h"
#include "UserStatus.h"
#include "handlers/handshake_login/login/LoginViaDirectoryServerRoutine.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QPointer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using client_server_protocol::LoginResponseStatus;

// An upper bound for waiting, not a delay: the waits end as soon as their condition holds.
constexpr int SlapdWaitMs = 15000;

// The people of the test directory: alice, bob, dora and erin with passwords "<uid>-pw",
// "john doe" (a name the server refuses), and two entries of uid "twin".
QByteArray directoryLoginLdif()
{
    QByteArray ldif = slapdPeopleLdif({{QStringLiteral("alice"), QStringLiteral("alice-pw")},
        {QStringLiteral("bob"), QStringLiteral("bob-pw")},
        {QStringLiteral("dora"), QStringLiteral("dora-pw")},
        {QStringLiteral("erin"), QStringLiteral("erin-pw")},
        {QStringLiteral("john doe"), QStringLiteral("john-pw")}});
    // Entries need distinct names in the directory, so these two differ in cn and share the uid
    // that a login searches for. The empty line at the end of each closes its LDIF record.
    for (const QByteArray &cn : {QByteArray("twin one"), QByteArray("twin two")})
        ldif += "dn: cn=" + cn + ",ou=people,dc=example,dc=org\nobjectClass: inetOrgPerson\nuid: twin\ncn: "
            + cn + "\nsn: twin\nuserPassword: twin-pw\n\n";
    return ldif;
}

// The defaults are the working values, so a test names only what it wants to be wrong, and empty
// braces mean correct settings.
struct DirectorySettings
{
    QString adminPassword = SlapdServer::rootPassword();
    QString baseDn = SlapdServer::peopleDn();
};

// Users are searched for by uid. Mapping mail to the e-mail property is what lets a test find the
// directory's address in the local account.
DirectoryServerOptions directoryOptions(quint16 port, const DirectorySettings &settings = {})
{
    DirectoryFieldMapping mapping;
    mapping.setAttributeName(UserPropertyKey::EmailAddresses, QStringLiteral("mail"));
    return DirectoryServerOptions(true, HostPort(QStringLiteral("127.0.0.1"), port), false,
        SlapdServer::rootDn(), settings.adminPassword, settings.baseDn, QStringLiteral("uid"), false, 0,
        mapping);
}

class DirectoryLoginTest : public ::testing::Test
{
protected:
    // Starts slapd once for all tests. The outcome is kept instead of asserted here, so that SetUp
    // can fail each test with slapd's own error text.
    static void SetUpTestSuite()
    {
        s_slapd = new SlapdServer();
        QString error;
        s_slapdStarted = s_slapd->start(directoryLoginLdif(), &error);
        s_slapdError = error;
    }

    static void TearDownTestSuite()
    {
        delete s_slapd;
        s_slapd = nullptr;
    }

    // A fatal failure in SetUp keeps the test body from running, so no test uses a slapd that did
    // not start.
    void SetUp() override { ASSERT_TRUE(s_slapdStarted) << s_slapdError.toStdString(); }

    void setOptions(const DirectoryServerOptions &options)
    {
        m_server.engine()->serverPropertyEngine()->setDirectoryServerOptions(options);
        m_server.finishTurn();
    }

    // Sends one login request and returns a copy of the response, which stays valid after the
    // runner is gone. The turn is finished first, before the caller looks at accounts and
    // sessions.
    client_server_protocol::LoginResponse login(const QString &userName, const QString &password)
    {
        processor_test::HandlerRunner runner(m_server.processor());
        const auto response = runner.runPreLogin(client_server_protocol::LoginRequest(
            7, userName, password, ClientType::LinuxDesktop, QString(), true));
        m_server.finishTurn();
        // ASSERT cannot be used in a function that returns a value, so a missing response is
        // recorded as a failure and a default one is returned in its place.
        EXPECT_NE(response, nullptr) << "no login response";
        if (response == nullptr)
            return client_server_protocol::LoginResponse();
        return *static_cast<client_server_protocol::LoginResponse *>(response.get());
    }

    // Runs a directory routine of its own (with the time limit given) to its answer.
    std::optional<client_server_protocol::LoginResponse> runRoutine(
        const QString &userName, int timeLimitMillis, const std::function<void()> &whileWaiting = {})
    {
        // The routine is not owned here: it deletes itself after it has finished and must not be
        // touched once it has been started, except through the guarded pointer.
        auto *routine = new network_message_processor_impl::LoginViaDirectoryServerRoutine(
            client_server_protocol::LoginRequest(
                3, userName, QStringLiteral("pw"), ClientType::LinuxDesktop, QString(), true),
            m_server.server());
        routine->setTimeLimitMillis(timeLimitMillis);
        std::optional<client_server_protocol::LoginResponse> answer;
        // Connected before the start, so that no answer can be missed. The lambda writes to a
        // local variable, which is sound only because the function waits for the routine to be
        // gone before it returns. A null session is expected, as this helper serves logins that
        // fail.
        QObject::connect(routine, &network_message_processor_impl::LoginViaDirectoryServerRoutine::done,
            [&answer](const client_server_protocol::LoginResponse &response, UserSession *session) {
                EXPECT_EQ(session, nullptr);
                answer = response;
            });
        // A QPointer turns null when its object is destroyed. Waiting for that, and not just for
        // the answer, also checks that the routine does not linger.
        QPointer<QObject> alive(routine);
        routine->startAndDeleteLater();
        // Calling an empty std::function throws, and callers may leave this argument out.
        if (whileWaiting)
            whileWaiting();
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return alive.isNull(); }, SlapdWaitMs));
        return answer;
    }

    static SlapdServer *s_slapd;
    static bool s_slapdStarted;
    static QString s_slapdError;

    // Unlike slapd, the folder and the server are new for each test, so no local account or
    // session carries over from one to the next.
    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
};

SlapdServer *DirectoryLoginTest::s_slapd = nullptr;
bool DirectoryLoginTest::s_slapdStarted = false;
QString DirectoryLoginTest::s_slapdError;

TEST_F(DirectoryLoginTest, DirectoryUserLogsInWithALocalSessionAndItsEntryStoredLocally)
{
    setOptions(directoryOptions(s_slapd->plainPort()));
    // The directory matches the name as typed; the local account is lower case.
    const auto response = login(QStringLiteral("Alice"), QStringLiteral("alice-pw"));
    EXPECT_EQ(response.status(), LoginResponseStatus::Success);
    const User user = m_server.engine()->userEngine()->userByUserName(QStringLiteral("alice"));
    ASSERT_FALSE(user.isNull());
    EXPECT_TRUE(user.properties().m_isUserFromDirectoryServer);
    // A successful directory login leaves the hash of the accepted password in the local account,
    // next to the mark that the user comes from the directory.
    EXPECT_EQ(user.passwordHash(), User::hashPassword(QStringLiteral("alice-pw")));
    EXPECT_EQ(user.properties().firstEmailAddress(), QStringLiteral("alice@example.org"));
    EXPECT_EQ(response.userId(), user.userId());
    const UserSession *session = m_server.pool()->userSessionByUserSessionId(response.userSessionId());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->userId(), user.userId());
    // The lookup distinguishes upper and lower case, so this shows that no second account was made
    // under the name as typed.
    EXPECT_TRUE(m_server.engine()->userEngine()->userByUserName(QStringLiteral("Alice")).isNull());
}

TEST_F(DirectoryLoginTest, FailuresAnswerTheirStatusWithoutASession)
{
    struct Case
    {
        const char *name;
        QString userName;
        QString password;
        DirectorySettings settings;
        LoginResponseStatus status;
    };
    // Each case has a single cause. The password of twin is right, but the search finds two
    // entries; likewise bob's own password is right where the administrator's password or the base
    // DN is wrong.
    const std::vector<Case> cases = {
        {"no entry", "nobody", "x", {}, LoginResponseStatus::NoSuchUserError},
        {"wrong password", "bob", "wrong", {}, LoginResponseStatus::DirectoryServerInvalidCredentialsError},
        {"wrong administrator password", "bob", "bob-pw", {QStringLiteral("wrong"), SlapdServer::peopleDn()},
            LoginResponseStatus::DirectoryServerMisconfigurationError},
        {"two entries", "twin", "twin-pw", {}, LoginResponseStatus::DirectoryServerDuplicateUsersError},
        {"missing base DN", "bob", "bob-pw",
            {SlapdServer::rootPassword(), QStringLiteral("ou=nowhere,dc=example,dc=org")},
            LoginResponseStatus::DirectoryServerUserSearchError},
        {"name the server refuses", "john doe", "john-pw", {},
            LoginResponseStatus::DirectoryServerUnsupportedUserNameError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The options are set again for every case, so a wrong password or base DN does not reach
        // into the next one.
        setOptions(directoryOptions(s_slapd->plainPort(), c.settings));
        const auto response = login(c.userName, c.password);
        EXPECT_EQ(response.status(), c.status);
        EXPECT_TRUE(response.userSessionId().isEmpty());
        EXPECT_EQ(response.userId(), -1);
    }
    // Checked after all cases: none of the failures may have left a session or a local account
    // behind.
    EXPECT_TRUE(m_server.pool()->allUserSessions().isEmpty());
    EXPECT_TRUE(m_server.engine()->userEngine()->userByUserName(QStringLiteral("bob")).isNull());
    EXPECT_TRUE(m_server.engine()->userEngine()->userByUserName(QStringLiteral("john doe")).isNull());
}

TEST_F(DirectoryLoginTest, EmptyPasswordIsRefusedBeforeAnyBind)
{
    setOptions(directoryOptions(s_slapd->plainPort()));
    // LDAP servers may treat a bind with a name and an empty password as anonymous and report
    // success, so the directory's answer would prove nothing. The login has to be refused before
    // the directory is asked.
    EXPECT_EQ(login(QStringLiteral("erin"), QString()).status(),
        LoginResponseStatus::DirectoryServerInvalidCredentialsError);
    // A later login's binds and searches show in slapd's log; erin was neither bound nor searched for.
    EXPECT_EQ(
        login(QStringLiteral("dora"), QStringLiteral("dora-pw")).status(), LoginResponseStatus::Success);
    // The log comes from another process and can lag behind the login. Once dora's bind is in it,
    // anything erin's earlier login had caused would be there as well.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [] { return s_slapd->log().contains("BIND dn=\"uid=dora,ou=people,dc=example,dc=org\""); },
        SlapdWaitMs));
    // Finding dora's search shows that filters are logged in this form, which gives the absence of
    // erin's its meaning. The log is shared, so no other test of this fixture may log erin in.
    EXPECT_TRUE(s_slapd->log().contains("(uid=dora)"));
    EXPECT_FALSE(s_slapd->log().contains("BIND dn=\"uid=erin"));
    EXPECT_FALSE(s_slapd->log().contains("(uid=erin)"));
}

TEST_F(DirectoryLoginTest, ChangedDirectoryPasswordReplacesTheLocalHash)
{
    // The entry of dora lives in the shared slapd, and another test logs in with dora-pw. That is
    // why the test ends by setting this password again.
    setOptions(directoryOptions(s_slapd->plainPort()));
    ASSERT_EQ(
        login(QStringLiteral("dora"), QStringLiteral("dora-pw")).status(), LoginResponseStatus::Success);
    ASSERT_EQ(s_slapd->runTool(QStringLiteral("ldapmodify"), {}, nullptr,
                  "dn: uid=dora,ou=people,dc=example,dc=org\nchangetype: modify\nreplace: userPassword\n"
                  "userPassword: dora-new\n"),
        0);
    // The old password still matches the hash stored by the first login. Its refusal shows that
    // the directory decides, not the local copy.
    EXPECT_EQ(login(QStringLiteral("dora"), QStringLiteral("dora-pw")).status(),
        LoginResponseStatus::DirectoryServerInvalidCredentialsError);
    EXPECT_EQ(
        login(QStringLiteral("dora"), QStringLiteral("dora-new")).status(), LoginResponseStatus::Success);
    EXPECT_EQ(m_server.engine()->userEngine()->userByUserName(QStringLiteral("dora")).passwordHash(),
        User::hashPassword(QStringLiteral("dora-new")));
    // The directory stays the judge of a directory user's password.
    ASSERT_EQ(s_slapd->runTool(QStringLiteral("ldapmodify"), {}, nullptr,
                  "dn: uid=dora,ou=people,dc=example,dc=org\nchangetype: modify\nreplace: userPassword\n"
                  "userPassword: dora-pw\n"),
        0);
}

TEST_F(DirectoryLoginTest, LocalUserNotFromTheDirectoryIsCheckedLocally)
{
    // The directory has a bob too; the local one is not the directory's.
    setOptions(directoryOptions(s_slapd->plainPort()));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString localHash = User::hashPassword(QStringLiteral("local-pw"));
    // The default properties do not mark this account as the directory's, which is what sends its
    // logins to the local check.
    m_server.engine()->userEngine()->createUser(
        User(40, QStringLiteral("bob"), localHash, UserStatus::Active, false, UserProperties(), now, now));
    m_server.finishTurn();
    const QByteArray logBefore = s_slapd->log();
    EXPECT_EQ(
        login(QStringLiteral("bob"), QStringLiteral("local-pw")).status(), LoginResponseStatus::Success);
    // This password is right for the directory's bob. The plain invalid password status, not the
    // directory's own, shows that the local hash was used.
    EXPECT_EQ(login(QStringLiteral("bob"), QStringLiteral("bob-pw")).status(),
        LoginResponseStatus::InvalidPasswordError);
    // Another spelling of the name does not reach the local account through the directory.
    EXPECT_EQ(login(QStringLiteral("Bob"), QStringLiteral("bob-pw")).status(),
        LoginResponseStatus::NoSuchUserError);
    EXPECT_EQ(
        m_server.engine()->userEngine()->userByUserName(QStringLiteral("bob")).passwordHash(), localHash);
    // An unchanged log means that none of the three logins above reached the directory. The login
    // further down is not covered by this comparison.
    EXPECT_EQ(s_slapd->log(), logBefore);

    // Nor through an account of that other spelling that is marked as the directory's: the
    // directory login would store the directory's password under the local name.
    UserProperties fromDirectory;
    fromDirectory.m_isUserFromDirectoryServer = true;
    // Two accounts now differ only in the case of one letter: bob is local, Bob is marked as the
    // directory's. A directory login for Bob would store under the lower case name, and so
    // overwrite the hash of bob.
    m_server.engine()->userEngine()->createUser(User(41, QStringLiteral("Bob"),
        User::hashPassword(QStringLiteral("other-pw")), UserStatus::Active, false, fromDirectory, now, now));
    m_server.finishTurn();
    EXPECT_EQ(login(QStringLiteral("Bob"), QStringLiteral("bob-pw")).status(),
        LoginResponseStatus::InvalidPasswordError);
    EXPECT_EQ(
        m_server.engine()->userEngine()->userByUserName(QStringLiteral("bob")).passwordHash(), localHash);
}

TEST_F(DirectoryLoginTest, UnavailableDirectoryAnswersStatus6)
{
    // slapd stopped: nothing listens on its port any more.
    SlapdServer stopped;
    QString error;
    // A second slapd is started and killed, so the port is one that really served a directory and
    // the shared server stays up for the other tests.
    ASSERT_TRUE(stopped.start(slapdPeopleLdif({}), &error)) << error.toStdString();
    const quint16 stoppedPort = stopped.plainPort();
    stopped.kill();
    setOptions(directoryOptions(stoppedPort));
    EXPECT_EQ(login(QStringLiteral("bob"), QStringLiteral("bob-pw")).status(),
        LoginResponseStatus::DirectoryServerUnavailableError);

    // A server that accepts the connection and never answers: the time limit ends the login.
    QTcpServer silent;
    // The system picks a free port, so it can be read only after listen has succeeded. Connections
    // are completed by the system even though nobody here ever accepts or answers them.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    setOptions(directoryOptions(silent.serverPort()));
    // The limit of 300 milliseconds is far below the 15000 that runRoutine waits, so the routine
    // has to end by itself within the wait.
    const auto timedOut = runRoutine(QStringLiteral("bob"), 300);
    ASSERT_TRUE(timedOut.has_value());
    EXPECT_EQ(timedOut->status(), LoginResponseStatus::DirectoryServerUnavailableError);

    // The options change while the routine waits for the silent server.
    const auto changed = runRoutine(QStringLiteral("bob"), 60000, [&] {
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&] { return silent.hasPendingConnections(); }, SlapdWaitMs));
        // The new options lead to a working slapd, yet the login under way is not moved over to
        // it: it ends as unavailable. No turn is finished here, since runRoutine runs the event
        // loop next.
        m_server.engine()->serverPropertyEngine()->setDirectoryServerOptions(
            directoryOptions(s_slapd->plainPort()));
    });
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->status(), LoginResponseStatus::DirectoryServerUnavailableError);
}

} // namespace
