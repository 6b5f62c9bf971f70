#pragma once

#include "RequestHandler.h"
#include "handlers/history_sync/TextMessagesWithAttachmentsPage.h"
#include "text_message/sync/LatestTextMessagesInRoomRequest.h"

#include <QList>

namespace network_message_processor_impl {

// Answers the newest messages of a room above an id with their attachments: at most 1000 (a limit above or
// below 0 means 1000), and, of those, the newest that fit one frame. Messages are read newest first and no
// more of them than the page can take, and one. A frame connection takes the page encoded: it counts in the
// connection's output ledger from the request on, is read once a page build slot is free and built and
// encoded on the thread pool.
class LatestTextMessagesInRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::LatestTextMessagesInRoomRequest;

    explicit LatestTextMessagesInRoomRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    QList<TextMessagesWithAttachmentsPage::Candidate> readNewest() const;

    RequestType m_request;
};

} // namespace network_message_processor_impl
