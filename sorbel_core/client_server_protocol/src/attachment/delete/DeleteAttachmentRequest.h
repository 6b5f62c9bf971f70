#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Deletes an attachment. Arguments: [Int32 request id, Int64 attachment id]. Its print form
// carries no request id.
class DeleteAttachmentRequest : public Request
{
public:
    DeleteAttachmentRequest();
    DeleteAttachmentRequest(qint32 requestId, qint64 attachmentId);
    DeleteAttachmentRequest(const DeleteAttachmentRequest &other) = default;

    static DeleteAttachmentRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }

private:
    qint64 m_attachmentId = 0;
};

// Answers a DeleteAttachmentRequest. Arguments: [Int32 request id, ByteArray error].
class DeleteAttachmentResponse
    : public ResponseWithoutFields<DeleteAttachmentResponse, NetworkMessageType::DeleteAttachmentResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
