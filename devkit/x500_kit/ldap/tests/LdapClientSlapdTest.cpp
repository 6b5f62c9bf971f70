/*
 * Runs the LDAP client against a real slapd process, over plain TCP and over TLS, and checks
 * binds, searches, changes, certificate errors, a server that dies mid-search and the client's own
 * answer bounds. The parameterized fixture starts one server per suite and shares it through
 * static pointers, so data written by one test is visible to the next. Each test makes its own
 * client, which has to reach Connected, then Bound, before it searches or changes anything. Client
 * calls return at once with a result object, and the tests turn the event loop until its state
 * leaves InProgress. The last two tests start servers of their own, as one kills its server and
 * the other needs thousands of entries.
 */
#include <gtest/gtest.h>

#include "LdapOperationResult.h"
#include "LdapSearchEqualityMatchFilter.h"
#include "LdapSearchPresentFilter.h"
#include "LdapSearchResults.h"
#include "SlapdServer.h"
#include "impl/LDAPClientImpl.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <memory>

namespace {

// An upper bound for one wait, 15 seconds; a wait ends as soon as its condition holds.
constexpr int SlapdWaitMs = 15000;

// The fixed seed gives the same octets on every call, so a test can compare what the server
// returned with a fresh call instead of keeping the original. The result has 100 * 1024 = 102400
// octets.
QByteArray slapdTestPhoto()
{
    // Left uninitialized because the loop below writes every octet.
    QByteArray photo(100 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char &octet : photo)
        octet = char(generator.generate());
    // Octets a text decoding would spoil.
    photo[0] = char(0xff);
    // A zero octet shows up code that takes the value for a C string and stops there.
    photo[1] = char(0x00);
    photo[2] = char(0xd8);
    return photo;
}

// The uid goes into the DN unescaped, so it must not hold characters special to a DN, such as a
// comma or a plus sign.
QString slapdPersonDn(const QString &uid)
{
    return QStringLiteral("uid=") + uid + QLatin1Char(',') + SlapdServer::peopleDn();
}

// Regular users: their number passes the server's size limit.
const QList<QPair<QString, QString>> SlapdUsers
    = {{"alice", "alice-pw"}, {"bob", "bob-pw"}, {"carol", "carol-pw"}, {"dave", "dave-pw"},
        {"erin", "erin-pw"}, {"frank", "frank-pw"}, {"grace", "grace-pw"}};

// Searches the whole subtree under the base. In LDAP an empty attribute list asks for all user
// attributes, so callers that want small answers name the attributes, while the kill test leaves
// the list empty to get the photos too.
LdapSearchOptions slapdSearch(
    const QString &base, const QSharedPointer<LdapSearchFilter> &filter, const QStringList &attributes = {})
{
    return LdapSearchOptions(base, LdapSearchOptions::WholeSubtree, LdapSearchOptions::DerefAlways, 0, 8,
        false, filter, attributes);
}

} // namespace

// The test parameter: each TEST_P below runs once per value, against the same server.
enum class SlapdTransport { Plain, Tls };

class LdapAgainstSlapd : public testing::TestWithParam<SlapdTransport>
{
public:
    // Runs once for the whole suite. It cannot stop the tests itself when the server fails to
    // start: it leaves the reason in s_error and returns, and SetUp then fails each test with that
    // text.
    static void SetUpTestSuite()
    {
        s_server = new SlapdServer;
        QByteArray ldif = slapdPeopleLdif(SlapdUsers);
        // In LDIF the double colon marks a base64 value, without which the photo's zero and high
        // octets could not be written, and the empty line ends the record.
        ldif += "dn: " + slapdPersonDn(QStringLiteral("photo")).toUtf8()
            + "\nobjectClass: inetOrgPerson\nuid: photo\ncn: Photo Person\nsn: Photo\njpegPhoto:: "
            + slapdTestPhoto().toBase64() + "\n\n";
        s_error = new QString;
        if (!s_server->start(ldif, s_error))
            return;
        // The test CA is trusted the way an operator adds a private CA: in the default
        // configuration that every new socket copies.
        s_previousConfiguration = new QSslConfiguration(QSslConfiguration::defaultConfiguration());
        // A changed copy, so that s_previousConfiguration stays as it was before the test CA and
        // can be put back.
        QSslConfiguration configuration = *s_previousConfiguration;
        configuration.addCaCertificates(QSslCertificate::fromPath(s_server->caCertificatePath()));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    // The default TLS configuration belongs to the whole process, so it is put back for the suites
    // that follow. The pointers are set to null again because a derived fixture runs the same
    // setup and teardown on the same statics.
    static void TearDownTestSuite()
    {
        // Null when the server did not start; the default was not changed then.
        if (s_previousConfiguration != nullptr)
            QSslConfiguration::setDefaultConfiguration(*s_previousConfiguration);
        delete s_previousConfiguration;
        s_previousConfiguration = nullptr;
        delete s_server;
        s_server = nullptr;
        delete s_error;
        s_error = nullptr;
    }

protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the bodies can use s_server
        // without checking it.
        ASSERT_TRUE(s_server != nullptr && s_server->isRunning()) << s_error->toStdString();
    }

