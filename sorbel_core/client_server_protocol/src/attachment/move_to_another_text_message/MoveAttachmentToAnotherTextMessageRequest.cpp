/*
 * Carries the two ids needed to reassign an attachment: the attachment and the text message that
 * is to receive it. The text message it currently belongs to is not part of the request. The ids
 * pass through unchanged in both directions, and an unreadable list is logged and replaced by a
 * default-constructed request.
 */
#include "attachment/move_to_another_text_message/MoveAttachmentToAnotherTextMessageRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

MoveAttachmentToAnotherTextMessageRequest::MoveAttachmentToAnotherTextMessageRequest()
    : Request(NetworkMessageType::MoveAttachmentToAnotherTextMessageRequest)
{ }

// Both ids have the same type, so the compiler accepts them in either order; the attachment comes
// first, then the target.
MoveAttachmentToAnotherTextMessageRequest::MoveAttachmentToAnotherTextMessageRequest(
    qint32 requestId, qint64 attachmentIdToBeMoved, qint64 textMessageIdToMoveInto)
    : Request(NetworkMessageType::MoveAttachmentToAnotherTextMessageRequest, requestId)
    , m_attachmentIdToBeMoved(attachmentIdToBeMoved)
    , m_textMessageIdToMoveInto(textMessageIdToMoveInto)
{ }

MoveAttachmentToAnotherTextMessageRequest MoveAttachmentToAnotherTextMessageRequest::fromArgs(
    const ArgList &args)
{
    qint32 requestId = 0;
    qint64 attachmentIdToBeMoved = 0;
    qint64 textMessageIdToMoveInto = 0;
    // Reading stops at the first failure, and nothing read so far is kept.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &attachmentIdToBeMoved)
        || !args.getInt64(2, &textMessageIdToMoveInto)) {
        qCritical() << "Wrong args:" << args.toString();
        return MoveAttachmentToAnotherTextMessageRequest();
    }
    return MoveAttachmentToAnotherTextMessageRequest(
        requestId, attachmentIdToBeMoved, textMessageIdToMoveInto);
}

ArgList MoveAttachmentToAnotherTextMessageRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // Moving attachment 12 into text message 40 with request id 5 gives [5, 12, 40]. Exchanged,
    // the two ids would still decode, but would ask to move attachment 40 into message 12.
    args.appendInt64(m_attachmentIdToBeMoved);
    args.appendInt64(m_textMessageIdToMoveInto);
    return args;
}

QString MoveAttachmentToAnotherTextMessageRequest::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(
            QStringLiteral("client_server_protocol::MoveAttachmentToAnotherTextMessageRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_attachmentIdToBeMoved"), QString::number(m_attachmentIdToBeMoved));
    builder.add(QStringLiteral("m_textMessageIdToMoveInto"), QString::number(m_textMessageIdToMoveInto));
    return builder.toString();
}

} // namespace client_server_protocol
