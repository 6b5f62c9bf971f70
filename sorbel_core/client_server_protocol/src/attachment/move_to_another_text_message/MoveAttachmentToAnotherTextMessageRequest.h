#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Moves an attachment to another text message. Arguments: [Int32 request id, Int64 id of the
// attachment to move, Int64 id of the text message to move it into]. Its print form carries
// no request id. Answered by MoveAttachmentToAnotherTextMessageResponse.
class MoveAttachmentToAnotherTextMessageRequest : public Request
{
public:
    MoveAttachmentToAnotherTextMessageRequest();
    MoveAttachmentToAnotherTextMessageRequest(
        qint32 requestId, qint64 attachmentIdToBeMoved, qint64 textMessageIdToMoveInto);
    MoveAttachmentToAnotherTextMessageRequest(const MoveAttachmentToAnotherTextMessageRequest &other)
        = default;

    static MoveAttachmentToAnotherTextMessageRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentIdToBeMoved() const { return m_attachmentIdToBeMoved; }
    qint64 textMessageIdToMoveInto() const { return m_textMessageIdToMoveInto; }

private:
    qint64 m_attachmentIdToBeMoved = 0;
    qint64 m_textMessageIdToMoveInto = 0;
};

// Answers a MoveAttachmentToAnotherTextMessageRequest. Arguments: [Int32 request id,
// ByteArray error].
class MoveAttachmentToAnotherTextMessageResponse
    : public ResponseWithoutFields<MoveAttachmentToAnotherTextMessageResponse,
          NetworkMessageType::MoveAttachmentToAnotherTextMessageResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
