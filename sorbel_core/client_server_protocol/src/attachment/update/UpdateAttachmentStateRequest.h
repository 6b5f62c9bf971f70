#pragma once

#include "AttachmentState.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Reports a new state of an attachment (while the client computes the file's checksum or
// uploads it, or when either fails). Arguments: [Int32 request id, Int64 attachment id, Int8
// AttachmentState]; a number outside the enumeration is logged there and read as Initial.
// Answered by UpdateAttachmentStateResponse.
class UpdateAttachmentStateRequest : public Request
{
public:
    UpdateAttachmentStateRequest();
    UpdateAttachmentStateRequest(qint32 requestId, qint64 attachmentId, AttachmentState attachmentState);
    UpdateAttachmentStateRequest(const UpdateAttachmentStateRequest &other) = default;

    static UpdateAttachmentStateRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }
    AttachmentState attachmentState() const { return m_attachmentState; }

private:
    qint64 m_attachmentId = 0;
    AttachmentState m_attachmentState = AttachmentState::Initial;
};

// Answers an UpdateAttachmentStateRequest. Arguments: [Int32 request id, ByteArray error].
class UpdateAttachmentStateResponse : public ResponseWithoutFields<UpdateAttachmentStateResponse,
                                          NetworkMessageType::UpdateAttachmentStateResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
