#pragma once

#include "TextMessageType.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Sets the type (regular message, issue or meeting) of a text message. Arguments: [Int32 request id, Int64
// text message id, Int16 TextMessageType], read in sequence; a value outside the enumeration is logged and
// read as Regular. The print form has no null item: a null request shows its field values.
class SetTextMessageTypeRequest : public Request
{
public:
    // The null request: text message id -1, Regular.
    SetTextMessageTypeRequest();
    SetTextMessageTypeRequest(qint32 requestId, qint64 textMessageId, TextMessageType textMessageType);
    SetTextMessageTypeRequest(const SetTextMessageTypeRequest &other) = default;

    static SetTextMessageTypeRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 textMessageId() const { return m_textMessageId; }
    TextMessageType textMessageType() const { return m_textMessageType; }

private:
    qint64 m_textMessageId = -1;
    TextMessageType m_textMessageType = TextMessageType::Regular;
};

// Answers a SetTextMessageTypeRequest. Arguments: [Int32 request id, ByteArray error].
class SetTextMessageTypeResponse
    : public ResponseWithoutFields<SetTextMessageTypeResponse, NetworkMessageType::SetTextMessageTypeResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
