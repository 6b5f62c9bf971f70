/*
 * Moves a progress report, an attachment id with a byte count, into an argument list and back.
 * There is no request id, so the attachment id stands at index 0. Input that cannot be read ends
 * in the default event, which toString makes visible through the null flag.
 */
#include "attachment/upload/AttachmentUploadProgressEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// Passes true where the constructor with values passes false. Without that difference a failed
// parse would look like a real report of 0 bytes for attachment 0.
AttachmentUploadProgressEvent::AttachmentUploadProgressEvent()
    : NetworkMessage(NetworkMessageType::AttachmentUploadProgressEvent, true)
{ }

AttachmentUploadProgressEvent::AttachmentUploadProgressEvent(qint64 attachmentId, qint64 numberOfBytesDone)
    : NetworkMessage(NetworkMessageType::AttachmentUploadProgressEvent, false)
    , m_attachmentId(attachmentId)
    , m_numberOfBytesDone(numberOfBytesDone)
{ }

AttachmentUploadProgressEvent AttachmentUploadProgressEvent::fromArgs(const ArgList &args)
{
    qint64 attachmentId = 0;
    qint64 numberOfBytesDone = 0;
    // Both elements are Int64, so a swapped pair would still be read without an error; position
    // alone tells id and count apart.
    if (!args.getInt64(0, &attachmentId) || !args.getInt64(1, &numberOfBytesDone)) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentUploadProgressEvent();
    }
    return AttachmentUploadProgressEvent(attachmentId, numberOfBytesDone);
}

ArgList AttachmentUploadProgressEvent::toArgs() const
{
    ArgList args;
    args.appendInt64(m_attachmentId);
    args.appendInt64(m_numberOfBytesDone);
    return args;
}

QString AttachmentUploadProgressEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AttachmentUploadProgressEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    builder.add(QStringLiteral("m_numberOfBytesDone"), QString::number(m_numberOfBytesDone));
    return builder.toString();
}

} // namespace client_server_protocol
