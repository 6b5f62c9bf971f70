// The push sender on the path of a new text message, and due pushes leaving for the network.
//
// One message to 1,000 eligible sessions: the sender's gate, the texts composed once for the
// message and 1,000 queue entries; beside it the floor (1,000 copies of a payload and a context
// into a bare multimap) and the work it avoids (the texts composed per session).
//
// 1,000 due pushes to a local HTTP/2 server (Node's http2 module, TLS on 127.0.0.1): the queue's
// tick hands them to the push client, which posts them through the one shared network access
// manager; beside it 1,000 bare POSTs of the same size through a plain QNetworkAccessManager.
#if __has_include("impl/PushNotificationSenderImpl.h")

#include "BenchmarkSupport.h"

#include "Engine.h"
#include "EngineImpl.h"
#include "PushDeliveryContext.h"
#include "PushNotificationSender.h"
#include "SQLiteDatabase.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TextMessage.h"
#include "TextMessagesUpdatedEngineEvent.h"
#include "User.h"
#include "UserEngine.h"
#include "impl/PushNotificationSenderImpl.h"
#include "impl/PushTokenManager.h"
#include "impl/TextMessagePushQueue.h"
#include "payload/PushNotificationBodyText.h"
#include "payload/TextMessagePushPayload.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

constexpr int pushSenderBenchmarkSessions = 1000;

const char pushSenderBenchmarkServerScript[] = R"JS(
'use strict';
const fs = require('fs');
const http2 = require('http2');
const [certPath, keyPath, tokensReply] = process.argv.slice(2);
let pushes = 0;
let http2Pushes = 0;
const server = http2.createSecureServer({
    cert: fs.readFileSync(certPath), key: fs.readFileSync(keyPath), allowHTTP1: true });
server.on('request', (req, res) => {
    req.resume();
    req.on('end', () => {
        if (req.url.startsWith('/pushtoken/')) {
            res.writeHead(200, { 'content-type': 'application/json' });
            res.end(tokensReply);
            return;
        }
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end();
        ++pushes;
        if (req.httpVersion === '2.0')
            ++http2Pushes;
        if (pushes % 1000 === 0)
            process.stdout.write('PUSHES ' + pushes + ' ' + http2Pushes + '\n');
    });
});
server.on('sessionError', () => {});
server.listen(0, '127.0.0.1', () => process.stdout.write('PORT ' + server.address().port + '\n'));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
)JS";

