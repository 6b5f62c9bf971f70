#include "FcmPushTokenFetcher.h"
#include "OpenSslCommandLine.h"
#include "TestCertificateAuthority.h"
#include "TokenEndpointServer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QDateTime fetcherTestNow = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());

FcmPushTokenFetcher::Clock fetcherTestClock()
{
    return [] { return fetcherTestNow; };
}

const QByteArray fetcherGrantType = "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer";

// The service account's key as its JSON file carries it: line breaks written as backslash-n.
QString fetcherEscapedKey()
{
    return OpenSslCommandLine::privateKey("rsa2048").replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

FcmServiceAccount fetcherAccount(const QUrl &tokenUri, const QString &privateKey = fetcherEscapedKey())
{
    return FcmServiceAccount(QStringLiteral("example-project"), QStringLiteral("kid-0123"), privateKey,
        QStringLiteral("pusher@example-project.example.org"), tokenUri);
}

struct FetchResult
{
    int doneCount = 0;
    PushToken token;
    QString errorString;
    bool isDeleted = false;
};

// Runs one fetch to its end (and then a while longer, for anything late), as the push-token
// manager does: created, done connected, started.
FetchResult runFetch(const FcmServiceAccount &account, qint64 timeoutMillis = 10000, int waitAfterMillis = 0)
{
    auto result = std::make_shared<FetchResult>();
    QPointer<FcmPushTokenFetcher> fetcher = new FcmPushTokenFetcher(account, nullptr);
    QObject::connect(
        fetcher, &FcmPushTokenFetcher::done, [result](const PushToken &token, const QString &error) {
            ++result->doneCount;
            result->token = token;
            result->errorString = error;
        });
    fetcher->setTimeoutMillis(timeoutMillis);
    fetcher->setClock(fetcherTestClock());
    fetcher->start();
    test_support::runEventLoopUntil([&] { return result->doneCount > 0 && fetcher.isNull(); }, 15000);
    if (waitAfterMillis > 0)
        test_support::runEventLoopFor(waitAfterMillis);
    result->isDeleted = fetcher.isNull();
    delete fetcher.data();
    return *result;
}

class FcmPushTokenFetcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const TestCertificateAuthority &authority = TestCertificateAuthority::instance();
        ASSERT_FALSE(authority.caCertificatePath().isEmpty());
        authority.trustInDefaultConfiguration();
        m_server = std::make_unique<TokenEndpointServer>(
            authority.serverCertificatePath(), authority.serverKeyPath());
        ASSERT_TRUE(m_server->start());
    }

    std::unique_ptr<TokenEndpointServer> m_server;
};

QByteArray fetcherDecodePart(const QString &part)
{
    return QByteArray::fromBase64(part.toLatin1(), QByteArray::Base64UrlEncoding);
}

} // namespace

// The whole exchange against a real HTTPS endpoint: the form body, its content type, the
// assertion's claims and its signature (verified by openssl), and the token of the reply.
// Neither the key, the assertion nor the token reaches the log.
TEST_F(FcmPushTokenFetcherTest, PostsASignedAssertionAndReadsTheToken)
{
    const QUrl tokenUri = m_server->tokenUrl(R"({"access_token":" ya29.secret-token-value ","expires_in":3599,
        "token_type":"Bearer"})");
    const FcmServiceAccount account = fetcherAccount(tokenUri);

    test_support::LogCapture log;
    const FetchResult result = runFetch(account);
    EXPECT_EQ(result.doneCount, 1);
    EXPECT_TRUE(result.isDeleted);
    EXPECT_EQ(result.errorString, QString());
    EXPECT_FALSE(result.token.isNull());
    EXPECT_EQ(result.token.accessToken(), "ya29.secret-token-value");
    EXPECT_EQ(result.token.expiresAt(), fetcherTestNow.addSecs(3599));

    const QList<QJsonObject> requests = m_server->requests();
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject request = requests.first();
    EXPECT_EQ(request.value("method").toString(), "POST");
    EXPECT_EQ(request.value("contentType").toString(), "application/x-www-form-urlencoded");

    // "assertion" first, then the grant type with its colons encoded; nothing else.
    const QByteArray body = request.value("body").toString().toLatin1();
    ASSERT_TRUE(body.startsWith("assertion=")) << body.constData();
    ASSERT_TRUE(body.endsWith("&" + fetcherGrantType)) << body.constData();
    const QString assertion
        = QString::fromLatin1(body.mid(10, body.size() - 10 - fetcherGrantType.size() - 1));
    const QStringList parts = assertion.split('.');
    ASSERT_EQ(parts.size(), 3) << body.constData();

    EXPECT_EQ(fetcherDecodePart(parts.at(0)), R"({"alg":"RS256","kid":"kid-0123","typ":"JWT"})");
    const QJsonObject claims = QJsonDocument::fromJson(fetcherDecodePart(parts.at(1))).object();
    EXPECT_EQ(claims.value("iss").toString(), "pusher@example-project.example.org");
    EXPECT_EQ(claims.value("aud").toString(), tokenUri.toString());
    EXPECT_EQ(claims.value("iat").toInteger(), fetcherTestNow.toSecsSinceEpoch());
    EXPECT_EQ(claims.value("exp").toInteger(), fetcherTestNow.toSecsSinceEpoch() + 3600);
    EXPECT_EQ(claims.value("scope").toString(),
        "https://www.googleapis.com/auth/cloud-platform https://www.googleapis.com/auth/datastore "
        "https://www.googleapis.com/auth/devstorage.read_write https://www.googleapis.com/auth/firebase "
        "https://www.googleapis.com/auth/identitytoolkit https://www.googleapis.com/auth/userinfo.email");
    EXPECT_EQ(claims.size(), 5);

    QString report;
    EXPECT_TRUE(OpenSslCommandLine::verify("sha256",
        OpenSslCommandLine::publicKeyOf(OpenSslCommandLine::privateKey("rsa2048")),
        (parts.at(0) + '.' + parts.at(1)).toLatin1(), fetcherDecodePart(parts.at(2)), &report))
        << report.toStdString();

    const QString keyLine = OpenSslCommandLine::privateKey("rsa2048").section('\n', 1, 1);
    for (const test_support::CapturedLogLine &line : log.lines()) {
        EXPECT_FALSE(line.text.contains(keyLine)) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains(parts.at(2))) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains("secret-token")) << line.text.toStdString();
    }
    EXPECT_FALSE(account.toString().contains(keyLine));
    EXPECT_TRUE(
        account.toString().contains("m_privateKey.size()=" + QString::number(account.privateKey().size())));
}