    // GetParam needs a parameterized test. TEST_F tests have no parameter, so they must not call
    // this or the helpers built on it, such as connectedClient and ownDn.
    static bool useTls() { return GetParam() == SlapdTransport::Tls; }

    // A client connected over the transport of the test: TLS to "localhost", the name in
    // the server's certificate.
    static std::unique_ptr<ldap_impl::LDAPClientImpl> connectedClient()
    {
        // The caller owns the client. A failed connection is reported but the client is still
        // returned, so the checks that follow in the test fail as well.
        auto client = std::make_unique<ldap_impl::LDAPClientImpl>(nullptr);
        if (useTls())
            client->connect(QStringLiteral("localhost"), s_server->tlsPort(), true);
        else
            client->connect(QStringLiteral("127.0.0.1"), s_server->plainPort(), false);
        // Error ends the wait too, so a refused connection fails at once and not after the full 15
        // seconds.
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&] { return client->state() == LdapClient::Connected || client->state() == LdapClient::Error; },
            SlapdWaitMs));
        EXPECT_EQ(client->state(), LdapClient::Connected);
        return client;
    }

    // Expects a client in Connected and waits for it to leave that state. After a timeout it
    // returns Connected, which is neither Bound nor BindFailed, so the caller's comparison fails.
    static LdapClient::State bindClient(LdapClient *client, const QString &dn, const QString &password)
    {
        client->bind(dn, password);
        test_support::runEventLoopUntil(
            [&] { return client->state() != LdapClient::Connected; }, SlapdWaitMs);
        return client->state();
    }

    static std::unique_ptr<ldap_impl::LDAPClientImpl> boundClient(const QString &dn, const QString &password)
    {
        auto client = connectedClient();
        EXPECT_EQ(bindClient(client.get(), dn, password), LdapClient::Bound);
        return client;
    }

    // The root DN may write to the directory and is not cut off by the server's size limit, which
    // regular users are.
    static std::unique_ptr<ldap_impl::LDAPClientImpl> rootClient()
    {
        return boundClient(SlapdServer::rootDn(), SlapdServer::rootPassword());
    }

    // False for a null search and for a timeout, so ASSERT_TRUE(finished(x)) also guards the
    // dereferences after it. True says only that the search has ended; the state and result code
    // still have to be checked.
    static bool finished(LdapSearchResults *search)
    {
        return search != nullptr
            && test_support::runEventLoopUntil(
                [&] { return search->state() != LdapSearchResults::InProgress; }, SlapdWaitMs);
    }

    static bool finished(LdapOperationResult *operation)
    {
        return operation != nullptr
            && test_support::runEventLoopUntil(
                [&] { return operation->state() != LdapOperationResult::InProgress; }, SlapdWaitMs);
    }

    // A DN of its own for each transport, so the two runs do not meet.
    static QString ownDn(const QString &uid)
    {
        // For example, "new" becomes uid=new-tls under the people DN in the TLS run and
        // uid=new-plain in the other. With one shared name, an entry left behind by a failed run
        // would make the second run's add fail.
        return slapdPersonDn(uid + (useTls() ? QStringLiteral("-tls") : QStringLiteral("-plain")));
    }

    static SlapdServer *s_server;
    static QString *s_error;
    // Non-null only while the test CA is part of the default configuration, which teardown and the
    // untrusted certificate test rely on.
    static QSslConfiguration *s_previousConfiguration;
};

SlapdServer *LdapAgainstSlapd::s_server = nullptr;
QString *LdapAgainstSlapd::s_error = nullptr;
QSslConfiguration *LdapAgainstSlapd::s_previousConfiguration = nullptr;

