/*
 * Wraps a single intercom summary as an event message. Both directions delegate the layout to
 * UserIntercomSummaryArgs, so the event changes its format together with the other users of that
 * class. Being an event and not an answer, it carries no request id.
 */
#include "user_intercom/UserIntercomSummaryChangedEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"
#include "user_intercom/UserIntercomSummaryArgs.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::UserIntercomSummaryArgs;

// fromArgs returns this form on failure. It passes true to NetworkMessage where the constructor
// with a summary passes false.
UserIntercomSummaryChangedEvent::UserIntercomSummaryChangedEvent()
    : NetworkMessage(NetworkMessageType::UserIntercomSummaryChangedEvent, true)
{ }

UserIntercomSummaryChangedEvent::UserIntercomSummaryChangedEvent(
    const UserIntercomSummary &userIntercomSummary)
    : NetworkMessage(NetworkMessageType::UserIntercomSummaryChangedEvent, false)
    , m_userIntercomSummary(userIntercomSummary)
{ }

UserIntercomSummaryChangedEvent UserIntercomSummaryChangedEvent::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    // The summary starts at the very first element. The reader's error has to be checked here,
    // because a failed read otherwise shows only as a null summary.
    const UserIntercomSummary userIntercomSummary = UserIntercomSummaryArgs::read(reader);
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return UserIntercomSummaryChangedEvent();
    }
    return UserIntercomSummaryChangedEvent(userIntercomSummary);
}

ArgList UserIntercomSummaryChangedEvent::toArgs() const
{
    ArgList args;
    // The summary's five elements make up the entire list.
    UserIntercomSummaryArgs::append(m_userIntercomSummary, &args);
    return args;
}

QString UserIntercomSummaryChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserIntercomSummaryChangedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userIntercomSummary.toString()"), m_userIntercomSummary.toString());
    return builder.toString();
}

} // namespace client_server_protocol
