/*
 * Carries a room id and a page size, with the page size optional on reading and present on
 * writing. Decoding depends on the exact length of the list, so the element count is part of the
 * format and not just a result of it.
 */
#include "attachment/AttachmentPagesRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// The page size stays 0 here; DefaultAttachmentsPerPage is applied by fromArgs alone.
AttachmentPagesRequest::AttachmentPagesRequest()
    : Request(NetworkMessageType::AttachmentPagesRequest)
{ }

AttachmentPagesRequest::AttachmentPagesRequest(qint32 requestId, qint64 roomId, qint32 attachmentsPerPage)
    : Request(NetworkMessageType::AttachmentPagesRequest, requestId)
    , m_roomId(roomId)
    , m_attachmentsPerPage(attachmentsPerPage)
{ }

AttachmentPagesRequest AttachmentPagesRequest::fromArgs(const ArgList &args)
{
    // The page size is read by an exact count: a longer list keeps the default too.
    constexpr qsizetype SizeWithAttachmentsPerPage = 3;

    qint32 requestId = 0;
    qint64 roomId = 0;
    qint32 attachmentsPerPage = DefaultAttachmentsPerPage;
    bool ok = args.getInt32(0, &requestId) && args.getInt64(1, &roomId);
    // [7, 42] gives request 7, room 42 and page size 10, while [7, 42, 25] gives page size 25. A
    // third element that is not an Int32 rejects the message and does not fall back to 10.
    if (ok && args.size() == SizeWithAttachmentsPerPage) {
        ok = args.getInt32(2, &attachmentsPerPage);
    }
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentPagesRequest();
    }
    return AttachmentPagesRequest(requestId, roomId, attachmentsPerPage);
}

// Must write exactly three elements. With a fourth one appended, fromArgs would ignore the page
// size and use 10.
ArgList AttachmentPagesRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendInt32(m_attachmentsPerPage);
    return args;
}

QString AttachmentPagesRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AttachmentPagesRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_attachmentsPerPage"), QString::number(m_attachmentsPerPage));
    return builder.toString();
}

} // namespace client_server_protocol