// A key that cannot be loaded is logged, and the request still goes out, with an empty
// assertion.
TEST_F(FcmPushTokenFetcherTest, KeyThatDoesNotLoadStillSendsTheRequest)
{
    test_support::LogCapture log;
    const FetchResult result
        = runFetch(fetcherAccount(m_server->tokenUrl(R"({"error":"invalid_grant"})", 400),
            QStringLiteral("-----BEGIN PRIVATE KEY-----")));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "PEM_read_bio_PrivateKey failed."));
    EXPECT_EQ(result.doneCount, 1);
    EXPECT_TRUE(result.token.isNull());

    const QList<QJsonObject> requests = m_server->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().value("body").toString(), "assertion=&" + fetcherGrantType);
}

// Every way the exchange can fail ends the fetch once, with the null token and a reason that is
// also logged at Critical.
TEST_F(FcmPushTokenFetcherTest, FailuresEndTheFetchOnceWithTheirReason)
{
    const TestCertificateAuthority &authority = TestCertificateAuthority::instance();
    TokenEndpointServer untrustedServer(authority.untrustedCertificatePath(), authority.untrustedKeyPath());
    ASSERT_TRUE(untrustedServer.start());

    struct Case
    {
        const char *name;
        QUrl tokenUri;
        qint64 timeoutMillis;
        QString expectedError;
        bool isFragment;
    };
    const QList<Case> cases = {
        {"HTTP 400", m_server->tokenUrl(R"({"error":"invalid_grant"})", 400), 10000, "server replied", true},
        {"not JSON", m_server->tokenUrl("<html>oops</html>"), 10000, "JsonReaderErrors[illegal value", true},
        {"no expires_in", m_server->tokenUrl(R"({"access_token":"t"})"), 10000,
            R"(JsonReaderErrors[The "expires_in" is required])", false},
        {"late reply", m_server->tokenUrl(R"({"access_token":"t","expires_in":10})", 200, 800), 300,
            "Timeout", false},
        {"body of 1 MiB is read", m_server->tokenUrlWithBodySize(FcmPushTokenFetcher::maxReplyBodySize),
            10000, "JsonReaderErrors[", true},
        {"longer body", m_server->tokenUrlWithBodySize(FcmPushTokenFetcher::maxReplyBodySize + 1), 10000,
            "The token endpoint's reply is longer than 1048576 bytes", false},
        {"untrusted certificate", untrustedServer.tokenUrl(R"({"access_token":"t","expires_in":10})"), 10000,
            "SSL handshake failed", true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test_support::LogCapture log;
        // Long enough after the end for a late reply to arrive, were it not ignored.
        const FetchResult result = runFetch(fetcherAccount(testCase.tokenUri), testCase.timeoutMillis, 300);
        EXPECT_EQ(result.doneCount, 1);
        EXPECT_TRUE(result.isDeleted);
        EXPECT_TRUE(result.token.isNull());
        if (testCase.isFragment)
            EXPECT_TRUE(result.errorString.contains(testCase.expectedError))
                << result.errorString.toStdString();
        else
            EXPECT_EQ(result.errorString, testCase.expectedError);
        EXPECT_TRUE(log.contains(QtCriticalMsg, result.errorString.left(20)))
            << result.errorString.toStdString();
    }
}

// The token endpoint's reply, read with the JSON reader.
TEST(FcmPushTokenFetcherReplyTest, ParsesTheTokenEndpointReply)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        QByteArray expectedToken; // empty: the null token
        QString expectedError;
    };
    const QList<Case> cases = {
        {"trimmed token", R"({"access_token":" abc ","expires_in":3599})", "abc", {}},
        {"expires_in as a numeric string", R"({"access_token":"abc","expires_in":"3599"})", "abc", {}},
        {"expires_in missing", R"({"access_token":"abc"})", {},
            R"(JsonReaderErrors[The "expires_in" is required])"},
        {"both missing", R"({"token_type":"Bearer"})", {},
            R"(JsonReaderErrors[The "expires_in" is required; The "access_token" is required])"},
        {"blank token", R"({"access_token":"  ","expires_in":3599})", {},
            R"(JsonReaderErrors[The "access_token" cannot be blank])"},
        {"expires_in not whole", R"({"access_token":"abc","expires_in":12.5})", {},
            R"(JsonReaderErrors[Cannot parse qint64: "12.5"])"},
        {"root is an array", "[]", {},
            "JsonReaderErrors[Invalid index, integer expected: expires_in; The \"expires_in\" is required; "
            "Invalid index, integer expected: access_token; The \"access_token\" is required]"},
    };
    const FcmPushTokenFetcher fetcher(fetcherAccount(QUrl()), nullptr);
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test_support::LogCapture log;
        QString errorString = QStringLiteral("left from before");
        const PushToken token = fetcher.parseResponse(testCase.body, &errorString);
        EXPECT_EQ(errorString, testCase.expectedError);
        if (testCase.expectedToken.isEmpty()) {
            EXPECT_TRUE(token.isNull());
            EXPECT_TRUE(log.contains(QtCriticalMsg, "JsonReaderErrors["));
        } else {
            EXPECT_EQ(token.accessToken(), testCase.expectedToken);
            const qint64 secondsLeft = QDateTime::currentDateTimeUtc().secsTo(token.expiresAt());
            EXPECT_TRUE(secondsLeft > 3590 && secondsLeft <= 3599) << secondsLeft;
        }
    }
}

