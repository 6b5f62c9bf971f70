#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Deletes a text message. Arguments: [Int32 request id, Int64 text message id]. Its print
// form carries no request id.
class DeleteTextMessageRequest : public Request
{
public:
    DeleteTextMessageRequest();
    DeleteTextMessageRequest(qint32 requestId, qint64 textMessageId);
    DeleteTextMessageRequest(const DeleteTextMessageRequest &other) = default;

    static DeleteTextMessageRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 textMessageId() const { return m_textMessageId; }

private:
    qint64 m_textMessageId = 0;
};

// Answers a DeleteTextMessageRequest. Arguments: [Int32 request id, ByteArray error].
class DeleteTextMessageResponse
    : public ResponseWithoutFields<DeleteTextMessageResponse, NetworkMessageType::DeleteTextMessageResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
