#pragma once

#include "AttachmentSet.h"
#include "TextMessageSet.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a LatestTextMessagesInRoomRequest with the messages and their attachments.
// Arguments: [Int32 request id, Int64 room id, ByteArray text messages (set form of
// TextMessageSerializer), ByteArray always empty and never read (of any kind), ByteArray
// attachments (set form of AttachmentSerializer)]. The response carries no error element
// and so cannot report a failure.
class LatestTextMessagesInRoomResponse : public Response
{
public:
    LatestTextMessagesInRoomResponse();
    LatestTextMessagesInRoomResponse(qint32 requestId, qint64 roomId, const TextMessageSet &textMessages,
        const AttachmentSet &attachments);
    LatestTextMessagesInRoomResponse(const LatestTextMessagesInRoomResponse &other) = default;

    static LatestTextMessagesInRoomResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const TextMessageSet &textMessages() const { return m_textMessages; }
    const AttachmentSet &attachments() const { return m_attachments; }

private:
    qint64 m_roomId = 0;
    TextMessageSet m_textMessages;
    AttachmentSet m_attachments;
};

} // namespace client_server_protocol
