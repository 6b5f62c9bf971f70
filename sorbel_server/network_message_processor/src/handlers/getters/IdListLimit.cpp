#include "handlers/getters/IdListLimit.h"

#include "core/NetworkMessage.h"
#include "core/Request.h"
#include "core/Response.h"
#include "core/ResponseError.h"

#include <QSharedPointer>

namespace network_message_processor_impl {

QString IdListLimit::tooManyIdsText(qsizetype count, qsizetype maxCount)
{
    return QStringLiteral("Too many ids: ") + QString::number(count) + QStringLiteral("; at most ")
        + QString::number(maxCount);
}

client_server_protocol::Response *IdListLimit::tooManyIdsResponse(
    const client_server_protocol::Request &request, qsizetype count, qsizetype maxCount)
{
    const QSharedPointer<client_server_protocol::Response> response
        = client_server_protocol::NetworkMessage::createErrorResponse(
            request, client_server_protocol::ResponseError(tooManyIdsText(count, maxCount)));
    return response.isNull() ? nullptr : static_cast<client_server_protocol::Response *>(response->clone());
}

} // namespace network_message_processor_impl
