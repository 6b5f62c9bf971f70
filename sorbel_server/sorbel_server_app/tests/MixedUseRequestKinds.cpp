/*
 * Builds the two tables that the clients of the run draw their traffic from, one of frame-protocol
 * messages and one of REST calls, and answers a few questions about message types. An entry pairs
 * a name with a function that makes the message or call when it is drawn, from the client's
 * generator and the world of the run, such as its room id. The frame table starts with the sample
 * messages that a client may send and goes on with requests built by hand, many with sizes at and
 * around a bound. Both tables are built on first use and stay unchanged.
 */
#include "MixedUseRequestKinds.h"

#include "SampleMessages.h"
#include "attachment/AttachmentsRequest.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "core/Request.h"
#include "core/ResponseError.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "impl/EntityIdArgs.h"
#include "room/RoomsByRoomIdsRequest.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/sync/TextMessagePagesRequest.h"
#include "text_message/sync/TextMessageSummaryChecksumsRequest.h"
#include "text_message/sync/TextMessagesRequest.h"
#include "user/search/UsersByUserIdsRequest.h"

#include <QSet>
#include <QtEndian>

#include <memory>

namespace mixed_use {

namespace csp = client_server_protocol;

namespace {

// The frame payload bound of the server's socket workers.
constexpr int MixedUseFramePayloadBound = 8 * 1024 * 1024;
// The argument bytes above which a message of a compressible type goes compressed.
constexpr int MixedUseCompressionThreshold = 256;

// Types left out, each for a reason of the run, not of the server.
const QSet<QString> &leftOutTypeNames()
{
    // The names are compared as text, and only when samples are taken over. A type renamed in the
    // protocol would no longer match here and would come back into the run without a compile
    // error.
    static const QSet<QString> names {
        // Ends the server on purpose.
        QStringLiteral("SimulateServerCrashRequest"),
        // Would lock the run's accounts out of their logins.
        QStringLiteral("SetUserPasswordRequest"),
        QStringLiteral("SetUserNameRequest"),
        QStringLiteral("SetUserStatusRequest"),
        QStringLiteral("ForceUserToChangeItsPasswordRequest"),
        // Would turn the web interface off for the REST clients of the run.
        QStringLiteral("SetWebClientOptionsRequest"),
        // Answered only once an outside server (mail, push service) answered or gave up.
        QStringLiteral("SendTestEmailRequest"),
        QStringLiteral("TestPushNotificationRequest"),
        QStringLiteral("SendEmailAddressVerificationCodeRequest"),
    };
    return names;
}

// The sample with another request id: the id is the first argument, an Int32 right after the
// 16-bit type code of the plain wire form.
QSharedPointer<csp::NetworkMessage> withRequestId(const csp::NetworkMessage &sample, qint32 requestId)
{
    // Patching the serialized bytes leaves the shared sample as it is and gives the caller a
    // message of its own. It must be the plain form, since the id is overwritten in place, in
    // bytes 3 to 6, and the length stays the same.
    QByteArray bytes = sample.toByteArray(false);
    qToLittleEndian<qint32>(requestId, bytes.data() + 3);
    return QSharedPointer<csp::NetworkMessage>(
        csp::NetworkMessage::createFromByteArray(bytes, csp::NetworkMessage::Sender::Client));
}

// A text of the given count of argument bytes around the threshold: UTF-16 on the wire.
QString textAround(std::mt19937 &random, int threshold)
{
    // A threshold of 256 gives 128 + (0 to 7) - 4, so 124 to 131 characters or 248 to 262 bytes:
    // the text alone falls on both sides of the threshold.
    const int length = threshold / 2 + int(random() % 8) - 4;
    return QString(qMax(0, length), QLatin1Char('a' + char(random() % 26)));
}

// An attachment chunk whose plain message is the bound plus delta bytes long.
QSharedPointer<csp::NetworkMessage> chunkOfPayload(qint32 requestId, int payloadSize)
{
    // The size asked for is that of the whole message, not of its data. An empty chunk shows what
    // the other arguments take, and the data fills the rest; a size below that overhead gives an
    // empty chunk instead of a negative length.
    const csp::AppendAttachmentChunkRequest empty(requestId, 1, 0, QByteArray());
    const int overhead = int(empty.toByteArray(false).size());
    return QSharedPointer<csp::NetworkMessage>(new csp::AppendAttachmentChunkRequest(
        requestId, 1, 0, QByteArray(qMax(0, payloadSize - overhead), 'c')));
}

// The ids 1 to count.
QList<qint64> idsUpTo(qsizetype count)
{
    // The ids ascend without duplicates, so a set made from them keeps exactly count members. The
    // entries that aim at a bound rely on this.
    QList<qint64> ids(count);
    for (qsizetype i = 0; i < count; ++i)
        ids[i] = i + 1;
    return ids;
}

// The most ids of one set that a request may name, and the most that the decoder reads.
constexpr qsizetype MixedUseHistoryIdBound = 10000;
constexpr qsizetype MixedUseDecoderIdBound = client_server_protocol_impl::EntityIdArgs::MaxIdCount;

// Of the three flags after the function, the first marks the chunks that have to go plain, the
// second the chunk over the frame bound, and the third the id set that the decoder refuses. The
// number after them is the rarity. Entries that end with their function keep the defaults of
// FrameRequestKind, so a new entry over a bound has to set its flags itself.
QList<FrameRequestKind> buildFrameRequestKinds()
{
    QList<FrameRequestKind> kinds;
    const auto addSamples
        = [&kinds](const QList<QSharedPointer<csp::NetworkMessage>> &samples, const QString &size) {
              for (const QSharedPointer<csp::NetworkMessage> &sample : samples) {
                  // The requests, and the broadcasts, commands and events that clients send.
                  if (!csp::NetworkMessage::isSentByClient(sample->type())
                      || leftOutTypeNames().contains(sample->type().name()))
                      continue;
                  // Types that end sessions get 64 instead of 1, since frequent ones would keep
                  // cutting off the other traffic of the run.
                  const int rarity = endsSessions(sample->type()) ? 64 : 1;
                  kinds.append({sample->type().name() + size,
                      [sample](qint32 requestId, std::mt19937 &, const MixedUseWorld &) {
                          // Only a request has an id to replace; in a broadcast, command or event
                          // the patch would overwrite other content. Such a message is handed out
                          // as the shared sample itself, so whoever receives it must not change
                          // it.
                          return sample->isRequest() ? withRequestId(*sample, requestId) : sample;
                      },
                      false, false, false, rarity});
              }
          };
    addSamples(sampleMessages(), QString());
    addSamples(largeSampleMessages(), QStringLiteral(" (large)"));

    kinds.append({QStringLiteral("text message around the compression threshold"),
        [](qint32 requestId, std::mt19937 &random, const MixedUseWorld &world) {
            return QSharedPointer<csp::NetworkMessage>(new csp::CreateTextMessageRequest(requestId,
                world.roomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
                textAround(random, MixedUseCompressionThreshold), QByteArray()));
        }});
    kinds.append({QStringLiteral("large text message"),
        [](qint32 requestId, std::mt19937 &random, const MixedUseWorld &world) {
            // 1000 to 200999 characters, thus at least 2000 bytes of text: always over the
            // compression threshold, and at about 400 KB still far below the frame bound.
            return QSharedPointer<csp::NetworkMessage>(new csp::CreateTextMessageRequest(requestId,
                world.roomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
                QString(int(1000 + random() % 200000), QLatin1Char('m')), QByteArray()));
        }});
    kinds.append({QStringLiteral("history pages"),
        [](qint32 requestId, std::mt19937 &random, const MixedUseWorld &world) {
            // Besides small and large pages, 0 and -1 ask for page sizes that make no sense, each
            // in about one of six draws.
            static const int perPage[] = {1, 2, 50, 1000, 0, -1};
            return QSharedPointer<csp::NetworkMessage>(
                new csp::TextMessagePagesRequest(requestId, world.roomId, perPage[random() % 6]));
        }});
    kinds.append({QStringLiteral("summary checksums"),
        [](qint32 requestId, std::mt19937 &random, const MixedUseWorld &) {
            return QSharedPointer<csp::NetworkMessage>(
                new csp::TextMessageSummaryChecksumsRequest(requestId, int(random() % 200)));
        }});
    kinds.append(
        {QStringLiteral("handshake"), [](qint32 requestId, std::mt19937 &random, const MixedUseWorld &) {
             QList<qint16> types {1, 3};
             if (random() % 2 == 0)
                 types.append(qint16(0x7F00));
             return QSharedPointer<csp::NetworkMessage>(
                 new csp::HandshakeRequest(requestId, 21, HostPort(QStringLiteral("127.0.0.1"), 1), types));
         }});
    // Id sets at the bound of the history answers, and at the decoder's bound; one over the
    // latter is refused.
    kinds.append({QStringLiteral("message ids around their bound"),
        [](qint32 requestId, std::mt19937 &random, const MixedUseWorld &) {
            // Gives 9999, 10000 or 10001 ids: one under the bound, at it, and one over it.
            return QSharedPointer<csp::NetworkMessage>(new csp::TextMessagesRequest(
                requestId, FlatSet<qint64>(idsUpTo(MixedUseHistoryIdBound - 1 + qsizetype(random() % 3)))));
        }});
    kinds.append({QStringLiteral("attachment ids around their bound"),
        [](qint32 requestId, std::mt19937 &random, const MixedUseWorld &) {
            return QSharedPointer<csp::NetworkMessage>(new csp::AttachmentsRequest(
                requestId, idsUpTo(MixedUseHistoryIdBound - 1 + qsizetype(random() % 3))));
        }});
    kinds.append({QStringLiteral("user ids at the decoder's bound"),
        [](qint32 requestId, std::mt19937 &random, const MixedUseWorld &) {
            // Names the decoder's maximum or one id fewer, never more, so the decoder still reads
            // the request. The entry below takes the side over the bound.
            return QSharedPointer<csp::NetworkMessage>(new csp::UsersByUserIdsRequest(
                requestId, FlatSet<qint64>(idsUpTo(MixedUseDecoderIdBound - qsizetype(random() % 2)))));
        },
        false, false, false, 8});
    kinds.append({QStringLiteral("room ids over the decoder's bound"),
        [](qint32 requestId, std::mt19937 &, const MixedUseWorld &) {
            return QSharedPointer<csp::NetworkMessage>(new csp::RoomsByRoomIdsRequest(
                requestId, FlatSet<qint64>(idsUpTo(MixedUseDecoderIdBound + 1))));
        },
        false, false, true, 8});
    // Chunks at the frame payload bound and just under it; compressed frames of them unpack to
    // the same bound.
    kinds.append({QStringLiteral("attachment chunk at the frame bound"),
        [](qint32 requestId, std::mt19937 &random, const MixedUseWorld &) {
            // Takes 0 to 2 bytes off the bound, so 8388606 to 8388608 bytes: the largest messages
            // that still fit. The next entry has the same sizes, but its first flag keeps the
            // frame plain.
            return chunkOfPayload(requestId, MixedUseFramePayloadBound - int(random() % 3));
        },
        false, false, false, 8});
    kinds.append({QStringLiteral("plain attachment chunk at the frame bound"),
        [](qint32 requestId, std::mt19937 &random, const MixedUseWorld &) {
            return chunkOfPayload(requestId, MixedUseFramePayloadBound - int(random() % 3));
        },
        true, false, false, 8});
    kinds.append({QStringLiteral("attachment chunk of a few pages"),
        [](qint32 requestId, std::mt19937 &random, const MixedUseWorld &) {
            // From 200 to 262343 bytes, so chunks also come in sizes well inside the bound.
            return chunkOfPayload(requestId, int(200 + random() % (256 * 1024)));
        }});
    kinds.append({QStringLiteral("plain attachment chunk over the frame bound"),
        [](qint32 requestId, std::mt19937 &random, const MixedUseWorld &) {
            // One or two bytes over the bound, 8388609 or 8388610. This has to go plain: the data
            // repeats a single letter and would compress to far less than the bound, so the frame
            // would no longer be too large.
            return chunkOfPayload(requestId, MixedUseFramePayloadBound + 1 + int(random() % 2));
        },
        true, true, false, 8});
    return kinds;
}

} // namespace

// The list is built once, at the first call, and never modified, so references and pointers to its
// entries stay valid for the rest of the program.
const QList<FrameRequestKind> &frameRequestKinds()
{
    static const QList<FrameRequestKind> kinds = buildFrameRequestKinds();
    return kinds;
}

bool isAnsweredType(csp::NetworkMessageType type)
{
    // Whether a request has an answer is read from the type names alone, so a new request and
    // response pair needs no entry here. The set of all names is collected once.
    static const QSet<QString> names = [] {
        QSet<QString> all;
        for (const csp::NetworkMessageType value : csp::NetworkMessageType::allValues())
            all.insert(value.name());
        return all;
    }();
    QString name = type.name();
    if (!name.endsWith(QLatin1String("Request")))
        return false;
    // HandshakeRequest becomes Handshake, and HandshakeResponse is then looked up. A request whose
    // response is named differently counts as not answered.
    name.chop(int(qstrlen("Request")));
    return names.contains(name + QStringLiteral("Response"));
}

bool endsSessions(csp::NetworkMessageType type)
{
    // Not the same list as in mayEndOwnSession: a logout is missing here, so its sample keeps the
    // rarity 1, while the device token request is only here.
    return type == csp::NetworkMessageType::ResetServerIdRequest
        || type == csp::NetworkMessageType::SetClientDeviceTokenRequest
        || type == csp::NetworkMessageType::DeleteUserSessionRequest;
}

bool mayEndOwnSession(csp::NetworkMessageType type)
{
    return type == csp::NetworkMessageType::LogoutRequest
        || type == csp::NetworkMessageType::ResetServerIdRequest
        || type == csp::NetworkMessageType::DeleteUserSessionRequest;
}

bool isDeniedByEvent(const csp::NetworkMessage &request)
{
    // Probes with a made-up error, of which only the outcome counts: a null result means that the
    // request has no response that could carry an error. The check for a request comes first,
    // since the cast is valid only for one.
    return !request.isRequest()
        || csp::NetworkMessage::createErrorResponse(
            static_cast<const csp::Request &>(request), csp::ResponseError(1, QStringLiteral("x")))
               .isNull();
}

namespace {

QByteArray restJson(const QString &text)
{
    // The text replaces all four markers, so the body is a little over four times as long as the
    // text. It goes in without escaping and must therefore hold no quotes or backslashes.
    return QStringLiteral(R"({"text": "%1", "userName": "%1", "name": "%1", "password": "%1"})")
        .arg(text)
        .toUtf8();
}

QList<RestCallKind> buildRestCallKinds()
{
    struct Route
    {
        const char *method;
        const char *path;
        bool withBody;
    };
    // Every route; {id} is a room, user, message or attachment id.
    static const Route routes[] = {
        {"POST", "/api/v1/share-files", true},
        {"GET", "/api/v1/server-health", false},
        {"GET", "/api/v1/rooms", false},
        {"GET", "/api/v1/users", false},
        {"POST", "/api/v1/rooms/{room}/messages", true},
        {"POST", "/api/v1/users/{user}/messages", true},
        {"GET", "/api/v1/rooms/{room}/messages", false},
        {"DELETE", "/api/v1/messages/{id}", false},
        {"POST", "/api/v1/messages/{id}/read", true},
        {"GET", "/api/v1/status", false},
        {"GET", "/api/v1/attachments/{id}", false},
        {"GET", "/api/v1/users/{user}/avatar.jpg", false},
        {"GET", "/api/v1/messages/{id}/comments", false},
        {"POST", "/api/v1/messages/{id}/comments", true},
        {"GET", "/api/v1/rooms/{room}/avatar.jpg", false},
        {"POST", "/api/v1/messages/{id}/attachments", true},
        {"DELETE", "/api/v1/attachments/{id}", false},
        {"GET", "/api/v1/room-permissions/{room}", false},
        {"GET", "/api/v1/push-notification/{id}", false},
        {"POST", "/api/v1/rooms", true},
        {"POST", "/api/v1/users", true},
        {"PUT", "/api/v1/users/{user}/profile-fields", true},
        {"GET", "/api/v1/nothing", false},
        {"GET", "/index.html", false},
    };
    QList<RestCallKind> kinds;
    for (const Route &route : routes) {
        // The name keeps the placeholders, so a route has the same name in every draw. The
        // function holds its own copy of the route, as the loop's reference does not outlive the
        // build.
        kinds.append({QStringLiteral("%1 %2").arg(QLatin1String(route.method), QLatin1String(route.path)),
            [route](std::mt19937 &random, const MixedUseWorld &world) {
                QByteArray path(route.path);
                path.replace("{room}", QByteArray::number(world.roomId));
                path.replace("{user}", QByteArray::number(world.bobUserId));
                // Ids from 0 to 49 whatever exists, so calls meet missing entries as well, and
                // several clients often hit the same id, for example one that deletes and one that
                // reads.
                path.replace("{id}", QByteArray::number(qint64(random() % 50)));
                RestCall call {route.method, path, {}, "application/json"};
                if (route.withBody) {
                    // With four copies of the text, 65536 characters make a body just over 262144
                    // bytes, and 200000 one just over 800000.
                    const int sizes[] = {1, 300, 65536, 200000};
                    call.body = restJson(QString(sizes[random() % 4], QLatin1Char('r')));
                }
                // About one call in eight goes without credentials, to reach the refusals too.
                call.isAuthenticated = random() % 8 != 0;
                return call;
            }});
    }
    kinds.append({QStringLiteral("POST /api/v1/login at its body bound"),
        [](std::mt19937 &random, const MixedUseWorld &) {
            // Either 65536 or 65537 bytes, at the bound or one over it. A body of spaces is no
            // JSON document, so this call cannot log anyone in.
            RestCall call {
                "POST", "/api/v1/login", QByteArray(65536 + int(random() % 2), ' '), "application/json"};
            call.isAuthenticated = false;
            return call;
        }});
    // The counterpart with a short, well-formed body, which gets past the size limit and on to the
    // check of the credentials.
    kinds.append({QStringLiteral("POST /api/v1/login"), [](std::mt19937 &, const MixedUseWorld &) {
                      RestCall call {"POST", "/api/v1/login",
                          R"({"userName": "mallory", "password": "guess"})", "application/json"};
                      call.isAuthenticated = false;
                      return call;
                  }});
    return kinds;
}

} // namespace

const QList<RestCallKind> &restCallKinds()
{
    static const QList<RestCallKind> kinds = buildRestCallKinds();
    return kinds;
}

} // namespace mixed_use
