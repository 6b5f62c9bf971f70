/*
 * Announces a deletion by id alone, as a list of one Int64. Decoding either reads that id or logs
 * the list and returns a default-constructed event.
 */
#include "attachment/delete/AttachmentDeletedEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// The id keeps its initial 0 here, and the true passed to the base marks the event as null.
AttachmentDeletedEvent::AttachmentDeletedEvent()
    : NetworkMessage(NetworkMessageType::AttachmentDeletedEvent, true)
{ }

AttachmentDeletedEvent::AttachmentDeletedEvent(qint64 attachmentId)
    : NetworkMessage(NetworkMessageType::AttachmentDeletedEvent, false)
    , m_attachmentId(attachmentId)
{ }

AttachmentDeletedEvent AttachmentDeletedEvent::fromArgs(const ArgList &args)
{
    qint64 attachmentId = 0;
    // The return value decides, not the id: an id of 0 that was read successfully still makes a
    // normal event.
    if (!args.getInt64(0, &attachmentId)) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentDeletedEvent();
    }
    return AttachmentDeletedEvent(attachmentId);
}

ArgList AttachmentDeletedEvent::toArgs() const
{
    ArgList args;
    args.appendInt64(m_attachmentId);
    return args;
}

QString AttachmentDeletedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AttachmentDeletedEvent::toString")),
        QString());
    // Printed first because the id cannot tell the cases apart: a null event and one decoded with
    // id 0 both show 0.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    return builder.toString();
}

} // namespace client_server_protocol
