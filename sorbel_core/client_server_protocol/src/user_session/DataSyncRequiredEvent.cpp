/*
 * Represents a signal whose arrival is the whole message, so the null flag is its only state shown
 * here.
 */
#include "user_session/DataSyncRequiredEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

namespace client_server_protocol {

DataSyncRequiredEvent::DataSyncRequiredEvent()
    : NetworkMessage(NetworkMessageType::DataSyncRequiredEvent, true)
{ }

DataSyncRequiredEvent::DataSyncRequiredEvent(bool isNull)
    : NetworkMessage(NetworkMessageType::DataSyncRequiredEvent, isNull)
{ }

DataSyncRequiredEvent DataSyncRequiredEvent::fromArgs(const ArgList &args)
{
    Q_UNUSED(args);
    // The argument is the null flag: false marks the event as received, whereas the default
    // constructor passes true.
    return DataSyncRequiredEvent(false);
}

ArgList DataSyncRequiredEvent::toArgs() const
{
    // The null flag is not written, so a null event and a real one give the same list.
    return ArgList();
}

QString DataSyncRequiredEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::DataSyncRequiredEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    return builder.toString();
}

} // namespace client_server_protocol
