/*
 * Turns the three echo switches into a positional list of Bools and back. The list has no names,
 * so reading and writing must keep the same order: voice, screen sharing, video. Read errors are
 * collected in the reader and looked at once, after the last read.
 */
#include "UserSessionDiagnosticSettings.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

UserSessionDiagnosticSettings::UserSessionDiagnosticSettings() = default;

UserSessionDiagnosticSettings::UserSessionDiagnosticSettings(
    bool isVoiceEchoEnabled, bool isScreenSharingEchoEnabled, bool isVideoEchoEnabled)
    : m_isNull(false)
    , m_isVoiceEchoEnabled(isVoiceEchoEnabled)
    , m_isScreenSharingEchoEnabled(isScreenSharingEchoEnabled)
    , m_isVideoEchoEnabled(isVideoEchoEnabled)
{ }

UserSessionDiagnosticSettings UserSessionDiagnosticSettings::fromByteArray(const QByteArray &data)
{
    ArgReader reader(data);
    // Read one statement at a time into locals, because C++ leaves open the order in which the
    // arguments of one call are evaluated.
    const bool isVoiceEchoEnabled = reader.readBool();
    const bool isScreenSharingEchoEnabled = reader.readBool();
    // The third Bool is optional, so its absence must be found with hasNext() before reading; a
    // plain readBool() would turn the two-switch form into an error.
    const bool isVideoEchoEnabled = reader.hasNext() ? reader.readBool() : false;
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return UserSessionDiagnosticSettings();
    }
    return UserSessionDiagnosticSettings(isVoiceEchoEnabled, isScreenSharingEchoEnabled, isVideoEchoEnabled);
}

// Null settings are written as three false values and come back as settings that are not null.
QByteArray UserSessionDiagnosticSettings::toByteArray() const
{
    ArgList args;
    args.appendBool(m_isVoiceEchoEnabled);
    args.appendBool(m_isScreenSharingEchoEnabled);
    args.appendBool(m_isVideoEchoEnabled);
    return args.toByteArray();
}

QString UserSessionDiagnosticSettings::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("UserSessionDiagnosticSettings::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.addBool(QStringLiteral("m_isVoiceEchoEnabled"), m_isVoiceEchoEnabled);
    builder.addBool(QStringLiteral("m_isScreenSharingEchoEnabled"), m_isScreenSharingEchoEnabled);
    builder.addBool(QStringLiteral("m_isVideoEchoEnabled"), m_isVideoEchoEnabled);
    return builder.toString();
}
