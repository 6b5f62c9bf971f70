/*
 * Converts attachments and attachment sets to bytes and back. A single attachment is a sequence of
 * ten values, written through an ArgList and read through an ArgReader in the same order, with the
 * properties nested as bytes of their own. The set overloads hand the single ones to
 * EntityListBytes as converters for the elements. Both readers assign the output only on success.
 */
#include "core/AttachmentSerializer.h"

#include "impl/EntityListBytes.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::EntityListBytes;

QByteArray AttachmentSerializer::toByteArray(const Attachment &attachment)
{
    // A null attachment is stored as empty bytes, which fromByteArray turns back into a default
    // Attachment.
    if (attachment.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.appendInt64(attachment.attachmentId());
    args.appendInt64(attachment.textMessageId());
    args.appendInt64(attachment.roomId());
    args.appendInt8(qint8(attachment.attachmentState().value()));
    args.appendString(attachment.fileName());
    args.appendInt64(attachment.fileSize());
    args.appendByteArray(attachment.fileChecksum());
    args.appendByteArray(attachment.properties().toByteArray());
    args.appendInt64(attachment.createdUtcMillis());
    args.appendInt64(attachment.lastModifiedUtcMillis());
    return args.toByteArray();
}

bool AttachmentSerializer::fromByteArray(const QByteArray &bytes, Attachment *out)
{
    // Empty bytes are a valid value here and have to be caught before the reader, which would look
    // for ten values in them.
    if (bytes.isEmpty()) {
        *out = Attachment();
        return true;
    }
    ArgReader reader(bytes);
    const qint64 attachmentId = reader.readInt64();
    const qint64 textMessageId = reader.readInt64();
    const qint64 roomId = reader.readInt64();
    // Kept as a number for now; it becomes an AttachmentState only after the error check.
    const qint8 attachmentState = reader.readInt8();
    const QString fileName = reader.readString();
    const qint64 fileSize = reader.readInt64();
    const QByteArray fileChecksum = reader.readByteArray();
    const QByteArray properties = reader.readByteArray();
    const qint64 createdUtcMillis = reader.readInt64();
    const qint64 lastModifiedUtcMillis = reader.readInt64();
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    *out = Attachment(attachmentId, textMessageId, roomId, AttachmentState::fromInt(attachmentState),
        fileName, fileSize, fileChecksum, AttachmentProperties::fromByteArray(properties), createdUtcMillis,
        lastModifiedUtcMillis);
    return true;
}

QByteArray AttachmentSerializer::toByteArray(const AttachmentSet &attachments)
{
    // The overload for a single attachment is the one passed on.
    return EntityListBytes::write<Attachment>(attachments.attachments(), &AttachmentSerializer::toByteArray);
}

bool AttachmentSerializer::fromByteArray(const QByteArray &bytes, AttachmentSet *out)
{
    // Collected in a local list, so a failure part of the way leaves the caller's set as it was.
    QList<Attachment> attachments;
    if (!EntityListBytes::read<Attachment>(bytes, &attachments, &AttachmentSerializer::fromByteArray)) {
        return false;
    }
    *out = AttachmentSet(attachments);
    return true;
}

} // namespace client_server_protocol
