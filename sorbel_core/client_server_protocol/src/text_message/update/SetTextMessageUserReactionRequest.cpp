/*
 * Carries a user's reaction to a message between typed fields and the network argument list. The
 * reaction travels as text and is passed through unchanged, with no check that it is an emoji or
 * of its length. The user is not among the arguments, so the receiver has to know the sender from
 * elsewhere. Unreadable lists give the null request.
 */
#include "text_message/update/SetTextMessageUserReactionRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetTextMessageUserReactionRequest::SetTextMessageUserReactionRequest()
    : Request(NetworkMessageType::SetTextMessageUserReactionRequest)
{ }

SetTextMessageUserReactionRequest::SetTextMessageUserReactionRequest(
    qint32 requestId, qint64 textMessageId, const QString &reactionUnicodeText)
    : Request(NetworkMessageType::SetTextMessageUserReactionRequest, requestId)
    , m_textMessageId(textMessageId)
    , m_reactionUnicodeText(reactionUnicodeText)
{ }

SetTextMessageUserReactionRequest SetTextMessageUserReactionRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 textMessageId = reader.readInt64();
    // An empty text is a valid reading that means no reaction, and so must not be treated as an
    // error here.
    const QString reactionUnicodeText = reader.readString();
    if (reader.hasError()) {
        // The reader's text names the kind and the index of the element that failed.
        qCritical() << reader.errorText();
        return SetTextMessageUserReactionRequest();
    }
    // Since empty text is accepted, a request without a reaction differs from the null request by
    // isNull(), not by its text.
    return SetTextMessageUserReactionRequest(requestId, textMessageId, reactionUnicodeText);
}

ArgList SetTextMessageUserReactionRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_textMessageId);
    // Appended even when empty, because fromArgs expects a third element.
    args.appendString(m_reactionUnicodeText);
    return args;
}

QString SetTextMessageUserReactionRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetTextMessageUserReactionRequest::toString")),
        QString());
    builder.add(QStringLiteral("m_requestId"), QString::number(requestId()));
    builder.add(QStringLiteral("m_textMessageId"), QString::number(m_textMessageId));
    builder.add(QStringLiteral("m_reactionUnicodeText"), m_reactionUnicodeText);
    return builder.toString();
}

} // namespace client_server_protocol