// Line breaks written as backslash-n pairs load like real ones: RSA signatures are
// deterministic, so both assertions are the same.
TEST(FcmPushTokenFetcherReplyTest, EscapedLineBreaksLoadLikeRealOnes)
{
    const QUrl tokenUri(QStringLiteral("https://127.0.0.1:1/token"));
    FcmPushTokenFetcher escaped(fetcherAccount(tokenUri), nullptr);
    FcmPushTokenFetcher plain(fetcherAccount(tokenUri, OpenSslCommandLine::privateKey("rsa2048")), nullptr);
    escaped.setClock(fetcherTestClock());
    plain.setClock(fetcherTestClock());
    EXPECT_FALSE(escaped.createAssertion().isEmpty());
    EXPECT_EQ(escaped.createAssertion(), plain.createAssertion());
}

// The reply and the time-out in the same turn: done is emitted for the first only.
TEST(FcmPushTokenFetcherReplyTest, ReportsOnlyTheFirstResult)
{
    QPointer<FcmPushTokenFetcher> fetcher = new FcmPushTokenFetcher(fetcherAccount(QUrl()), nullptr);
    QStringList reported;
    QObject::connect(
        fetcher, &FcmPushTokenFetcher::done, [&reported](const PushToken &token, const QString &error) {
            reported.append(token.accessToken() + '|' + error);
        });
    test_support::LogCapture log;
    fetcher->finalize(PushToken("abc", fetcherTestNow), QString());
    fetcher->finalize(PushToken(), QStringLiteral("Timeout"));
    fetcher->onNetworkReplyFinished();
    EXPECT_EQ(reported, QStringList {"abc|"});
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return fetcher.isNull(); }, 30000));

    // A finished signal that does not come from a network reply.
    QPointer<FcmPushTokenFetcher> other = new FcmPushTokenFetcher(fetcherAccount(QUrl()), nullptr);
    QObject::connect(other, &FcmPushTokenFetcher::done,
        [&reported](const PushToken &, const QString &error) { reported.append(error); });
    other->onNetworkReplyFinished();
    EXPECT_EQ(reported.last(), "QNetworkReply expected");
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return other.isNull(); }, 30000));
}
