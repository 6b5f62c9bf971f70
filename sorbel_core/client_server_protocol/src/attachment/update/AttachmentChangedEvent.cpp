/*
 * Converts the notice of a changed attachment between its typed form and a list with one argument,
 * and prints it for logs. The attachment is packed into a single byte array by its own serializer,
 * so decoding can fail at two levels: the argument itself, or the bytes inside it.
 */
#include "attachment/update/AttachmentChangedEvent.h"

#include "core/AttachmentSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// The flag true marks the event as null. This sets an event that could not be decoded apart from a
// valid one whose attachment is null.
AttachmentChangedEvent::AttachmentChangedEvent()
    : NetworkMessage(NetworkMessageType::AttachmentChangedEvent, true)
{ }

AttachmentChangedEvent::AttachmentChangedEvent(const Attachment &attachment)
    : NetworkMessage(NetworkMessageType::AttachmentChangedEvent, false)
    , m_attachment(attachment)
{ }

AttachmentChangedEvent AttachmentChangedEvent::fromArgs(const ArgList &args)
{
    QByteArray attachmentBytes;
    Attachment attachment;
    // The order matters: the serializer is reached after the bytes have been fetched, and a
    // failure of either step ends in the same null event.
    if (!args.getByteArray(0, &attachmentBytes)
        || !AttachmentSerializer::fromByteArray(attachmentBytes, &attachment)) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentChangedEvent();
    }
    return AttachmentChangedEvent(attachment);
}

ArgList AttachmentChangedEvent::toArgs() const
{
    ArgList args;
    args.appendByteArray(AttachmentSerializer::toByteArray(m_attachment));
    return args;
}

QString AttachmentChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AttachmentChangedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_attachment.toString()"), m_attachment.toString());
    return builder.toString();
}

} // namespace client_server_protocol
