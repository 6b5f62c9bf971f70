/*
 * Carries a page size as its sole field beside the request id; there is no room id, as the request
 * is not tied to one room. As the list length decides whether the page size is read, toArgs and
 * fromArgs must agree on the count of elements.
 */
#include "attachment/AttachmentSummaryChecksumsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// Leaves the page size at 0, unlike a decoded list without a page size, which gets
// DefaultAttachmentsPerPage.
AttachmentSummaryChecksumsRequest::AttachmentSummaryChecksumsRequest()
    : Request(NetworkMessageType::AttachmentSummaryChecksumsRequest)
{ }

AttachmentSummaryChecksumsRequest::AttachmentSummaryChecksumsRequest(
    qint32 requestId, qint32 attachmentsPerPage)
    : Request(NetworkMessageType::AttachmentSummaryChecksumsRequest, requestId)
    , m_attachmentsPerPage(attachmentsPerPage)
{ }

AttachmentSummaryChecksumsRequest AttachmentSummaryChecksumsRequest::fromArgs(const ArgList &args)
{
    // The page size is read by an exact count: a longer list keeps the default too.
    constexpr qsizetype SizeWithAttachmentsPerPage = 2;

    qint32 requestId = 0;
    qint32 attachmentsPerPage = DefaultAttachmentsPerPage;
    bool ok = args.getInt32(0, &requestId);
    // [7] gives request 7 with page size 10, and [7, 25] gives page size 25. With two elements the
    // second must be a readable Int32, or the whole message is refused.
    if (ok && args.size() == SizeWithAttachmentsPerPage) {
        ok = args.getInt32(1, &attachmentsPerPage);
    }
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentSummaryChecksumsRequest();
    }
    return AttachmentSummaryChecksumsRequest(requestId, attachmentsPerPage);
}

// Adding a third element here would make fromArgs skip the page size and use 10 without logging an
// error.
ArgList AttachmentSummaryChecksumsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt32(m_attachmentsPerPage);
    return args;
}

QString AttachmentSummaryChecksumsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AttachmentSummaryChecksumsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_attachmentsPerPage"), QString::number(m_attachmentsPerPage));
    return builder.toString();
}

} // namespace client_server_protocol
