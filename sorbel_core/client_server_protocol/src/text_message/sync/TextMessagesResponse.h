#pragma once

#include "TextMessageSet.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a TextMessagesRequest with the text messages of the requested ids. Arguments:
// [Int32 request id, ByteArray text messages (set form of TextMessageSerializer), ByteArray
// always empty and never read]. The text message element is capped below the frame
// payload limit: messages that do not fit are left out, from the highest id down, with a
// Warning. The response carries no error element and so cannot report a failure.
class TextMessagesResponse : public Response
{
public:
    // The most bytes the text message element may take: 0.9 of the 8 MiB frame payload.
    static constexpr int MaxTextMessagesSize = 7549747;

    TextMessagesResponse();
    TextMessagesResponse(qint32 requestId, const TextMessageSet &textMessages);
    // A refusal: no entries. The error is for receivers inside the server (the HTTP side);
    // the arguments carry no error element.
    TextMessagesResponse(qint32 requestId, const ResponseError &error);
    TextMessagesResponse(const TextMessagesResponse &other) = default;

    static TextMessagesResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const TextMessageSet &textMessages() const { return m_textMessages; }

private:
    TextMessageSet m_textMessages;
};

} // namespace client_server_protocol