TEST_P(LdapAgainstSlapd, BindsAndRefusesAWrongPassword)
{
    // A password in clear is warned about, one over TLS is not.
    ldap_impl::LDAPClientImpl::rearmPlainPasswordWarning();
    // Covers only the successful bind: the lines are counted before the second client sends its
    // password.
    test_support::LogCapture bindLog;
    const auto good = boundClient(slapdPersonDn(QStringLiteral("alice")), QStringLiteral("alice-pw"));
    EXPECT_EQ(bindLog.linesContaining(QStringLiteral("sent in clear")).size(),
        GetParam() == SlapdTransport::Plain ? 1 : 0);
    // A new capture, so the bind error looked for below can only come from the wrong password.
    test_support::LogCapture log;
    const auto wrong = connectedClient();
    EXPECT_EQ(bindClient(wrong.get(), slapdPersonDn(QStringLiteral("alice")), QStringLiteral("not-it")),
        LdapClient::BindFailed);
    // 49 is the LDAP code for invalid credentials. The expected text stops after the code, so the
    // rest of the line may vary.
    EXPECT_TRUE(log.contains(
        QtDebugMsg, QStringLiteral("LDAP bind error, result: m_code=InvalidCredentials (49), ")));
}

// In LDAP a simple bind with a DN and an empty password is an unauthenticated bind, which a server
// may answer with success although nothing was proved. The client therefore has to refuse it
// itself.
TEST_P(LdapAgainstSlapd, ADnWithAnEmptyPasswordNeverReachesTheServer)
{
    const auto client = connectedClient();
    EXPECT_EQ(
        bindClient(client.get(), slapdPersonDn(QStringLiteral("carol")), QString()), LdapClient::BindFailed);
    // A bind that is sent shows in the server's log; the refused one must not.
    const auto marker = boundClient(slapdPersonDn(QStringLiteral("dave")), QStringLiteral("dave-pw"));
    // A missing line cannot be waited for, so the log is first awaited up to the bind of dave,
    // made after the refused one.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [] { return s_server->log().contains("BIND dn=\"uid=dave,ou=people,dc=example,dc=org\""); },
        SlapdWaitMs));
    // No other test here binds as carol, so a line with her DN could only come from this test.
    EXPECT_FALSE(s_server->log().contains("BIND dn=\"uid=carol"));
}

TEST_P(LdapAgainstSlapd, SearchesReturnEntriesWithBinaryValues)
{
    const auto client = boundClient(slapdPersonDn(QStringLiteral("alice")), QStringLiteral("alice-pw"));
    // Just one entry has this uid. The checks below take the attributes by position, cn first and
    // jpegPhoto second, so they depend on the order in which the answer lists them.
    LdapSearchResults *photo = client->search(slapdSearch(SlapdServer::suffix(),
        QSharedPointer<LdapSearchEqualityMatchFilter>::create(QStringLiteral("uid"), "photo"),
        {QStringLiteral("cn"), QStringLiteral("jpegPhoto")}));
    ASSERT_TRUE(finished(photo));
    EXPECT_EQ(photo->state(), LdapSearchResults::Done);
    EXPECT_EQ(photo->result().m_code, LdapResultCode(LdapResultCode::Success));
    ASSERT_EQ(photo->entries().size(), 1);
    const LdapEntry &entry = photo->entries().first();
    EXPECT_EQ(entry.m_dn, slapdPersonDn(QStringLiteral("photo")));
    // Fatal, because the indexes below would be out of range with fewer attributes.
    ASSERT_EQ(entry.m_attributes.size(), 2);
    EXPECT_EQ(entry.m_attributes[0].m_name, QStringLiteral("cn"));
    EXPECT_EQ(
        utf8ListToStringList(entry.m_attributes[0].m_values), QStringList({QStringLiteral("Photo Person")}));
    EXPECT_EQ(entry.m_attributes[1].m_name, QStringLiteral("jpegPhoto"));
    ASSERT_EQ(entry.m_attributes[1].m_values.size(), 1);
    // Compares all 102400 octets, the zero octet included. EXPECT_TRUE keeps a mismatch from
    // printing both values.
    EXPECT_TRUE(entry.m_attributes[1].m_values.first() == slapdTestPhoto());

    // Every person has a uid; the root DN is not held to the size limit.
    const auto root = rootClient();
    LdapSearchResults *everyone = root->search(slapdSearch(SlapdServer::peopleDn(),
        QSharedPointer<LdapSearchPresentFilter>::create(QStringLiteral("uid")), {QStringLiteral("uid")}));
    ASSERT_TRUE(finished(everyone));
    EXPECT_EQ(everyone->state(), LdapSearchResults::Done);
    EXPECT_EQ(everyone->result().m_code, LdapResultCode(LdapResultCode::Success));
    // Collects the uids and checks that each user is among them, not that the lists are equal: the
    // photo person matches the filter too. value(0) gives an empty attribute for an entry without
    // any, so such an entry adds nothing instead of reading out of range.
    QStringList uids;
    for (const LdapEntry &person : everyone->entries())
        uids += utf8ListToStringList(person.m_attributes.value(0).m_values);
    for (const auto &[uid, password] : SlapdUsers)
        EXPECT_TRUE(uids.contains(uid)) << uid.toStdString();
}