// The engine over a fresh database with one author, and the sender over it, its services
// pointed at the local server once that runs.
class PushSenderBenchmarkWorld
{
public:
    PushSenderBenchmarkWorld()
    {
        benchmark_support::ensureApplication();
        auto *storage = new StorageImpl(m_folder.filePath(QStringLiteral("database.db")));
        storage->database()->exec("PRAGMA synchronous = OFF");
        m_engine = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(storage, nullptr), nullptr);
        UserProperties properties;
        properties.m_nickname = QStringLiteral("Ann Smith");
        m_authorId = m_engine->userEngine()->nextUserId();
        m_engine->userEngine()->createUser(User(m_authorId, QStringLiteral("ann"), User::hashPassword("a"),
            UserStatus::Active, false, properties, 1, 1));
        m_mentionedId = m_engine->userEngine()->nextUserId();
        m_engine->userEngine()->createUser(User(m_mentionedId, QStringLiteral("bartholomew"),
            User::hashPassword("b"), UserStatus::Active, false, UserProperties(), 1, 1));
        for (int i = 0; i < pushSenderBenchmarkSessions; ++i) {
            m_contexts.append(PushDeliveryContext(QByteArray::fromHex("5d41402abc4b2a76"), 1000 + i,
                ClientType::Android, QStringLiteral("device-token-%1").arg(i), QString(), false,
                QByteArray::fromHex("8f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff0")));
        }
    }

    ~PushSenderBenchmarkWorld()
    {
        delete m_sender;
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(2000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    Engine *engine() const { return m_engine.get(); }
    const QList<PushDeliveryContext> &contexts() const { return m_contexts; }

    // A Markdown message with a mention, as a room member would write it.
    TextMessage textMessage(qint64 textMessageId) const
    {
        const QString text = QStringLiteral(
            "**Release candidate** is on the build server. @user#%1, please check the _installer_ on "
            "your machines before the meeting at three and report anything odd in this room.")
                                 .arg(m_mentionedId);
        return TextMessage(textMessageId, m_authorId, 77, 0, TextMessageType::Regular,
            TextMarkupType::TextMarkdown, text, TextMessageProperties(), 1, 1);
    }

    // The sender, with its services at the origin (a port nobody serves when none runs).
    push_notification_sender_impl::PushNotificationSenderImpl *sender(const QString &origin)
    {
        if (m_sender == nullptr) {
            PushNotificationSenderSettings settings;
            settings.pushTokenServiceOrigin = origin;
            settings.fcmOrigin = origin;
            settings.apnsProductionOrigin = origin;
            settings.apnsDevelopmentOrigin = origin;
            m_sender = static_cast<push_notification_sender_impl::PushNotificationSenderImpl *>(
                PushNotificationSender::create(m_engine.get(), settings, nullptr));
            m_sender->textMessagePushQueue()->setClock([this] { return m_now; });
        }
        return m_sender;
    }

    // The local server with a self-signed certificate that the process trusts; its origin, or
    // an empty text with the reason in *error.
    QString startServer(QString *error)
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (node.isEmpty() || openssl.isEmpty()) {
            *error = QStringLiteral("node or openssl is missing: run scripts/install-dependencies.sh");
            return QString();
        }
        const QString certificatePath = m_folder.filePath(QStringLiteral("server.crt"));
        const QString keyPath = m_folder.filePath(QStringLiteral("server.key"));
        QProcess certificateMaker;
        certificateMaker.start(openssl,
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                keyPath, "-out", certificatePath, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                "subjectAltName=IP:127.0.0.1"});
        if (!certificateMaker.waitForFinished(30000) || certificateMaker.exitCode() != 0) {
            *error = QStringLiteral("openssl could not make the certificate");
            return QString();
        }
        QFile certificateFile(certificatePath);
        certificateFile.open(QIODevice::ReadOnly);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(QSslCertificate::fromData(certificateFile.readAll()));
        QSslConfiguration::setDefaultConfiguration(configuration);

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QJsonObject token {{"access_token", "benchmark-access-token"}, {"expiration_time", now + 3600}};
        const QByteArray tokensReply
            = QJsonDocument(QJsonObject {{"tokens", QJsonObject {{"apns", token}, {"fcm", token}}}})
                  .toJson(QJsonDocument::Compact);
        QFile script(m_folder.filePath(QStringLiteral("push_server.js")));
        script.open(QIODevice::WriteOnly);
        script.write(pushSenderBenchmarkServerScript);
        script.close();
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readServerOutput(); });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(
            node, {script.fileName(), certificatePath, keyPath, QString::fromLatin1(tokensReply)});
        if (!waitUntil([this] { return m_port != 0; }, 15000)) {
            *error = QStringLiteral("the local HTTP/2 server did not start");
            return QString();
        }
        return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
    }

    // Runs the event loop until the condition holds or the time is over.
    template<typename Condition> static bool waitUntil(Condition condition, int timeoutMillis)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > timeoutMillis)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        return true;
    }

    qint64 serverPushes() const { return m_serverPushes; }
    qint64 serverHttp2Pushes() const { return m_serverHttp2Pushes; }

    qint64 m_now = 1700000000000;

private:
    void readServerOutput()
    {
        m_output += m_process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_output.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = m_output.left(end).split(' ');
            m_output.remove(0, end + 1);
            if (words.value(0) == "PORT")
                m_port = words.value(1).toInt();
            else if (words.value(0) == "PUSHES") {
                m_serverPushes = words.value(1).toLongLong();
                m_serverHttp2Pushes = words.value(2).toLongLong();
            }
        }
    }

    QTemporaryDir m_folder;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    qint64 m_authorId = 0;
    qint64 m_mentionedId = 0;
    QList<PushDeliveryContext> m_contexts;
    push_notification_sender_impl::PushNotificationSenderImpl *m_sender = nullptr;
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
    qint64 m_serverPushes = 0;
    qint64 m_serverHttp2Pushes = 0;
};

// The event that shows every session's user as a reader of the message: it empties the queue.
TextMessagesUpdatedEngineEvent pushSenderBenchmarkReadEvent(
    const PushSenderBenchmarkWorld &world, const TextMessage &message)
{
    TextMessage read = message;
    TextMessageProperties properties = read.properties();
    for (const PushDeliveryContext &context : world.contexts())
        properties.m_textMessageReadTimestamps.insert(context.userId(), 1);
    read.setProperties(properties);
    return TextMessagesUpdatedEngineEvent(TextMessageSet({read}), TextMessageSet({message}));
}

