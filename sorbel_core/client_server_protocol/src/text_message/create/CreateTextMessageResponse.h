#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers a CreateTextMessageRequest with the id of the new text message, or with an error
// and the id -1. Arguments: [Int32 request id, ByteArray error, Int64 created text message
// id], read in sequence.
class CreateTextMessageResponse : public Response
{
public:
    CreateTextMessageResponse();
    // The failure reply (also the one the error-response factory builds): no id.
    CreateTextMessageResponse(qint32 requestId, const ResponseError &error);
    // The success reply.
    CreateTextMessageResponse(qint32 requestId, qint64 createdTextMessageId);
    CreateTextMessageResponse(const CreateTextMessageResponse &other) = default;

    static CreateTextMessageResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    // -1 when the response carries no id.
    qint64 createdTextMessageId() const { return m_createdTextMessageId; }

private:
    qint64 m_createdTextMessageId = -1;
};

} // namespace client_server_protocol
