/*
 * Moves a request id and a recipient address between the object form and a two-element argument
 * list. The address is carried as plain text and is not checked here for being empty or malformed,
 * neither when the request is built nor when it is read.
 */
#include "server_property/SendTestEmailRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SendTestEmailRequest::SendTestEmailRequest()
    : Request(NetworkMessageType::SendTestEmailRequest)
{ }

SendTestEmailRequest::SendTestEmailRequest(qint32 requestId, const QString &recipientEmailAddress)
    : Request(NetworkMessageType::SendTestEmailRequest, requestId)
    , m_recipientEmailAddress(recipientEmailAddress)
{ }

// Draws a fresh id and hands over to the constructor above, so the message type and the address
// are set in one place.
SendTestEmailRequest::SendTestEmailRequest(const QString &recipientEmailAddress)
    : SendTestEmailRequest(nextRequestId(), recipientEmailAddress)
{ }

SendTestEmailRequest SendTestEmailRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    // Same order as in toArgs(): the id, then the address. The error check waits until both are
    // read, so a list that holds an id but no address is refused as a whole.
    const qint32 requestId = reader.readInt32();
    const QString recipientEmailAddress = reader.readString();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SendTestEmailRequest();
    }
    return SendTestEmailRequest(requestId, recipientEmailAddress);
}

ArgList SendTestEmailRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendString(m_recipientEmailAddress);
    return args;
}

QString SendTestEmailRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SendTestEmailRequest::toString")),
        QString());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_recipientEmailAddress"), m_recipientEmailAddress);
    return builder.toString();
}

} // namespace client_server_protocol