void BM_PushSenderOneMessageTo1000Sessions(benchmark::State &state)
{
    PushSenderBenchmarkWorld world;
    auto *sender = world.sender(QStringLiteral("https://127.0.0.1:9"));
    qint64 textMessageId = 1;
    for (auto _ : state) {
        // A new message each time: its texts are composed anew.
        const TextMessage message = world.textMessage(++textMessageId);
        for (const PushDeliveryContext &context : world.contexts())
            sender->sendTextMessagePushNotification(message, context);
        state.PauseTiming();
        if (sender->textMessagePushQueue()->pendingNotifications().size()
            != size_t(pushSenderBenchmarkSessions))
            state.SkipWithError("the queue does not hold one push per session");
        sender->textMessagePushQueue()->onEngineEvent(pushSenderBenchmarkReadEvent(world, message));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["sessionsPerMessage"] = pushSenderBenchmarkSessions;
}
BENCHMARK(BM_PushSenderOneMessageTo1000Sessions)->Unit(benchmark::kMicrosecond);

void BM_BareMultimapOf1000PayloadCopies(benchmark::State &state)
{
    PushSenderBenchmarkWorld world;
    const TextMessagePushPayload payload(QByteArray::fromHex("5d41402abc4b2a76"), 1000,
        QStringLiteral("Ann Smith"), QStringLiteral("Release candidate is on the build server."), 77, 2);
    for (auto _ : state) {
        std::multimap<qint64, push_notification_sender_impl::TextMessagePushQueue::Entry> entries;
        for (const PushDeliveryContext &context : world.contexts())
            entries.emplace_hint(entries.lower_bound(5000), 5000,
                push_notification_sender_impl::TextMessagePushQueue::Entry {payload, context});
        benchmark::DoNotOptimize(entries.size());
        state.PauseTiming();
        entries.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareMultimapOf1000PayloadCopies)->Unit(benchmark::kMicrosecond);

void BM_TextsComposedPerSessionFor1000Sessions(benchmark::State &state)
{
    PushSenderBenchmarkWorld world;
    const TextMessage message = world.textMessage(2);
    for (auto _ : state) {
        for (int i = 0; i < pushSenderBenchmarkSessions; ++i) {
            const User author = world.engine()->userEngine()->userByUserId(message.userId());
            const QString body = PushNotificationBodyText::fromTextMessage(message, world.engine());
            benchmark::DoNotOptimize(author.displayName().size() + body.size());
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextsComposedPerSessionFor1000Sessions)->Unit(benchmark::kMicrosecond);

void BM_PushSender1000DuePushesToHttp2Server(benchmark::State &state)
{
    PushSenderBenchmarkWorld world;
    QString error;
    const QString origin = world.startServer(&error);
    if (origin.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    auto *sender = world.sender(origin);
    push_notification_sender_impl::PushTokenManager *manager = sender->pushTokenManager();
    if (!PushSenderBenchmarkWorld::waitUntil(
            [manager] { return !manager->pushTokens().fcmPushToken().isNull(); }, 15000)) {
        state.SkipWithError("no access token from the local server");
        return;
    }
    qint64 textMessageId = 1;
    for (auto _ : state) {
        const TextMessage message = world.textMessage(++textMessageId);
        for (const PushDeliveryContext &context : world.contexts())
            sender->sendTextMessagePushNotification(message, context);
        const qint64 expected = world.serverPushes() + pushSenderBenchmarkSessions;
        world.m_now += 5000;
        sender->textMessagePushQueue()->sendPendingNotifications();
        if (!PushSenderBenchmarkWorld::waitUntil(
                [&world, expected] { return world.serverPushes() >= expected; }, 60000)) {
            state.SkipWithError("the pushes did not all arrive");
            break;
        }
    }
    state.counters["requestsPerSecond"] = benchmark::Counter(
        double(state.iterations() * pushSenderBenchmarkSessions), benchmark::Counter::kIsRate);
    state.counters["http2Share"]
        = world.serverPushes() > 0 ? double(world.serverHttp2Pushes()) / double(world.serverPushes()) : 0.0;
}
BENCHMARK(BM_PushSender1000DuePushesToHttp2Server)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_Bare1000PostsToHttp2Server(benchmark::State &state)
{
    PushSenderBenchmarkWorld world;
    QString error;
    const QString origin = world.startServer(&error);
    if (origin.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(origin + QStringLiteral("/v1/projects/bare/messages:send")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; UTF-8"));
    request.setRawHeader("Authorization", "Bearer benchmark-access-token");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    // About the size of an FCM push with its encrypted member.
    const QByteArray body(900, 'x');
    for (auto _ : state) {
        int finished = 0;
        for (int i = 0; i < pushSenderBenchmarkSessions; ++i) {
            QNetworkReply *reply = manager.post(request, body);
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &finished] {
                ++finished;
                reply->deleteLater();
            });
        }
        if (!PushSenderBenchmarkWorld::waitUntil(
                [&finished] { return finished == pushSenderBenchmarkSessions; }, 60000)) {
            state.SkipWithError("the posts did not all finish");
            break;
        }
    }
    // The server's count comes after the replies: wait for it before reading the share.
    const qint64 expected = state.iterations() * pushSenderBenchmarkSessions;
    PushSenderBenchmarkWorld::waitUntil(
        [&world, expected] { return world.serverPushes() >= expected; }, 10000);
    state.counters["requestsPerSecond"] = benchmark::Counter(
        double(state.iterations() * pushSenderBenchmarkSessions), benchmark::Counter::kIsRate);
    state.counters["http2Share"]
        = world.serverPushes() > 0 ? double(world.serverHttp2Pushes()) / double(world.serverPushes()) : 0.0;
}
BENCHMARK(BM_Bare1000PostsToHttp2Server)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

#endif
