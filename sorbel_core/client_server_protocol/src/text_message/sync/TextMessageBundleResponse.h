#pragma once

#include "AttachmentSet.h"
#include "TextMessageSet.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a TextMessageBundleRequest with text messages and their attachments. Arguments:
// [Int32 request id, ByteArray text messages (set form of TextMessageSerializer), ByteArray
// attachments (set form of AttachmentSerializer)], read in sequence. Payload bytes that the
// serialisers reject make the response null; the serialiser's line is the only one logged
// then. The response carries no error element and so cannot report a failure.
class TextMessageBundleResponse : public Response
{
public:
    TextMessageBundleResponse();
    TextMessageBundleResponse(
        qint32 requestId, const TextMessageSet &textMessages, const AttachmentSet &attachments);
    TextMessageBundleResponse(const TextMessageBundleResponse &other) = default;

    static TextMessageBundleResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const TextMessageSet &textMessages() const { return m_textMessages; }
    const AttachmentSet &attachments() const { return m_attachments; }

private:
    TextMessageSet m_textMessages;
    AttachmentSet m_attachments;
};

} // namespace client_server_protocol
