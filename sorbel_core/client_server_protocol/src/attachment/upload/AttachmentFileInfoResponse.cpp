/*
 * Turns the answer about a stored file into four positional arguments and back. toArgs and
 * fromArgs have to agree on index and width: request id at 0, attachment id at 1, existence flag
 * at 2, byte count at 3. The print form takes the base response's text first and adds the three
 * fields kept here.
 */
#include "attachment/upload/AttachmentFileInfoResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

AttachmentFileInfoResponse::AttachmentFileInfoResponse()
    : Response(NetworkMessageType::AttachmentFileInfoResponse)
{ }

// The base gets a default ResponseError because toArgs has no element for an error; one set here
// would be lost in transfer.
AttachmentFileInfoResponse::AttachmentFileInfoResponse(
    qint32 requestId, qint64 attachmentId, bool isFileExistOnServer, qint64 uploadedPartSize)
    : Response(NetworkMessageType::AttachmentFileInfoResponse, requestId, ResponseError())
    , m_attachmentId(attachmentId)
    , m_isFileExistOnServer(isFileExistOnServer)
    , m_uploadedPartSize(uploadedPartSize)
{ }

AttachmentFileInfoResponse AttachmentFileInfoResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    bool isFileExistOnServer = false;
    qint64 uploadedPartSize = 0;
    // A failed read also gives up a request id that was already read: the default response is
    // built from the message type alone.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &attachmentId)
        || !args.getBool(2, &isFileExistOnServer) || !args.getInt64(3, &uploadedPartSize)) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentFileInfoResponse();
    }
    return AttachmentFileInfoResponse(requestId, attachmentId, isFileExistOnServer, uploadedPartSize);
}

ArgList AttachmentFileInfoResponse::toArgs() const
{
    // Request 7 for attachment 42 with 1024 bytes stored becomes [7, 42, true, 1024].
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_attachmentId);
    args.appendBool(m_isFileExistOnServer);
    args.appendInt64(m_uploadedPartSize);
    return args;
}

QString AttachmentFileInfoResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AttachmentFileInfoResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    builder.addBool(QStringLiteral("m_isFileExistOnServer"), m_isFileExistOnServer);
    builder.add(QStringLiteral("m_uploadedPartSize"), QString::number(m_uploadedPartSize));
    return builder.toString();
}

} // namespace client_server_protocol
