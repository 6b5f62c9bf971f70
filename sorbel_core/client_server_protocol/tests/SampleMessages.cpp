/*
 * Builds the sample messages that other tests encode and decode. One builder creates the general
 * and login messages itself and appends the lists of the message families, passing the same text
 * and bytes to each. The two public functions differ only in those two values, one set short and
 * one long, and each call creates new objects owned by shared pointers.
 */
#include "SampleMessages.h"

#include "ServerErrorEvent.h"
#include "administration/AdministrationSamples.h"
#include "attachment/AttachmentSamples.h"
#include "diagnostics/ServerHealthRequest.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/HandshakeResponse.h"
#include "handshake_login_logout/InitConnectionRequest.h"
#include "handshake_login_logout/InitConnectionResponse.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "handshake_login_logout/LogoutRequest.h"
#include "handshake_login_logout/LogoutResponse.h"
#include "handshake_login_logout/RenewWebApiAccessTokenRequest.h"
#include "handshake_login_logout/RenewWebApiAccessTokenResponse.h"
#include "media/MediaSamples.h"
#include "permissions/PermissionSamples.h"
#include "room/RoomSamples.h"
#include "text_message/TextMessageSamples.h"
#include "user/UserSamples.h"
#include "user_session/SessionSamples.h"

using namespace client_server_protocol;

namespace {

// The text and bytes fill the fields of variable length. Messages that take neither, such as
// LogoutRequest, come out the same in both sets. A new message class needs a line here or in its
// family's list to be covered.
QList<QSharedPointer<NetworkMessage>> build(const QString &text, const QByteArray &bytes)
{
    // An error made from a text has code 1, so the responses below carry a real error and not the
    // empty form.
    const ResponseError error(text);
    QList<QSharedPointer<NetworkMessage>> messages;
    messages << QSharedPointer<NetworkMessage>(new ServerErrorEvent(text));
    messages << QSharedPointer<NetworkMessage>(new ServerHealthRequest(11));
    // The code list mixes ordinary type codes with 32512, the mark for compressed arguments.
    messages << QSharedPointer<NetworkMessage>(
        new HandshakeRequest(9, 21, HostPort(text, 55443), {1, 7, 159, 32512}));
    messages << QSharedPointer<NetworkMessage>(
        new HandshakeResponse(10, error, 21, 21, HostPort(text, 443), bytes, {1, 2, 3}));
    messages << QSharedPointer<NetworkMessage>(
        new LoginRequest(19, text, QStringLiteral("secret"), ClientType::Android, text, false));
    messages << QSharedPointer<NetworkMessage>(new InitConnectionRequest(12, bytes));
    messages << QSharedPointer<NetworkMessage>(
        new InitConnectionResponse(13, InitConnectionResponse::Status::NoSuchUserSessionError));
    messages << QSharedPointer<NetworkMessage>(
        new LoginResponse(14, LoginResponseStatus::InvalidPasswordError, bytes, 77, true));
    messages << QSharedPointer<NetworkMessage>(new LogoutRequest(15));
    messages << QSharedPointer<NetworkMessage>(new LogoutResponse(16, error));
    // 1700000000000 does not fit in 32 bits, so a round trip would show a field cut to that width.
    messages << QSharedPointer<NetworkMessage>(new RenewWebApiAccessTokenRequest(17, 5, 1700000000000));
    messages << QSharedPointer<NetworkMessage>(new RenewWebApiAccessTokenResponse(18, bytes));

    // The message families, each from its own samples header.
    messages << text_message_samples::textMessageSampleMessages(text, bytes);
    messages << attachment_samples::attachmentSampleMessages(text, bytes);
    messages << room_samples::roomSampleMessages(text, bytes);
    messages << permission_samples::permissionSampleMessages(text, bytes);
    messages << user_samples::userSampleMessages(text, bytes);
    messages << session_samples::sessionSampleMessages(text, bytes);
    messages << media_samples::mediaSampleMessages(text, bytes);
    messages << administration_samples::administrationSampleMessages(text, bytes);
    return messages;
}

} // namespace

QList<QSharedPointer<NetworkMessage>> sampleMessages()
{
    // 16 bytes that begin with a zero byte: code that took them for a C string would lose them
    // all.
    return build(QStringLiteral("text"), QByteArray::fromHex("00112233445566778899aabbccddeeff"));
}

QList<QSharedPointer<NetworkMessage>> largeSampleMessages()
{
    // 300 is more than 255, so a length kept in a single byte would come back wrong. The repeated
    // character also compresses well, which gives the compressed form something to shrink.
    return build(QString(300, QLatin1Char('x')), QByteArray(300, 'y'));
}