// Done means that the server gave its final answer, whatever the code; an error code from the
// server does not make the state Failed.
TEST_P(LdapAgainstSlapd, SearchesThatTheServerEndsEarlyAreDoneWithTheirCode)
{
    const auto client = boundClient(slapdPersonDn(QStringLiteral("bob")), QStringLiteral("bob-pw"));
    // Bound as a regular user. At least eight entries match, the seven users and the photo person,
    // so the server stops at its limit, and the entries sent up to then must be kept.
    LdapSearchResults *limited = client->search(slapdSearch(SlapdServer::peopleDn(),
        QSharedPointer<LdapSearchPresentFilter>::create(QStringLiteral("uid")), {QStringLiteral("uid")}));
    ASSERT_TRUE(finished(limited));
    EXPECT_EQ(limited->state(), LdapSearchResults::Done);
    EXPECT_EQ(limited->result().m_code, LdapResultCode(LdapResultCode::SizeLimitExceeded));
    EXPECT_EQ(limited->entries().size(), SlapdServer::SizeLimit);

    // The search base itself does not exist, so the answer is an error code without entries,
    // unlike a search that matches nothing.
    LdapSearchResults *missing = client->search(slapdSearch(QStringLiteral("ou=nobody,dc=example,dc=org"),
        QSharedPointer<LdapSearchPresentFilter>::create(QStringLiteral("uid"))));
    ASSERT_TRUE(finished(missing));
    EXPECT_EQ(missing->state(), LdapSearchResults::Done);
    EXPECT_EQ(missing->result().m_code, LdapResultCode(LdapResultCode::NoSuchObject));
    EXPECT_TRUE(missing->entries().isEmpty());
}

