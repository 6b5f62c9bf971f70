#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

#include <QString>

namespace client_server_protocol {

// Gives an attachment's file a new name. Arguments: [Int32 request id, Int64 attachment id,
// String file name]. Its print form carries no request id. Answered by
// RenameAttachmentResponse.
class RenameAttachmentRequest : public Request
{
public:
    RenameAttachmentRequest();
    RenameAttachmentRequest(qint32 requestId, qint64 attachmentId, const QString &attachmentFileName);
    RenameAttachmentRequest(const RenameAttachmentRequest &other) = default;

    static RenameAttachmentRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }
    const QString &attachmentFileName() const { return m_attachmentFileName; }

private:
    qint64 m_attachmentId = 0;
    QString m_attachmentFileName;
};

// Answers a RenameAttachmentRequest. Arguments: [Int32 request id, ByteArray error].
class RenameAttachmentResponse
    : public ResponseWithoutFields<RenameAttachmentResponse, NetworkMessageType::RenameAttachmentResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
