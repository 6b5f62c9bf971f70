/*
 * Packs the publisher's notice into a list holding just the room id, and unpacks it again. It
 * derives from NetworkMessage and not from Request, so it has no request id. fromArgs reports a
 * bad list in the log and by returning the null command.
 */
#include "screen_sharing_and_remote_control/NotifyScreenSharingFinishedCommand.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// The true flag makes this the null command; the other constructor passes false. The room id keeps
// its initial 0, so 0 alone does not tell a null command from a filled one.
NotifyScreenSharingFinishedCommand::NotifyScreenSharingFinishedCommand()
    : NetworkMessage(NetworkMessageType::NotifyScreenSharingFinishedCommand, true)
{ }

NotifyScreenSharingFinishedCommand::NotifyScreenSharingFinishedCommand(qint64 roomId)
    : NetworkMessage(NetworkMessageType::NotifyScreenSharingFinishedCommand, false)
    , m_roomId(roomId)
{ }

NotifyScreenSharingFinishedCommand NotifyScreenSharingFinishedCommand::fromArgs(const ArgList &args)
{
    qint64 roomId = 0;
    // The element must be present and readable as Int64, but its value is not checked: 0 or a
    // negative room id is accepted.
    if (!args.getInt64(0, &roomId)) {
        qCritical() << "Wrong args:" << args.toString();
        return NotifyScreenSharingFinishedCommand();
    }
    return NotifyScreenSharingFinishedCommand(roomId);
}

ArgList NotifyScreenSharingFinishedCommand::toArgs() const
{
    ArgList args;
    args.appendInt64(m_roomId);
    return args;
}

QString NotifyScreenSharingFinishedCommand::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::NotifyScreenSharingFinishedCommand::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    return builder.toString();
}

} // namespace client_server_protocol
