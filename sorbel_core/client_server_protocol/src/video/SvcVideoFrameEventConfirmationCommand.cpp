/*
 * Carries the id of a confirmed frame event and a client timestamp through an argument list. The
 * timestamp is supplied by the caller; no clock is read here, and neither value is checked for
 * range.
 */
#include "video/SvcVideoFrameEventConfirmationCommand.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SvcVideoFrameEventConfirmationCommand::SvcVideoFrameEventConfirmationCommand()
    : NetworkMessage(NetworkMessageType::SvcVideoFrameEventConfirmationCommand, true)
{ }

SvcVideoFrameEventConfirmationCommand::SvcVideoFrameEventConfirmationCommand(
    qint64 svcVideoFrameEventId, qint64 clientUtcTimestampInMillis)
    : NetworkMessage(NetworkMessageType::SvcVideoFrameEventConfirmationCommand, false)
    , m_svcVideoFrameEventId(svcVideoFrameEventId)
    , m_clientUtcTimestampInMillis(clientUtcTimestampInMillis)
{ }

// Zero and negative numbers pass as ordinary values, so a caller tells a failed read by the null
// flag and not by an id of 0. Extra elements are ignored.
SvcVideoFrameEventConfirmationCommand SvcVideoFrameEventConfirmationCommand::fromArgs(const ArgList &args)
{
    qint64 svcVideoFrameEventId = 0;
    qint64 clientUtcTimestampInMillis = 0;
    if (!args.getInt64(0, &svcVideoFrameEventId) || !args.getInt64(1, &clientUtcTimestampInMillis)) {
        qCritical() << "Wrong args:" << args.toString();
        return SvcVideoFrameEventConfirmationCommand();
    }
    return SvcVideoFrameEventConfirmationCommand(svcVideoFrameEventId, clientUtcTimestampInMillis);
}

ArgList SvcVideoFrameEventConfirmationCommand::toArgs() const
{
    ArgList args;
    // The event id goes first and the timestamp second. Because they share the Int64 type, a
    // swapped order would not be caught by the reads in fromArgs(); the confirmation would simply
    // name the wrong event.
    args.appendInt64(m_svcVideoFrameEventId);
    args.appendInt64(m_clientUtcTimestampInMillis);
    return args;
}

QString SvcVideoFrameEventConfirmationCommand::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SvcVideoFrameEventConfirmationCommand::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_svcVideoFrameEventId"), QString::number(m_svcVideoFrameEventId));
    builder.add(
        QStringLiteral("m_clientUtcTimestampInMillis"), QString::number(m_clientUtcTimestampInMillis));
    return builder.toString();
}

} // namespace client_server_protocol
