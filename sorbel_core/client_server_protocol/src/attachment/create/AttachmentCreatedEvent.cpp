/*
 * Wraps one attachment into an event and unwraps it again, with AttachmentSerializer doing the
 * byte conversion. Unlike the requests, the event has no request id, so the attachment sits at
 * position 0 and is the sole element written.
 */
#include "attachment/create/AttachmentCreatedEvent.h"

#include "core/AttachmentSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// Passes true as the base's null flag; the constructor with an attachment passes false, even when
// that attachment is itself null.
AttachmentCreatedEvent::AttachmentCreatedEvent()
    : NetworkMessage(NetworkMessageType::AttachmentCreatedEvent, true)
{ }

AttachmentCreatedEvent::AttachmentCreatedEvent(const Attachment &attachment)
    : NetworkMessage(NetworkMessageType::AttachmentCreatedEvent, false)
    , m_attachment(attachment)
{ }

AttachmentCreatedEvent AttachmentCreatedEvent::fromArgs(const ArgList &args)
{
    QByteArray attachmentBytes;
    Attachment attachment;
    // Success is judged by the serializer's return value and not by the attachment's content, so
    // an accepted null attachment does not take the error path.
    if (!args.getByteArray(0, &attachmentBytes)
        || !AttachmentSerializer::fromByteArray(attachmentBytes, &attachment)) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentCreatedEvent();
    }
    return AttachmentCreatedEvent(attachment);
}

ArgList AttachmentCreatedEvent::toArgs() const
{
    ArgList args;
    args.appendByteArray(AttachmentSerializer::toByteArray(m_attachment));
    return args;
}

QString AttachmentCreatedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AttachmentCreatedEvent::toString")),
        QString());
    // This flag describes the event; the state of the attachment shows in its own text below.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_attachment.toString()"), m_attachment.toString());
    return builder.toString();
}

} // namespace client_server_protocol
