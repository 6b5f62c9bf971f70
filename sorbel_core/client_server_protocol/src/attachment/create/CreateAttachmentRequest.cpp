/*
 * Packs the description of a new attachment into five positional arguments and unpacks it on the
 * other side. Just the file's name and size travel here, not its content. Decoding is all or
 * nothing: one unreadable element discards the others and gives a default-constructed request.
 */
#include "attachment/create/CreateAttachmentRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

CreateAttachmentRequest::CreateAttachmentRequest()
    : Request(NetworkMessageType::CreateAttachmentRequest)
{ }

CreateAttachmentRequest::CreateAttachmentRequest(
    qint32 requestId, qint64 roomId, qint64 textMessageId, const QString &fileName, qint64 fileSize)
    : Request(NetworkMessageType::CreateAttachmentRequest, requestId)
    , m_roomId(roomId)
    , m_textMessageId(textMessageId)
    , m_fileName(fileName)
    , m_fileSize(fileSize)
{ }

CreateAttachmentRequest CreateAttachmentRequest::fromArgs(const ArgList &args)
{
    // These starting values never reach a decoded request, since it is built after all five reads
    // have succeeded.
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 textMessageId = 0;
    QString fileName;
    qint64 fileSize = 0;
    // The check covers whether each element can be read, not what it holds, so a text message id
    // of -1 passes through unchanged for the receiver to interpret.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId) || !args.getInt64(2, &textMessageId)
        || !args.getString(3, &fileName) || !args.getInt64(4, &fileSize)) {
        qCritical() << "Wrong args:" << args.toString();
        return CreateAttachmentRequest();
    }
    return CreateAttachmentRequest(requestId, roomId, textMessageId, fileName, fileSize);
}

ArgList CreateAttachmentRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // Room id and text message id are both Int64, so swapping these two appends would still decode
    // without an error but with the ids exchanged. Keep the order equal to the positions in
    // fromArgs.
    args.appendInt64(m_roomId);
    args.appendInt64(m_textMessageId);
    args.appendString(m_fileName);
    args.appendInt64(m_fileSize);
    return args;
}

QString CreateAttachmentRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::CreateAttachmentRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    // The text message before the room, unlike the wire order.
    builder.add(QStringLiteral("m_textMessageId"), QString::number(m_textMessageId));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_fileName"), m_fileName);
    builder.add(QStringLiteral("m_fileSize"), QString::number(m_fileSize));
    return builder.toString();
}

} // namespace client_server_protocol
