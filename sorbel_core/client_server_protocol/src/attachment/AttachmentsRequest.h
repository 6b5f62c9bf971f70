#pragma once

#include "core/Request.h"

#include <QList>

namespace client_server_protocol {

// Asks for attachments by id. Arguments: [Int32 request id, ByteArray ids packed back to
// back, 8 bytes each, little-endian]. A decoded request holds the ids ascending without
// duplicates (1 to 7 bytes left over are ignored); a built one keeps the given order.
// Answered by AttachmentsResponse.
class AttachmentsRequest : public Request
{
public:
    AttachmentsRequest();
    AttachmentsRequest(qint32 requestId, const QList<qint64> &attachmentIds);
    AttachmentsRequest(const AttachmentsRequest &other) = default;

    static AttachmentsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QList<qint64> &attachmentIds() const { return m_attachmentIds; }

private:
    QList<qint64> m_attachmentIds;
};

} // namespace client_server_protocol
