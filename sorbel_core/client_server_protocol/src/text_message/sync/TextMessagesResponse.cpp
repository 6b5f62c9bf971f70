/*
 * Packs a set of text messages into an argument list under a size limit and unpacks it again.
 * toArgs may write fewer messages than the response holds; the object itself stays unchanged, and
 * the shortfall shows up only in the log. fromArgs therefore cannot tell a shortened set from a
 * complete one.
 */
#include "text_message/sync/TextMessagesResponse.h"

#include "core/TextMessageSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

TextMessagesResponse::TextMessagesResponse()
    : Response(NetworkMessageType::TextMessagesResponse)
{ }

// The message set stays at its default here, and the error is the only sign of the refusal.
TextMessagesResponse::TextMessagesResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::TextMessagesResponse, requestId, error)
{ }

TextMessagesResponse::TextMessagesResponse(qint32 requestId, const TextMessageSet &textMessages)
    : Response(NetworkMessageType::TextMessagesResponse, requestId, ResponseError())
    , m_textMessages(textMessages)
{ }

TextMessagesResponse TextMessagesResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray textMessagesBytes;
    TextMessageSet textMessages;
    // Element 2 is not looked at.
    if (!args.getInt32(0, &requestId) || !args.getByteArray(1, &textMessagesBytes)
        || !TextMessageSerializer::fromByteArray(textMessagesBytes, &textMessages)) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessagesResponse();
    }
    return TextMessagesResponse(requestId, textMessages);
}

ArgList TextMessagesResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The serialiser reports through this counter how many messages fitted; the check below
    // depends on it.
    int writtenCount = 0;
    const QByteArray textMessagesBytes
        = TextMessageSerializer::toByteArray(m_textMessages, MaxTextMessagesSize, &writtenCount);
    // With 100 messages held and 97 written, the warning reports 3. The list is still completed
    // with the 97.
    if (writtenCount < m_textMessages.size()) {
        qWarning() << m_textMessages.size() - writtenCount
                   << "TextMessages were not serialized due to buffer overflow.";
    }
    args.appendByteArray(textMessagesBytes);
    // Always written empty, never read.
    args.appendByteArray(QByteArray());
    return args;
}

QString TextMessagesResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TextMessagesResponse::toString")),
        Response::toString());
    // This is the number of messages held, which can be higher than the number toArgs writes.
    builder.add(QStringLiteral("m_textMessages.size()"), QString::number(m_textMessages.size()));
    return builder.toString();
}

} // namespace client_server_protocol