// Takes one entry through add, modify, compare, rename and remove. Each step needs the one before
// it, and changes are read back through the server object, so the client's own report is not the
// only evidence.
TEST_P(LdapAgainstSlapd, ChangesEntries)
{
    const auto client = rootClient();
    const QString dn = ownDn(QStringLiteral("new"));
    // Takes the uid back out of the DN: "uid=new-tls,ou=people,..." gives the section
    // "uid=new-tls", and mid(4) drops "uid=" to leave "new-tls". The entry's uid attribute has to
    // match the one in its DN, or the server refuses the add.
    const QString uid = dn.section(QLatin1Char(','), 0, 0).mid(4);

    LdapOperationResult *add = client->add(dn,
        {LdapAttribute(QStringLiteral("objectClass"), {"inetOrgPerson"}),
            LdapAttribute(QStringLiteral("uid"), {uid.toUtf8()}),
            LdapAttribute(QStringLiteral("cn"), {"New Person"}),
            LdapAttribute(QStringLiteral("sn"), {"Person"}),
            LdapAttribute(QStringLiteral("mail"), {"old@example.org"})});
    ASSERT_TRUE(finished(add));
    EXPECT_EQ(add->state(), LdapOperationResult::Done);
    EXPECT_EQ(add->result().m_code, LdapResultCode(LdapResultCode::Success))
        << add->result().toString().toStdString();
    EXPECT_TRUE(s_server->readEntry(dn, {QStringLiteral("mail")}).contains("mail: old@example.org"));

    // Both changes travel in one request, which LDAP applies as a whole or not at all.
    LdapOperationResult *modify = client->modify(dn,
        {LdapModifyOption(
             LdapModifyOption::Replace, LdapAttribute(QStringLiteral("mail"), {"new@example.org"})),
            LdapModifyOption(
                LdapModifyOption::Add, LdapAttribute(QStringLiteral("telephoneNumber"), {"+1 555 0100"}))});
    ASSERT_TRUE(finished(modify));
    EXPECT_EQ(modify->result().m_code, LdapResultCode(LdapResultCode::Success));
    const QByteArray modified
        = s_server->readEntry(dn, {QStringLiteral("mail"), QStringLiteral("telephoneNumber")});
    EXPECT_TRUE(modified.contains("mail: new@example.org")) << modified.toStdString();
    EXPECT_TRUE(modified.contains("telephoneNumber: +1 555 0100"));

    // Both compares are started before either is waited for, so the client has to give each answer
    // to its own operation. The second also shows that Replace removed the old address and did not
    // just add the new one.
    LdapOperationResult *same = client->compare(dn, QStringLiteral("mail"), "new@example.org");
    LdapOperationResult *other = client->compare(dn, QStringLiteral("mail"), "old@example.org");
    ASSERT_TRUE(finished(same));
    ASSERT_TRUE(finished(other));
    EXPECT_EQ(same->result().m_code, LdapResultCode(LdapResultCode::CompareTrue));
    EXPECT_EQ(other->result().m_code, LdapResultCode(LdapResultCode::CompareFalse));

    const QString renamedUid = uid + QStringLiteral("-renamed");
    const QString renamedDn = slapdPersonDn(renamedUid);
    // The parent given is the one the entry already has, so only its name changes, for example
    // from uid=new-tls to uid=new-tls-renamed.
    LdapOperationResult *rename
        = client->modifyDN(dn, QStringLiteral("uid=") + renamedUid, true, SlapdServer::peopleDn());
    ASSERT_TRUE(finished(rename));
    EXPECT_EQ(rename->result().m_code, LdapResultCode(LdapResultCode::Success))
        << rename->result().toString().toStdString();
    // The entry must have moved, not been copied: nothing is left under the old DN.
    EXPECT_TRUE(s_server->readEntry(dn).isEmpty());
    EXPECT_TRUE(
        s_server->readEntry(renamedDn, {QStringLiteral("uid")}).contains("uid: " + renamedUid.toUtf8()));

    LdapOperationResult *remove = client->remove(renamedDn);
    ASSERT_TRUE(finished(remove));
    EXPECT_EQ(remove->result().m_code, LdapResultCode(LdapResultCode::Success));
    EXPECT_TRUE(s_server->readEntry(renamedDn).isEmpty());

    // The server's refusal is a result too.
    LdapOperationResult *again = client->remove(renamedDn);
    ASSERT_TRUE(finished(again));
    // The entry is already gone, so the server answers with an error code, and the operation still
    // ends as Done.
    EXPECT_EQ(again->state(), LdapOperationResult::Done);
    EXPECT_EQ(again->result().m_code, LdapResultCode(LdapResultCode::NoSuchObject));
}

INSTANTIATE_TEST_SUITE_P(Transports, LdapAgainstSlapd,
    testing::Values(SlapdTransport::Plain, SlapdTransport::Tls),
    [](const testing::TestParamInfo<SlapdTransport> &info) {
        // Becomes the end of the test name, as in Transports/LdapAgainstSlapd.ChangesEntries/Tls.
        // The names must be unique and made of letters, digits and underscores.
        return info.param == SlapdTransport::Tls ? std::string("Tls") : std::string("Plain");
    });

// Gives the certificate tests the server and the trusted CA without a parameter, as they concern
// TLS only. The inherited suite setup runs again for this suite and starts another server.
class LdapAgainstSlapdTls : public LdapAgainstSlapd
{
};

TEST_F(LdapAgainstSlapdTls, AnUntrustedCertificateIsAnError)
{
    ASSERT_NE(s_previousConfiguration, nullptr);
    // Kept so that the later tests trust the CA again. The default has to be changed before the
    // client connects, since a new socket copies it.
    const QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    QSslConfiguration::setDefaultConfiguration(*s_previousConfiguration);
    test_support::LogCapture log;
    ldap_impl::LDAPClientImpl client(nullptr);
    client.connect(QStringLiteral("localhost"), s_server->tlsPort(), true);
    // Any state but Disconnected ends the wait, so a certificate that was wrongly accepted shows
    // as a wrong state below and not as a timeout.
    const bool ended = test_support::runEventLoopUntil(
        [&] { return client.state() != LdapClient::Disconnected; }, SlapdWaitMs);
    // Put back before the first assertion that can leave the test; otherwise a failure there would
    // leave the following tests without the CA.
    QSslConfiguration::setDefaultConfiguration(trusting);
    ASSERT_TRUE(ended);
    EXPECT_EQ(client.state(), LdapClient::Error);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("SSL Errors: ")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral(", connection: localhost:")));
}

