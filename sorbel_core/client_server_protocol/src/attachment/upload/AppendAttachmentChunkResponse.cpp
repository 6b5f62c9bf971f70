/*
 * Converts the answer to an uploaded chunk between its typed form and a positional argument list,
 * and prints it for logs. Decoding reads in sequence and accepts lists with or without the
 * trailing outcome, while encoding writes the outcome every time. The slot for the general error
 * stays in the list as a placeholder, so that the arguments after it keep their places.
 */
#include "attachment/upload/AppendAttachmentChunkResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

AppendAttachmentChunkResponse::AppendAttachmentChunkResponse()
    : Response(NetworkMessageType::AppendAttachmentChunkResponse)
{ }

AppendAttachmentChunkResponse::AppendAttachmentChunkResponse(
    qint32 requestId, qint64 attachmentId, AppendAttachmentChunkError chunkError)
    : Response(NetworkMessageType::AppendAttachmentChunkResponse, requestId, ResponseError())
    , m_attachmentId(attachmentId)
    , m_chunkError(chunkError)
{ }

AppendAttachmentChunkResponse AppendAttachmentChunkResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // Required, but its bytes are ignored.
    reader.readByteArray();
    const qint64 attachmentId = reader.readInt64();
    AppendAttachmentChunkError chunkError = AppendAttachmentChunkError::NoError;
    // With request id 7, an empty array and attachment id 42, nothing is left to read and the
    // outcome stays NoError; a fourth argument of 3 makes it WrongChunkOffsetError.
    if (reader.hasNext()) {
        const qint8 chunkErrorValue = reader.readInt8();
        // After a failed read the number is not a real outcome, so it is not converted; the check
        // below then rejects the whole list.
        if (!reader.hasError()) {
            chunkError = AppendAttachmentChunkError::fromInt(chunkErrorValue);
        }
    }
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return AppendAttachmentChunkResponse();
    }
    return AppendAttachmentChunkResponse(requestId, attachmentId, chunkError);
}

ArgList AppendAttachmentChunkResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // Must stay although it is empty: the decoder reads a byte array at this place before it goes
    // on to the attachment id.
    args.appendByteArray(QByteArray());
    args.appendInt64(m_attachmentId);
    args.appendInt8(m_chunkError.value());
    return args;
}

QString AppendAttachmentChunkResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AppendAttachmentChunkResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    builder.add(QStringLiteral("m_error.name()"), m_chunkError.name());
    return builder.toString();
}

} // namespace client_server_protocol
