#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

#include <QByteArray>

namespace client_server_protocol {

// Hands over the checksum that the client computed over an attachment's file; the server
// later compares it with its own. Arguments: [Int32 request id, Int64 attachment id,
// ByteArray checksum], neither length nor content checked. Answered by
// SetAttachmentFileChecksumResponse.
class SetAttachmentFileChecksumRequest : public Request
{
public:
    SetAttachmentFileChecksumRequest();
    SetAttachmentFileChecksumRequest(
        qint32 requestId, qint64 attachmentId, const QByteArray &attachmentFileChecksum);
    SetAttachmentFileChecksumRequest(const SetAttachmentFileChecksumRequest &other) = default;

    static SetAttachmentFileChecksumRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }
    const QByteArray &attachmentFileChecksum() const { return m_attachmentFileChecksum; }

private:
    qint64 m_attachmentId = 0;
    QByteArray m_attachmentFileChecksum;
};

// Answers a SetAttachmentFileChecksumRequest. Arguments: [Int32 request id, ByteArray error].
class SetAttachmentFileChecksumResponse : public ResponseWithoutFields<SetAttachmentFileChecksumResponse,
                                              NetworkMessageType::SetAttachmentFileChecksumResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
