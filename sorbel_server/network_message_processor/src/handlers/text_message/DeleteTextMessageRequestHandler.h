#pragma once

#include "RequestHandler.h"
#include "text_message/delete/DeleteTextMessageRequest.h"

#include <QtGlobal>

namespace network_message_processor_impl {

// Deletes a message with its discussion and attachments; a missing id is only logged by the engine and
// answered with success.
//
// A discussion may hold many thousands of comments. So they go a few at a time (at most
// MaxDeletionsPerCall messages per engine call, comments before the message they answer, each
// announced as it goes), and a turn stops making calls once it has worked TurnBudgetMillis: the
// rest follows on later turns, each after the commit of the one before, with other users'
// requests served between. The answer goes once the message itself is deleted.
class DeleteTextMessageRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::DeleteTextMessageRequest;

    static constexpr qsizetype MaxDeletionsPerCall = 200;
    static constexpr qint64 TurnBudgetMillis = 20;

    explicit DeleteTextMessageRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    // Deletes for up to TurnBudgetMillis; then answers or comes back on a later turn.
    void deleteForOneTurn();

    RequestType m_request;
};

} // namespace network_message_processor_impl
