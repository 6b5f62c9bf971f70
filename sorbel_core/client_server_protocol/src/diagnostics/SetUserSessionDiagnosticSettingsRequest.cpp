/*
 * Carries a session's diagnostic settings to and from an argument list, where they sit as one byte
 * array after the request id. The list and the settings inside it fail separately: a bad list
 * gives the null request, while bad settings leave a valid request that holds null settings. Code
 * that uses the request therefore needs to consider both states.
 */
#include "diagnostics/SetUserSessionDiagnosticSettingsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SetUserSessionDiagnosticSettingsRequest::SetUserSessionDiagnosticSettingsRequest()
    : Request(NetworkMessageType::SetUserSessionDiagnosticSettingsRequest)
{ }

SetUserSessionDiagnosticSettingsRequest::SetUserSessionDiagnosticSettingsRequest(
    qint32 requestId, const UserSessionDiagnosticSettings &userSessionDiagnosticSettings)
    : Request(NetworkMessageType::SetUserSessionDiagnosticSettingsRequest, requestId)
    , m_userSessionDiagnosticSettings(userSessionDiagnosticSettings)
{ }

SetUserSessionDiagnosticSettingsRequest SetUserSessionDiagnosticSettingsRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray settingsBytes;
    // Only the presence and type of the two elements are checked here, not the content of the
    // bytes. An empty byte array passes and yields null settings.
    if (!args.getInt32(0, &requestId) || !args.getByteArray(1, &settingsBytes)) {
        qCritical() << "Wrong args:" << args.toString();
        return SetUserSessionDiagnosticSettingsRequest();
    }
    // Unreadable settings are logged by their reader and read as the null settings.
    return SetUserSessionDiagnosticSettingsRequest(
        requestId, UserSessionDiagnosticSettings::fromByteArray(settingsBytes));
}

// Together with fromArgs this keeps null settings null over a round trip, so both methods must
// agree on what empty bytes mean.
ArgList SetUserSessionDiagnosticSettingsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // Null settings (unreadable ones included) go out as empty bytes, which read back as
    // null settings: a request decoded once encodes and decodes to itself.
    args.appendByteArray(m_userSessionDiagnosticSettings.isNull()
            ? QByteArray()
            : m_userSessionDiagnosticSettings.toByteArray());
    return args;
}

QString SetUserSessionDiagnosticSettingsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetUserSessionDiagnosticSettingsRequest::toString")),
        QString());
    // This flag describes the request alone. A request with null settings prints false here, and
    // the state of the settings shows in their own text below.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_userSessionDiagnosticSettings.toString()"),
        m_userSessionDiagnosticSettings.toString());
    return builder.toString();
}

} // namespace client_server_protocol
