#pragma once

#include "EntityPageList.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a TextMessagePagesRequest: the room's text message id-to-last-modified map cut
// into pages, each with its first id, last id and checksum. Arguments: [Int32 request id,
// Int64 room id, ByteArray pages (the page-list form of NetworkMessageUtil)]. The response
// carries no error element and so cannot report a failure.
class TextMessagePagesResponse : public Response
{
public:
    // The null response: room id 0, no pages.
    TextMessagePagesResponse();
    TextMessagePagesResponse(qint32 requestId, qint64 roomId, const EntityPageList &textMessagePages);
    // A refusal: no entries. The error is for receivers inside the server (the HTTP side);
    // the arguments carry no error element.
    TextMessagePagesResponse(qint32 requestId, const ResponseError &error);
    TextMessagePagesResponse(const TextMessagePagesResponse &other) = default;

    static TextMessagePagesResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const EntityPageList &textMessagePages() const { return m_textMessagePages; }

private:
    qint64 m_roomId = 0;
    EntityPageList m_textMessagePages;
};

} // namespace client_server_protocol
