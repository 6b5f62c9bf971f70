#pragma once

#include "EntityIdToLastModifiedMap.h"
#include "tasks/TaskResponse.h"
#include "text_message/sync/TextMessagePagesRequest.h"
#include "text_message/sync/TextMessagePagesResponse.h"

#include <QObject>
#include <QRunnable>

namespace network_message_processor_impl {

// Cuts a room's id-to-last-modified map into checksummed pages on a thread of the global
// pool, working on its own (implicitly shared) copies only. The pool deletes the task after
// run; the response goes with done to whoever is connected (queued to the main thread).
//
// A page list whose answer would not fit one frame is refused with "Too many pages: " and
// the page count.
class CreateTextMessagePagesResponseTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    CreateTextMessagePagesResponseTask(
        const client_server_protocol::TextMessagePagesRequest &request, const EntityIdToLastModifiedMap &map);

    void run() override;

    // The response for the request and map, built on the calling thread.
    static client_server_protocol::TextMessagePagesResponse *createResponse(
        const client_server_protocol::TextMessagePagesRequest &request, const EntityIdToLastModifiedMap &map);

signals:
    void done(
        const network_message_processor_impl::TaskResponse<client_server_protocol::TextMessagePagesResponse>
            &response);

private:
    const client_server_protocol::TextMessagePagesRequest m_request;
    const EntityIdToLastModifiedMap m_map;
};

} // namespace network_message_processor_impl
