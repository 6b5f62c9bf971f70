/*
 * Converts the login request to an argument list and back, and prints it for logs. Reading goes by
 * fixed positions and by the size of the list, so that shorter lists are still accepted with
 * default values. toArgs writes the full list of six elements, whose order must match those
 * positions. The password and the device token are kept out of the log lines.
 */
#include "handshake_login_logout/LoginRequest.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

// Positions of the password and the device token.
constexpr int PasswordPosition = 2;
constexpr int ClientDeviceTokenPosition = 4;

// Lists from older clients stop after the password, or after the device token.
constexpr int MinSizeWithClientType = 5;
constexpr int MinSizeWithSignedFlag = 6;

} // namespace

LoginRequest::LoginRequest()
    : Request(NetworkMessageType::LoginRequest)
{ }

LoginRequest::LoginRequest(qint32 requestId, const QString &userName, const QString &password,
    ClientType clientType, const QString &clientDeviceToken, bool isClientSignedByProductionCertificate)
    : Request(NetworkMessageType::LoginRequest, requestId)
    , m_userName(userName)
    , m_password(password)
    , m_clientType(clientType)
    , m_clientDeviceToken(clientDeviceToken)
    , m_isClientSignedByProductionCertificate(isClientSignedByProductionCertificate)
{ }

LoginRequest LoginRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QString userName;
    QString password;
    qint8 clientTypeValue = ClientType::Unknown;
    QString clientDeviceToken;
    // Stays true for lists of fewer than six elements. The member itself starts as false, so a
    // request from the default constructor differs in this.
    bool isClientSignedByProductionCertificate = true;

    // The chain stops at the first element that is missing or of the wrong type, and ok then keeps
    // the later blocks from running.
    bool ok = args.getInt32(0, &requestId) && args.getString(1, &userName)
        && args.getString(PasswordPosition, &password);
    // Three elements leave the client type Unknown and the token empty. With four, the client type
    // is not read either, because it counts only together with the token; five give both.
    if (ok && args.size() >= MinSizeWithClientType) {
        ok = args.getInt8(3, &clientTypeValue)
            && args.getString(ClientDeviceTokenPosition, &clientDeviceToken);
    }
    if (ok && args.size() >= MinSizeWithSignedFlag) {
        ok = args.getBool(5, &isClientSignedByProductionCertificate);
    }
    if (!ok) {
        // A list that failed may still hold the password at position 2, so its texts must not be
        // printed.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return LoginRequest();
    }
    return LoginRequest(requestId, userName, password, ClientType::fromInt(clientTypeValue),
        clientDeviceToken, isClientSignedByProductionCertificate);
}

ArgList LoginRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendString(m_userName);
    // The password goes into the list as it is, so a caller must not log the result with its plain
    // toString().
    args.appendString(m_password);
    args.appendInt8(static_cast<qint8>(m_clientType.value()));
    args.appendString(m_clientDeviceToken);
    args.appendBool(m_isClientSignedByProductionCertificate);
    return args;
}

QString LoginRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::LoginRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_userName"), m_userName);
    builder.add(QStringLiteral("m_clientType.name()"), m_clientType.name());
    // The device token is a credential of the push services: only its length is shown.
    builder.add(
        QStringLiteral("m_clientDeviceToken.length()"), QString::number(m_clientDeviceToken.length()));
    builder.addBool(
        QStringLiteral("m_isClientSignedByProductionCertificate"), m_isClientSignedByProductionCertificate);
    return builder.toString();
}

} // namespace client_server_protocol
