// The client process of the organisation-scale benchmark, started before the server:
//
//   sorbel_organisation_scale_bench_client PORT
//
// Tries to connect to 127.0.0.1:PORT every millisecond until the server listens, then at once
// logs "member1" (an administrator) in on a connection that it keeps, and starts a pinger of
// "member2" on a thread of its own. The kept connections of member1 and member3 are made as a
// native client makes them: the handshake asks for compressed frames, frames are read up to the
// protocol's limit and a ping goes every 15 s. Prints, with nanoseconds of the steady clock:
//   listen NS             the first connection was accepted
//   answer OK NS          member1's login was answered
// On "clear" (standard input) it sends ClearStorageCache on member1's connection and, once that
// is answered, logs "member3" in on a new connection:
//   cleared OK NS NS      the clear's answer, then member3's login answer ("cleared 0 0 0" when
//                         the clear failed)
// On "ask NAME" member1, an administrator, asks once what NAME names and waits for the answer:
// "search" (user search for "member1"), "presence" (every account's presence status),
// "pictures" (the user pictures' checksum), "chart" (the users-to-rooms chart from nothing)
// on the kept connection, and "users" (GET /api/v1/users) and "rooms" (GET /api/v1/rooms,
// which names each room from its members) over HTTPS with a session of a REST login made
// before the first of them:
//   asked OK BYTES NS NS  whether a good answer came (for REST, with status 200), its size
//                         (the REST body's bytes, or the frame's payload as it came, compressed
//                         or not), when it was sent and when it was whole
// A step ends at once, with OK 0 and the cause on standard error, on an error answer (a chart
// answer without a chart included), a server error event, a closed connection, or no answer
// within 60 s.
// On "ask3 NAME" member3, who is no administrator, asks on his connection what NAME names, and
// the answer is printed as above: "presence" (the statuses of everyone he shares a room with),
// "pictures" (the user pictures' checksum), "intercom" (his co-members' intercom summaries),
// "pingtimes" and "pingscores" (his co-members' ping times and scores), "chart" (his own
// users-to-rooms chart from nothing), "message" (a text message to the room of all, which every
// member's session is handed to the push sender for), "remove" (member1 takes member5 out of
// the room of all, which every co-member must learn of).
// Further changes of member1, an administrator, each printed as above: "ask rename" (the room of
// all gets a name, after the REST rooms listing composed one from its members), "ask call COUNT"
// (a call in the room of all naming members 2 to COUNT), "ask import" (1,000 new accounts in one
// import) and "ask delete" (the room of all is deleted).
// On "end" it prints the pings since member2's login and quits:
//   ping P50 P99 MAX COUNT SENT OVER   (nanoseconds; SENT: when the longest was sent; OVER: how
//                                       many took over 100 ms, each of which is also told on
//                                       standard error with the time it was sent)

#include "BenchmarkClientArguments.h"
#include "BenchmarkTimes.h"
#include "LoginBenchmarkClient.h"
#include "LoginBenchmarkPinger.h"
#include "ServerErrorEvent.h"
#include "call/StartCallRequest.h"
#include "core/Response.h"
#include "diagnostics/ClearStorageCacheRequest.h"
#include "diagnostics/PingScoresRequest.h"
#include "diagnostics/PingTimesRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "presence_status/PresenceStatusesRequest.h"
#include "room/DeleteRoomRequest.h"
#include "room/RenamePublicRoomRequest.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "user/create/ImportUsersRequest.h"
#include "user/search/SearchUserRequest.h"
#include "user_intercom/UserIntercomSummariesRequest.h"
#include "user_picture/UserPicturesChecksumRequest.h"
#include "user_to_room_relation/RemoveUserFromPublicRoomRequest.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <thread>

using namespace login_bench_client;
using client_server_protocol::NetworkMessageType;

