#include "handlers/text_message/SetTextMessagesReadTimestampsRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "core/ResponseError.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "handlers/text_message/TextMessageChangeRoutine.h"

#include <QMap>

#include <algorithm>

namespace network_message_processor_impl {

SetTextMessagesReadTimestampsRequestHandler::SetTextMessagesReadTimestampsRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetTextMessagesReadTimestampsRequestHandler::handle()
{
    const qint64 nowUtcMillis = TextMessageChangeRoutine::nowUtcMillis();
    const QList<qint64> &ids = m_request.textMessageIds();
    const QList<qint64> &readTimestamps = m_request.readTimestamps();
    auto *response = new client_server_protocol::SetTextMessagesReadTimestampsResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
    if (ids.size() > TextMessageResponseBudget::MaxIds) {
        delete response;
        return new client_server_protocol::SetTextMessagesReadTimestampsResponse(m_request.requestId(),
            client_server_protocol::ResponseError(TextMessageResponseBudget::tooManyIdsText(ids.size())));
    }
    if (!readTimestamps.isEmpty() && readTimestamps.size() != ids.size())
        return response;

    QMap<qint64, qint64> readTimestampById;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        qint64 readUtcMillis = nowUtcMillis;
        if (!readTimestamps.isEmpty())
            readUtcMillis = std::max(std::min(readTimestamps.at(i), nowUtcMillis), EarliestReadUtcMillis);
        readTimestampById.insert(ids.at(i), readUtcMillis);
    }
    if (!readTimestampById.isEmpty())
        server()->engine()->textMessageEngine()->setTextMessageReadTimestamps(userId(), readTimestampById);
    return response;
}

} // namespace network_message_processor_impl