// The CA is trusted here, so the name is the only thing wrong with the certificate.
TEST_F(LdapAgainstSlapdTls, AHostNameMismatchIsAnError)
{
    test_support::LogCapture log;
    ldap_impl::LDAPClientImpl client(nullptr);
    // The certificate names localhost, not the address.
    client.connect(QStringLiteral("127.0.0.1"), s_server->tlsPort(), true);
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return client.state() != LdapClient::Disconnected; }, SlapdWaitMs));
    EXPECT_EQ(client.state(), LdapClient::Error);
    const QList<test_support::CapturedLogLine> warnings = log.linesContaining(QStringLiteral("SSL Errors: "));
    ASSERT_EQ(warnings.size(), 1);
    // Tells the name mismatch apart from an untrusted certificate, which is logged with the same
    // "SSL Errors: " start.
    EXPECT_TRUE(warnings.first().text.contains(QStringLiteral("host name")))
        << warnings.first().text.toStdString();
}

TEST(LdapSlapdKilledDuringASearch, FailsTheSearchAndKeepsItsEntries)
{
    // Entries with large photos, so the answer is still on its way when the server dies.
    QByteArray ldif = slapdPeopleLdif({});
    // 40 entries with 102400 octets of photo each make an answer of about 4 MB before protocol
    // overhead.
    const QByteArray photo = slapdTestPhoto().toBase64();
    for (int i = 0; i < 40; ++i) {
        const QByteArray uid = "p" + QByteArray::number(i);
        ldif += "dn: uid=" + uid + ",ou=people,dc=example,dc=org\nobjectClass: inetOrgPerson\nuid: " + uid
            + "\ncn: " + uid + "\nsn: " + uid + "\njpegPhoto:: " + photo + "\n\n";
    }
    // A server of its own, since killing the shared one would fail the tests that come after.
    SlapdServer server;
    QString error;
    ASSERT_TRUE(server.start(ldif, &error)) << error.toStdString();

    ldap_impl::LDAPClientImpl client(nullptr);
    client.connect(QStringLiteral("127.0.0.1"), server.plainPort(), false);
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return client.state() == LdapClient::Connected; }, SlapdWaitMs));
    // Bound as the root DN, so that the server's size limit does not end the search before the
    // kill.
    client.bind(SlapdServer::rootDn(), SlapdServer::rootPassword());
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return client.state() == LdapClient::Bound; }, SlapdWaitMs));
    LdapSearchResults *search = client.search(slapdSearch(
        SlapdServer::peopleDn(), QSharedPointer<LdapSearchPresentFilter>::create(QStringLiteral("uid"))));
    ASSERT_NE(search, nullptr);
    // Waits for the first entry, so that the search is known to be under way and there is
    // something to keep when the server dies.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !search->entries().isEmpty(); }, SlapdWaitMs));
    server.kill();
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return search->state() != LdapSearchResults::InProgress; }, SlapdWaitMs));
    EXPECT_EQ(client.state(), LdapClient::Error);
    // What reached the client before the server died is handed out before the loss is
    // noticed; the search fails unless its end had arrived too.
    EXPECT_GE(search->entries().size(), 1);
    EXPECT_LE(search->entries().size(), 40);
    // Both ends are valid, depending on how much had arrived. Done is accepted only with all 40
    // entries, so a cut answer can never pass for a complete one.
    if (search->state() == LdapSearchResults::Done)
        EXPECT_EQ(search->entries().size(), 40);
    else
        EXPECT_EQ(search->state(), LdapSearchResults::Failed);
    EXPECT_FALSE(search->entries().first().m_isNull);
}

