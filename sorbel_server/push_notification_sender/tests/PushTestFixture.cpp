/*
 * Runs push tests against a real engine on a temporary SQLite database and a local server in place
 * of the push services. SetUp builds the engine, then the server; settings() reads the server's
 * origin, so it needs a finished SetUp. Tests add reply rules, create managers under m_owner and
 * run the event loop until their condition holds. TearDown takes things apart in the order their
 * dependencies need. Two free functions decode request bodies and encrypted members for the
 * assertions.
 */
#include "PushTestFixture.h"

#include "EngineImpl.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TestCertificateAuthority.h"
#include "impl/PushTokenManager.h"

#include "test_support/EventLoopWaiter.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>

#include <openssl/evp.h>

QByteArray PushTestFixture::tokensReply(
    qint64 apnsSecondsLeft, qint64 fcmSecondsLeft, const QByteArray &apnsToken, const QByteArray &fcmToken)
{
    // One clock reading serves both expiry times, so they differ by exactly the difference of the
    // arguments. A negative argument gives a token that has already expired: -5 yields now - 5.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject reply {{"tokens",
        QJsonObject {
            {"apns",
                QJsonObject {{"access_token", QString::fromLatin1(apnsToken)},
                    {"expiration_time", now + apnsSecondsLeft}}},
            {"fcm",
                QJsonObject {{"access_token", QString::fromLatin1(fcmToken)},
                    {"expiration_time", now + fcmSecondsLeft}}},
        }}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

ServerPushNotificationOptions PushTestFixture::options(bool isAndroidEnabled, bool isIosEnabled,
    bool isCustomAndroid, const QString &tokenUri, const QString &projectId)
{
    // Without the custom flag, tokenUri and projectId are ignored and default-constructed Android
    // options are passed on.
    const CustomPushOptionsForAndroid custom = isCustomAndroid
        ? CustomPushOptionsForAndroid(projectId, QStringLiteral("app"), QStringLiteral("api-key"),
            QStringLiteral("kid"), QStringLiteral("not a key"),
            QStringLiteral("pusher@custom-project.example.org"), tokenUri)
        : CustomPushOptionsForAndroid();
    return ServerPushNotificationOptions(
        isAndroidEnabled, isIosEnabled, isCustomAndroid, false, custom, CustomPushOptionsForIOS());
}

PushTestFixture::PushTestFixture() = default;

PushTestFixture::~PushTestFixture() = default;

Engine *PushTestFixture::engine() const
{
    return m_engine.get();
}

void PushTestFixture::SetUp()
{
    // Set before any token manager exists, because the first token request already carries this
    // version in its query.
    QCoreApplication::setApplicationVersion(QString::fromLatin1(serverVersion));
    ASSERT_TRUE(m_folder.isValid());
    auto *storage = new StorageImpl(m_folder.filePath("storage/database.db"));
    // SQLite then no longer waits for the disk on each commit; durability is pointless for a
    // database that lives only as long as the test.
    storage->database()->exec("PRAGMA synchronous = OFF");
    m_engine = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(storage, nullptr), nullptr);
    m_owner = std::make_unique<QObject>();

    const TestCertificateAuthority &authority = TestCertificateAuthority::instance();
    ASSERT_FALSE(authority.caCertificatePath().isEmpty());
    authority.trustInDefaultConfiguration();
    m_server
        = std::make_unique<PushServiceServer>(authority.serverCertificatePath(), authority.serverKeyPath());
    ASSERT_TRUE(m_server->start());
}

void PushTestFixture::TearDown()
{
    // The owner goes first, taking the token managers created under it while the engine they point
    // to still exists. The engine goes last, after the short event loop run that lets cut-off
    // replies finish.
    m_owner.reset();
    // Replies of the process-wide poster still under way end with the server.
    m_server.reset();
    test_support::runEventLoopFor(50);
    m_engine.reset();
}

