#pragma once

#include "TextMessagePriority.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Sets the priority of a text message. Arguments: [Int32 request id, Int64 text message id,
// Int8 TextMessagePriority], read in sequence; a value outside the enumeration is logged and read as
// Normal. The print form has no null item: a null request shows its field values.
class SetTextMessagePriorityRequest : public Request
{
public:
    // The null request: text message id -1, Normal.
    SetTextMessagePriorityRequest();
    SetTextMessagePriorityRequest(
        qint32 requestId, qint64 textMessageId, TextMessagePriority textMessagePriority);
    SetTextMessagePriorityRequest(const SetTextMessagePriorityRequest &other) = default;

    static SetTextMessagePriorityRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 textMessageId() const { return m_textMessageId; }
    TextMessagePriority textMessagePriority() const { return m_textMessagePriority; }

private:
    qint64 m_textMessageId = -1;
    TextMessagePriority m_textMessagePriority = TextMessagePriority::Normal;
};

// Answers a SetTextMessagePriorityRequest. Arguments: [Int32 request id, ByteArray error].
class SetTextMessagePriorityResponse : public ResponseWithoutFields<SetTextMessagePriorityResponse,
                                           NetworkMessageType::SetTextMessagePriorityResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
