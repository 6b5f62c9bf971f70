/*
 * Converts the notice that one text message was deleted between its object form and a one-element
 * argument list. The two constructors differ in the flag they hand to NetworkMessage, and fromArgs
 * uses the first of them to mark a list it could not read.
 */
#include "text_message/delete/TextMessageDeletedEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// The id stays 0 here, and 0 can also arrive in a well-formed list, so the flag and not the id
// tells a failed read from a real event.
TextMessageDeletedEvent::TextMessageDeletedEvent()
    : NetworkMessage(NetworkMessageType::TextMessageDeletedEvent, true)
{ }

TextMessageDeletedEvent::TextMessageDeletedEvent(qint64 textMessageId)
    : NetworkMessage(NetworkMessageType::TextMessageDeletedEvent, false)
    , m_textMessageId(textMessageId)
{ }

TextMessageDeletedEvent TextMessageDeletedEvent::fromArgs(const ArgList &args)
{
    qint64 textMessageId = 0;
    // The id sits at index 0 because an event has no request id in front of it.
    if (!args.getInt64(0, &textMessageId)) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessageDeletedEvent();
    }
    return TextMessageDeletedEvent(textMessageId);
}

ArgList TextMessageDeletedEvent::toArgs() const
{
    ArgList args;
    args.appendInt64(m_textMessageId);
    return args;
}

QString TextMessageDeletedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TextMessageDeletedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_textMessageId"), QString::number(m_textMessageId));
    return builder.toString();
}

} // namespace client_server_protocol