PushNotificationSenderSettings PushTestFixture::settings() const
{
    PushNotificationSenderSettings settings;
    settings.pushTokenServiceOrigin = m_server->origin();
    settings.fcmOrigin = m_server->origin();
    settings.apnsProductionOrigin = m_server->origin() + QLatin1String(productionPrefix);
    settings.apnsDevelopmentOrigin = m_server->origin() + QLatin1String(developmentPrefix);
    settings.apnsTopic = QStringLiteral("org.example.messenger");
    // One minute keeps periodic checks out of a short test, which then sees only the first check;
    // tests of repeated checks lower it.
    settings.tokenServiceIntervalMillis = 60000;
    // No fetch or request is ended by its time: a loaded machine takes what it takes, and a
    // test of a time limit plays it (see timeLimitScheduler) or sets its own. The custom FCM
    // token fetch keeps a timer of its own, of this lifetime.
    settings.pushTokensFetcherLifetimeMillis = 600000;
    settings.pushRequestTimeoutMillis = 600000;
    settings.timeLimitScheduler = [](qint64, const std::function<void()> &) {};
    return settings;
}

bool PushTestFixture::waitWhileServing(const std::function<bool()> &condition, int idleTimeoutMillis)
{
    // Progress is measured as requests plus log lines: 3 requests and 5 lines make 8, and one more
    // of either makes 9.
    return test_support::runEventLoopWhileProgressing(
        condition, [this] { return m_server->requests().size() + m_log.lines().size(); }, idleTimeoutMillis);
}

push_notification_sender_impl::PushTokenManager *PushTestFixture::createTokenManager(
    const PushNotificationSenderSettings &settings)
{
    return new push_notification_sender_impl::PushTokenManager(m_engine.get(), settings, m_owner.get());
}

push_notification_sender_impl::PushTokenManager *PushTestFixture::createTokenManagerWithTokens()
{
    // The rule has to be in place before the manager is created, since its first check runs at
    // once. With 3600 seconds left, neither token is near renewal. EXPECT is used because ASSERT
    // cannot return from a function with a result, so the manager is returned even if the wait
    // failed.
    EXPECT_TRUE(m_server->addRule({tokensPath, 200, tokensReply(3600, 3600)}));
    auto *manager = createTokenManager(settings());
    EXPECT_TRUE(waitWhileServing([manager] {
        return !manager->pushTokens().apnsPushToken().isNull()
            && !manager->pushTokens().fcmPushToken().isNull();
    }));
    return manager;
}

void PushTestFixture::setOptions(const ServerPushNotificationOptions &options)
{
    // Goes through the property engine, so existing managers and watchers are told of the change
    // before this returns.
    m_engine->serverPropertyEngine()->setServerPushNotificationOptions(options);
}

QJsonObject pushTestJsonBody(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A failed check does not stop the function; the caller then gets an empty object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body.constData();
    EXPECT_TRUE(document.isObject()) << body.constData();
    return document.object();
}

QByteArray pushTestDecrypt(const QString &member, const QByteArray &key)
{
    const QByteArray sealed
        = QByteArray::fromBase64(member.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Malformed Base64 decodes to an empty array and so ends here too. The key must have exactly
    // the 32 bytes that AES-256 reads.
    if (sealed.size() < 16 || key.size() != 32)
        return QByteArray();
    QByteArray plain(sealed.size() - 16, Qt::Uninitialized);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int length = 0;
    int finalLength = 0;
    const bool isOk = context
        && EVP_DecryptInit_ex(context, EVP_aes_256_ctr(), nullptr,
               reinterpret_cast<const unsigned char *>(key.constData()),
               reinterpret_cast<const unsigned char *>(sealed.constData()))
            == 1
        && EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(plain.data()), &length,
               reinterpret_cast<const unsigned char *>(sealed.constData()) + 16, int(sealed.size() - 16))
            == 1
        && EVP_DecryptFinal_ex(
               context, reinterpret_cast<unsigned char *>(plain.data()) + length, &finalLength)
            == 1;
    EVP_CIPHER_CTX_free(context);
    if (!isOk)
        return QByteArray();
    // CTR adds no padding, so 40 sealed bytes give 24 of plain text. It has no authentication
    // either: a wrong 32-byte key gives wrong bytes, not an empty result.
    plain.truncate(length + finalLength);
    return plain;
}