namespace {

// A round trip longer than this is told one by one.
constexpr qint64 SlowPingNs = 100 * 1000 * 1000;
// How long a step waits for its answer: one that has none by then ends, told failed.
constexpr int AnswerTimeoutMs = 60000;
// The kept connections ping as the native clients do, well within the server's 45 s of silence
// after which it drops a connection.
constexpr int KeepAlivePingMs = 15000;
// The request ids of the keep-alive pings, apart from those of the questions.
constexpr qint32 FirstPingRequestId = 1000000;

// Blocks until a TCP connection to the port is accepted (the server listens); its time.
qint64 waitUntilListening(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (;;) {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        const bool isConnected
            = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        const qint64 connectedNs = benchmark_support::nowNs();
        ::close(probe);
        if (isConnected)
            return connectedNs;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// What is wrong with an answer that came: empty when it is a good one. An error response, a
// chart answer without a chart (asked from nothing, the whole chart is due: none is the
// server's refusal, which has no error of its own on the wire) and a server error event are
// failures.
QByteArray faultOf(const QByteArray &payload)
{
    using namespace client_server_protocol;
    const std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(payload));
    if (message == nullptr)
        return "an answer that does not decode";
    if (const auto *event = dynamic_cast<const ServerErrorEvent *>(message.get()))
        return "a server error event: " + event->explanation().toUtf8();
    if (const auto *response = dynamic_cast<const Response *>(message.get())) {
        if (response->error().isError())
            return "an error answer: " + response->error().errorText().toUtf8();
    }
    if (const auto *chart = dynamic_cast<const UsersToRoomsChartResponse *>(message.get())) {
        if (chart->chart().isNull())
            return "a chart answer without a chart, the server's refusal";
    }
    return QByteArray();
}

// A login of "member<userId>" on a connection that stays, as a native client makes it: its
// handshake asks for compressed frames, it reads frames up to the protocol's limit, and it pings
// every KeepAlivePingMs. Frames after the login answer, but the pings' answers, go to onFrame;
// onGone is told once when the connection closes after the login.
class KeptLogin : public QObject
{
public:
    KeptLogin(quint16 port, int userId, std::function<void(bool)> answered)
        : m_answered(std::move(answered))
    {
        m_socket.setSslConfiguration(tlsConfiguration());
        m_keepAlive.callOnTimeout(this, [this] { ping(); });
        connect(&m_socket, &QSslSocket::encrypted, this, [this, userId] {
            m_socket.write(loginBytes(userId, FrameCompression::Asked));
            m_keepAlive.start(KeepAlivePingMs);
        });
        connect(&m_socket, &QSslSocket::readyRead, this, [this] {
            m_buffer += m_socket.readAll();
            bool isLoggedIn = false;
            QList<QByteArray> payloads;
            const QList<NetworkMessageType> types
                = takeFrameTypes(&m_buffer, &isLoggedIn, DataFrame::DefaultMaxDataLength, &payloads);
            for (qsizetype index = 0; index < types.size(); ++index) {
                const NetworkMessageType type = types[index];
                if (type == NetworkMessageType::LoginResponse && m_answered)
                    std::exchange(m_answered, nullptr)(isLoggedIn);
                else if (type == NetworkMessageType::TcpPingResponse)
                    m_lastRoundTripMs = QDateTime::currentMSecsSinceEpoch() - m_pingSentMs;
                else if (onFrame)
                    onFrame(type, payloads[index]);
            }
        });
        connect(&m_socket, &QSslSocket::errorOccurred, this, [this] { end(); });
        connect(&m_socket, &QSslSocket::disconnected, this, [this] { end(); });
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    // Closing at the client's own end is no loss to tell of.
    ~KeptLogin() override { m_socket.disconnect(this); }

    void send(const client_server_protocol::NetworkMessage &message) { m_socket.write(frameOf(message)); }
    bool isGone() const { return m_isGone; }

    std::function<void(NetworkMessageType, const QByteArray &)> onFrame;
    std::function<void()> onGone;

private:
    void ping()
    {
        m_pingSentMs = QDateTime::currentMSecsSinceEpoch();
        m_socket.write(frameOf(client_server_protocol::TcpPingRequest(
            m_pingRequestId++, m_pingSentMs, qint16(qBound(qint64(0), m_lastRoundTripMs, qint64(32767))))));
    }

    void end()
    {
        if (m_isGone)
            return;
        m_isGone = true;
        m_keepAlive.stop();
        if (m_answered) {
            std::exchange(m_answered, nullptr)(false);
            return;
        }
        if (onGone)
            onGone();
    }

    QSslSocket m_socket {this};
    QTimer m_keepAlive {this};
    QByteArray m_buffer;
    std::function<void(bool)> m_answered;
    bool m_isGone = false;
    qint32 m_pingRequestId = FirstPingRequestId;
    qint64 m_pingSentMs = 0;
    qint64 m_lastRoundTripMs = 0;
};

// The one answer that a step waits for on a kept connection. The step ends at once when the
// answer comes (failed when faultOf finds fault with it), when a server error event comes in its
// place, when the connection closes, or when no answer has come after AnswerTimeoutMs; done is
// called once with the fault (empty for a good answer) and the answer's frame payload.
class AnswerWait
{
public:
    using Done = std::function<void(const QByteArray &fault, const QByteArray &payload)>;

    AnswerWait() { m_deadline.setSingleShot(true); }

    void start(KeptLogin *login, NetworkMessageType type, Done done)
    {
        m_login = login;
        m_type = type;
        m_done = std::move(done);
        if (login == nullptr || login->isGone()) {
            finish("no connection to ask on (it closed before)", QByteArray());
            return;
        }
        m_deadline.callOnTimeout([this] {
            finish("no answer within " + QByteArray::number(AnswerTimeoutMs / 1000) + " s", QByteArray());
        });
        m_deadline.start(AnswerTimeoutMs);
    }

    void onFrame(const KeptLogin *login, NetworkMessageType type, const QByteArray &payload)
    {
        if (login != m_login || !m_done)
            return;
        if (type == m_type || type == NetworkMessageType::ServerErrorEvent)
            finish(faultOf(payload), payload);
    }

    void onGone(const KeptLogin *login)
    {
        if (login == m_login)
            finish("the server closed the connection", QByteArray());
    }

private:
    void finish(const QByteArray &fault, const QByteArray &payload)
    {
        m_deadline.stop();
        m_deadline.disconnect();
        if (const Done done = std::exchange(m_done, nullptr))
            done(fault, payload);
    }

    QTimer m_deadline;
    const KeptLogin *m_login = nullptr;
    NetworkMessageType m_type = NetworkMessageType::Unknown;
    Done m_done;
};

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// One HTTPS request on a connection of its own ("Connection: close"); done is called once with
// the answer's status (0 when none came whole, AnswerTimeoutMs included), its headers and its
// body.
class HttpsExchange : public QObject
{
public:
    using Done = std::function<void(int status, const QByteArray &head, const QByteArray &body)>;

    HttpsExchange(quint16 port, const QByteArray &request, Done done)
        : m_done(std::move(done))
    {
        m_socket.setSslConfiguration(tlsConfiguration());
        connect(&m_socket, &QSslSocket::encrypted, this, [this, request] { m_socket.write(request); });
        connect(&m_socket, &QSslSocket::readyRead, this, [this] {
            m_answer += m_socket.readAll();
            if (isWhole())
                finish(true);
        });
        connect(&m_socket, &QSslSocket::disconnected, this, [this] { finish(isWhole()); });
        connect(&m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                finish(false);
        });
        m_deadline.setSingleShot(true);
        m_deadline.callOnTimeout(this, [this] { finish(false); });
        m_deadline.start(AnswerTimeoutMs);
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

private:
    // Whole by its Content-Length, or by the last chunk of a chunked body.
    bool isWhole() const
    {
        const qsizetype headEnd = m_answer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QByteArray head = m_answer.left(headEnd).toLower();
        const qsizetype lengthAt = head.indexOf("\r\ncontent-length:");
        if (lengthAt >= 0) {
            const qsizetype valueAt = lengthAt + qsizetype(sizeof "\r\ncontent-length:") - 1;
            const qsizetype valueEnd = head.indexOf("\r\n", valueAt);
            const qint64 length
                = head.mid(valueAt, valueEnd < 0 ? -1 : valueEnd - valueAt).trimmed().toLongLong();
            return m_answer.size() - (headEnd + 4) >= length;
        }
        return head.contains("transfer-encoding: chunked") && m_answer.endsWith("\r\n0\r\n\r\n");
    }

    void finish(bool isWhole)
    {
        if (!m_done)
            return;
        // Taken first: the abort below may report the end once more.
        const Done done = std::exchange(m_done, nullptr);
        const qsizetype headEnd = m_answer.indexOf("\r\n\r\n");
        const QByteArray head = headEnd < 0 ? m_answer : m_answer.left(headEnd);
        const int status = isWhole && head.startsWith("HTTP/1.1 ") ? head.mid(9, 3).toInt() : 0;
        const QByteArray body = headEnd < 0 ? QByteArray() : m_answer.mid(headEnd + 4);
        m_socket.abort();
        done(status, head, body);
    }

    QSslSocket m_socket {this};
    QTimer m_deadline {this};
    QByteArray m_answer;
    Done m_done;
};

QByteArray restRequest(const QByteArray &method, const QByteArray &path, const QByteArray &token,
    const QByteArray &body = QByteArray())
{
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.isEmpty())
        request += "Authorization: Bearer " + token + "\r\n";
    if (!body.isEmpty())
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n";
    return request + "\r\n" + body;
}

// The session id of a REST login's cookie, which serves as its bearer token.
QByteArray sessionTokenOf(const QByteArray &head)
{
    static const QByteArray name = "sorbelusersessionid=";
    const qsizetype at = head.toLower().indexOf(name);
    if (at < 0)
        return QByteArray();
    const qsizetype valueAt = at + name.size();
    qsizetype end = valueAt;
    while (end < head.size() && std::isxdigit(static_cast<unsigned char>(head.at(end))))
        ++end;
    return head.mid(valueAt, end - valueAt);
}

// The frame request that an administrator's "ask" names, or null for a REST one.
std::unique_ptr<client_server_protocol::NetworkMessage> frameRequestOf(const QByteArray &name)
{
    using namespace client_server_protocol;
    if (name == "search")
        return std::make_unique<SearchUserRequest>(11, QStringLiteral("member1"));
    if (name == "presence")
        return std::make_unique<PresenceStatusesRequest>(12, FlatSet<qint64>());
    if (name == "pictures")
        return std::make_unique<UserPicturesChecksumRequest>(13);
    if (name == "chart")
        return std::make_unique<UsersToRoomsChartRequest>(14, QByteArray());
    return nullptr;
}

// The frame request that member3's "ask3" names, or null for an unknown one.
std::unique_ptr<client_server_protocol::NetworkMessage> memberRequestOf(const QByteArray &name)
{
    using namespace client_server_protocol;
    if (name == "intercom")
        return std::make_unique<UserIntercomSummariesRequest>(21);
    if (name == "pingtimes")
        return std::make_unique<PingTimesRequest>(22, 64);
    if (name == "pingscores")
        return std::make_unique<PingScoresRequest>(23);
    if (name == "message")
        return std::make_unique<CreateTextMessageRequest>(24, 1, 0, TextMessageType::Regular,
            TextMarkupType::TextPlain, QStringLiteral("hello all"), QByteArray());
    if (name == "presence" || name == "pictures" || name == "chart")
        return frameRequestOf(name);
    return nullptr;
}

// The accounts of one import.
constexpr int ImportedAccountCount = 1000;

// An administrator's change in the room of all that "ask NAME [COUNT]" names, or null.
std::unique_ptr<client_server_protocol::NetworkMessage> changeRequestOf(const QByteArray &name, qint64 count)
{
    using namespace client_server_protocol;
    constexpr qint64 RoomOfAll = 1;
    if (name == "rename")
        return std::make_unique<RenamePublicRoomRequest>(26, RoomOfAll, QStringLiteral("Everyone"));
    if (name == "call") {
        QList<qint64> callees;
        callees.reserve(qMax<qint64>(0, count - 1));
        for (qint64 userId = 2; userId <= count; ++userId)
            callees.append(userId);
        return std::make_unique<StartCallRequest>(27, RoomOfAll, FlatSet<qint64>(callees));
    }
    if (name == "import") {
        QList<UserToImport> users;
        users.reserve(ImportedAccountCount);
        for (int index = 1; index <= ImportedAccountCount; ++index) {
            users.append(UserToImport(QStringLiteral("imported%1").arg(index),
                QStringLiteral("Imported-%1!pw").arg(index), UserStatus::Active, false, UserProperties(),
                FlatSet<qint64>(), FlatSet<qint64>()));
        }
        return std::make_unique<ImportUsersRequest>(28, users);
    }
    if (name == "delete")
        return std::make_unique<DeleteRoomRequest>(29, RoomOfAll);
    return nullptr;
}

NetworkMessageType frameAnswerOf(const QByteArray &name)
{
    if (name == "rename")
        return NetworkMessageType::RenamePublicRoomResponse;
    if (name == "call")
        return NetworkMessageType::StartCallResponse;
    if (name == "import")
        return NetworkMessageType::ImportUsersResponse;
    if (name == "delete")
        return NetworkMessageType::DeleteRoomResponse;
    if (name == "intercom")
        return NetworkMessageType::UserIntercomSummariesResponse;
    if (name == "pingtimes")
        return NetworkMessageType::PingTimesResponse;
    if (name == "pingscores")
        return NetworkMessageType::PingScoresResponse;
    if (name == "message")
        return NetworkMessageType::CreateTextMessageResponse;
    if (name == "remove")
        return NetworkMessageType::RemoveUserFromPublicRoomResponse;
    if (name == "search")
        return NetworkMessageType::SearchUserResponse;
    if (name == "presence")
        return NetworkMessageType::PresenceStatusesResponse;
    if (name == "pictures")
        return NetworkMessageType::UserPicturesChecksumResponse;
    return NetworkMessageType::UsersToRoomsChartResponse;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BenchmarkClientArguments arguments;
    if (!arguments.parse(argv[0], {"scale"}, {}))
        return 2;
    const quint16 port = arguments.port;
    printLine("armed");
    printLine("listen " + number(waitUntilListening(port)));

    KeptLogin admin(port, 1, [](bool isOk) {
        printLine("answer " + number(isOk ? 1 : 0) + ' ' + number(benchmark_support::nowNs()));
    });

    QThread pingerThread;
    std::unique_ptr<LoginBenchmarkPinger> pinger = startPingerOn(&pingerThread);
    QMetaObject::invokeMethod(pinger.get(), [&] {
        pinger->start(port, 2, tlsConfiguration(), QHostAddress(), [](bool isLoggedIn) {
            if (!isLoggedIn)
                onMainThread([] { printLine("failed pinger login"); });
        });
    });

    std::unique_ptr<KeptLogin> afterClear;
    // The step under way on a kept connection: the clear, or a question.
    AnswerWait wait;
    admin.onFrame
        = [&](NetworkMessageType type, const QByteArray &payload) { wait.onFrame(&admin, type, payload); };
    admin.onGone = [&] {
        std::fprintf(stderr, "member1: the server closed the connection\n");
        wait.onGone(&admin);
    };

    // A step that failed is told on standard error with what became of it.
    const auto tellFault = [](const QByteArray &step, const QByteArray &fault) {
        std::fprintf(stderr, "%s failed: %s\n", step.constData(), fault.constData());
    };
    const auto printAsked = [](bool isOk, qint64 bytes, qint64 sentNs) {
        printLine("asked " + number(isOk ? 1 : 0) + ' ' + number(bytes) + ' ' + number(sentNs) + ' '
            + number(benchmark_support::nowNs()));
    };
    // Sends a question on a kept connection and prints its "asked" line once it has ended.
    const auto askOn = [&](KeptLogin *login, const QByteArray &step,
                           const client_server_protocol::NetworkMessage &request,
                           NetworkMessageType answerType) {
        const qint64 sentNs = benchmark_support::nowNs();
        wait.start(login, answerType, [&, step, sentNs](const QByteArray &fault, const QByteArray &payload) {
            if (!fault.isEmpty())
                tellFault(step, fault);
            printAsked(fault.isEmpty(), fault.isEmpty() ? payload.size() : 0, sentNs);
        });
        if (login != nullptr && !login->isGone())
            login->send(request);
    };

    // The clear, then member3's login; "cleared 0 0 0" when either fails.
    QTimer afterClearDeadline;
    afterClearDeadline.setSingleShot(true);
    const auto clear = [&] {
        wait.start(&admin, NetworkMessageType::ClearStorageCacheResponse,
            [&](const QByteArray &fault, const QByteArray &) {
                if (!fault.isEmpty()) {
                    tellFault("clear", fault);
                    printLine("cleared 0 0 0");
                    return;
                }
                const qint64 clearedNs = benchmark_support::nowNs();
                const auto printCleared = [&, clearedNs](bool isOk) {
                    afterClearDeadline.stop();
                    printLine("cleared " + number(isOk ? 1 : 0) + ' ' + number(clearedNs) + ' '
                        + number(benchmark_support::nowNs()));
                };
                afterClear = std::make_unique<KeptLogin>(port, 3, printCleared);
                afterClear->onFrame = [&](NetworkMessageType type, const QByteArray &payload) {
                    wait.onFrame(afterClear.get(), type, payload);
                };
                afterClear->onGone = [&] {
                    std::fprintf(stderr, "member3: the server closed the connection\n");
                    wait.onGone(afterClear.get());
                };
                afterClearDeadline.callOnTimeout([&, printCleared] {
                    afterClearDeadline.disconnect();
                    tellFault("member3's login", "no answer within " + number(AnswerTimeoutMs / 1000) + " s");
                    afterClear.reset();
                    printCleared(false);
                });
                afterClearDeadline.start(AnswerTimeoutMs);
            });
        if (!admin.isGone())
            admin.send(client_server_protocol::ClearStorageCacheRequest(3));
    };

    // The REST session of member1, made by the first REST question.
    QByteArray restToken;
    std::unique_ptr<HttpsExchange> exchange;
    std::function<void(const QByteArray &)> askRest = [&](const QByteArray &name) {
        const qint64 sentNs = benchmark_support::nowNs();
        exchange = std::make_unique<HttpsExchange>(port,
            restRequest("GET", name == "users" ? "/api/v1/users" : "/api/v1/rooms", restToken),
            [&, name, sentNs](int status, const QByteArray &, const QByteArray &body) {
                if (status != 200)
                    tellFault(name, "HTTP status " + number(status) + " (0: no whole answer)");
                printAsked(status == 200, body.size(), sentNs);
            });
    };
    const auto ask = [&](const QByteArray &name) {
        if (std::unique_ptr<client_server_protocol::NetworkMessage> request = frameRequestOf(name)) {
            askOn(&admin, name, *request, frameAnswerOf(name));
            return;
        }
        if (!restToken.isEmpty()) {
            askRest(name);
            return;
        }
        exchange = std::make_unique<HttpsExchange>(port,
            restRequest(
                "POST", "/api/v1/login", QByteArray(), R"({"userName": "member1", "password": "pw1"})"),
            [&, name](int status, const QByteArray &head, const QByteArray &) {
                restToken = sessionTokenOf(head);
                if (status != 200 || restToken.isEmpty()) {
                    tellFault("the REST login", "HTTP status " + number(status) + " (0: no whole answer)");
                    printLine("asked 0 0 0 0");
                    return;
                }
                // On a later turn: askRest replaces the exchange whose call this is.
                onMainThread([&askRest, name] { askRest(name); });
            });
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char line[64];
        const ssize_t size = ::read(STDIN_FILENO, line, sizeof line);
        const QByteArray command = size > 0 ? QByteArray(line, int(size)).trimmed() : QByteArray("end");
        if (command == "clear") {
            clear();
            return;
        }
        if (command == "ask remove") {
            askOn(&admin, "remove", client_server_protocol::RemoveUserFromPublicRoomRequest(25, 5, 1),
                frameAnswerOf("remove"));
            return;
        }
        if (command.startsWith("ask ")) {
            const QList<QByteArray> words = command.mid(4).split(' ');
            const QByteArray name = words.value(0);
            if (std::unique_ptr<client_server_protocol::NetworkMessage> request
                = changeRequestOf(name, words.value(1).toLongLong())) {
                askOn(&admin, name, *request, frameAnswerOf(name));
                return;
            }
        }
        if (command.startsWith("ask3 ")) {
            const QByteArray name = command.mid(5);
            std::unique_ptr<client_server_protocol::NetworkMessage> request = memberRequestOf(name);
            if (!request) {
                tellFault("member3 " + name, "no such question");
                printLine("asked 0 0 0 0");
                return;
            }
            askOn(afterClear.get(), "member3 " + name, *request, frameAnswerOf(name));
            return;
        }
        if (command.startsWith("ask ")) {
            ask(command.mid(4));
            return;
        }
        input.setEnabled(false);
        std::vector<qint64> sentNs;
        std::vector<qint64> toServerMs;
        std::vector<qint64> framesBetween;
        const std::vector<qint64> roundTrips = pinger->takeRoundTrips(&sentNs, &toServerMs, &framesBetween);
        qint64 longestSentNs = 0;
        qint64 longest = -1;
        qint64 overCount = 0;
        for (size_t index = 0; index < roundTrips.size(); ++index) {
            if (roundTrips[index] > longest) {
                longest = roundTrips[index];
                longestSentNs = sentNs[index];
            }
            if (roundTrips[index] > SlowPingNs) {
                ++overCount;
                std::fprintf(stderr,
                    "pinger: a round trip of %lld ms (%lld to the server), sent at %lld ns, answered at %lld "
                    "ns after %lld other frames\n",
                    static_cast<long long>(roundTrips[index] / 1000000),
                    static_cast<long long>(toServerMs[index]), static_cast<long long>(sentNs[index]),
                    static_cast<long long>(sentNs[index] + roundTrips[index]),
                    static_cast<long long>(framesBetween[index]));
            }
        }
        // What else came on the pinger's connection, which a slow round trip may have waited
        // behind.
        const LoginBenchmarkPinger::OtherFrames others = pinger->otherFrames();
        std::fprintf(stderr,
            "pinger: %lld frames besides the pings' answers, %lld of them presence changes, the first at "
            "%lld "
            "ns, the last at %lld ns\n",
            static_cast<long long>(others.count), static_cast<long long>(others.presenceChanges),
            static_cast<long long>(others.firstNs), static_cast<long long>(others.lastNs));
        printLine("ping " + number(benchmark_support::percentile(roundTrips, 0.5)) + ' '
            + number(benchmark_support::percentile(roundTrips, 0.99)) + ' '
            + number(benchmark_support::percentile(roundTrips, 1.0)) + ' ' + number(qint64(roundTrips.size()))
            + ' ' + number(longestSentNs) + ' ' + number(overCount));
        QCoreApplication::quit();
    });
    const int exitCode = QCoreApplication::exec();
    deleteOnThread(pinger, &pingerThread);
    return exitCode;
}
