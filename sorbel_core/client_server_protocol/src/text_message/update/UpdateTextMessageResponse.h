#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers an UpdateTextMessageRequest with the id of the updated text message, or with an error
// and the id -1. Arguments: [Int32 request id, ByteArray error, Int64 updated text message
// id], read in sequence.
class UpdateTextMessageResponse : public Response
{
public:
    UpdateTextMessageResponse();
    // The failure reply (also the one the error-response factory builds): no id.
    UpdateTextMessageResponse(qint32 requestId, const ResponseError &error);
    // The success reply.
    UpdateTextMessageResponse(qint32 requestId, qint64 updatedTextMessageId);
    UpdateTextMessageResponse(const UpdateTextMessageResponse &other) = default;

    static UpdateTextMessageResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    // -1 when the response carries no id.
    qint64 updatedTextMessageId() const { return m_updatedTextMessageId; }

private:
    qint64 m_updatedTextMessageId = -1;
};

} // namespace client_server_protocol