// A search whose answer passes the client's bounds ends as the server's size limit would,
// with the entries up to the bound and one Warning, while the server goes on sending.
TEST(LdapSlapdSearchLimits, AnAnswerPastTheBoundsEndsAtTheSizeLimit)
{
    // Three times the entry bound of the first case, so a good part of the answer is still to come
    // when the client stops keeping entries.
    constexpr int DirectoryEntries = 3000;
    QByteArray ldif = slapdPeopleLdif({});
    for (int i = 0; i < DirectoryEntries; ++i) {
        const QByteArray uid = "u" + QByteArray::number(i);
        ldif += "dn: uid=" + uid + ",ou=people,dc=example,dc=org\nobjectClass: inetOrgPerson\nuid: " + uid
            + "\ncn: " + uid + "\nsn: " + uid + "\n\n";
    }
    SlapdServer server;
    QString error;
    ASSERT_TRUE(server.start(ldif, &error)) << error.toStdString();

    struct Case
    {
        const char *name;
        // The number of entries first, then the number of octets; the search ends at whichever is
        // passed first.
        ldap_impl::LDAPSearchResultsImpl::Limits limits;
        qsizetype expectedEntries;
    };
    // Each entry counts its DN (two octets per character) and the uid attribute: the name
    // "uid" and a value of 2 to 5 octets; entries 0 to 9 are the shortest.
    const qint64 firstTenOctets
        = 10 * (QStringLiteral("uid=u0,ou=people,dc=example,dc=org").size() * 2 + 3 * 2 + 2);
    // The DN "uid=u0,ou=people,dc=example,dc=org" has 34 characters, so an entry counts 34 * 2 + 3
    // * 2 + 2 = 76 octets and ten count 760. Reaching the bound exactly is allowed; the next
    // entry, u10, counts 79 and passes it. This needs u0 to u9 to arrive first: with u10 among the
    // first ten, the sum would be 763 and only nine would fit. In the other two cases the octet
    // bound is far above the whole answer, which stays under 85 * 3000 = 255000 octets.
    const QList<Case> cases = {
        {"1000 entries", {1000, qint64(256) * 1024 * 1024}, 1000},
        {"octets of ten entries", {100000, firstTenOctets}, 10},
        {"bounds above the answer", {100000, qint64(256) * 1024 * 1024}, DirectoryEntries},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test_support::LogCapture log;
        ldap_impl::LDAPClientImpl client(nullptr);
        // A new client for each case, with its bounds set before it connects and searches.
        client.setSearchLimits(testCase.limits);
        client.connect(QStringLiteral("127.0.0.1"), server.plainPort(), false);
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return client.state() == LdapClient::Connected; }, SlapdWaitMs));
        client.bind(SlapdServer::rootDn(), SlapdServer::rootPassword());
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return client.state() == LdapClient::Bound; }, SlapdWaitMs));
        // Asks for uid only, because the octet count above includes no other attribute. The single
        // level also leaves out the people entry itself.
        LdapSearchResults *search = client.search(LdapSearchOptions(SlapdServer::peopleDn(),
            LdapSearchOptions::SingleLevel, LdapSearchOptions::DerefAlways, 0, 30, false,
            QSharedPointer<LdapSearchPresentFilter>::create(QStringLiteral("uid")), {QStringLiteral("uid")}));
        ASSERT_NE(search, nullptr);
        int changes = 0;
        // Connected before the event loop runs again, so the change made when the answer ends is
        // counted.
        QObject::connect(search, &LdapSearchResults::stateChanged, [&] { ++changes; });
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return search->state() != LdapSearchResults::InProgress; }, 60000));
        EXPECT_EQ(search->state(), LdapSearchResults::Done);
        EXPECT_EQ(search->entries().size(), testCase.expectedEntries);
        // True for 1000 and 10 expected entries, false for all 3000, where the search must end
        // with Success and without a Warning.
        const bool isAtLimit = testCase.expectedEntries < DirectoryEntries;
        EXPECT_EQ(search->result().m_code,
            LdapResultCode(isAtLimit ? LdapResultCode::SizeLimitExceeded : LdapResultCode::Success));
        // The rest of the answer is read and dropped: still one change, one Warning.
        if (isAtLimit)
            test_support::runEventLoopFor(300);
        EXPECT_EQ(changes, 1);
        // Checked a second time after the extra 300 ms: entries that arrive after the end must not
        // be added to a finished search.
        EXPECT_EQ(search->entries().size(), testCase.expectedEntries);
        const auto warnings = log.linesContaining(QStringLiteral("passes the client's limit"));
        EXPECT_EQ(warnings.size(), isAtLimit ? 1 : 0);
        // Passing a bound ends the search only; the connection stays bound and usable.
        EXPECT_EQ(client.state(), LdapClient::Bound);
    }
}
