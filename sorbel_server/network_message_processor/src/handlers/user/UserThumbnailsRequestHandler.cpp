#include "handlers/user/UserThumbnailsRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "UserPictureEngine.h"
#include "core/ResponseError.h"
#include "handlers/getters/IdListLimit.h"
#include "user_picture/UserThumbnailsResponse.h"

#include <QMap>

namespace network_message_processor_impl {

UserThumbnailsRequestHandler::UserThumbnailsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *UserThumbnailsRequestHandler::handle()
{
    const qsizetype idCount = m_request.userIds().size();
    if (idCount > IdListLimit::MaxThumbnailIds) {
        return new client_server_protocol::UserThumbnailsResponse(m_request.requestId(),
            client_server_protocol::ResponseError(
                IdListLimit::tooManyIdsText(idCount, IdListLimit::MaxThumbnailIds)));
    }
    UserPictureEngine *pictures = server()->engine()->userPictureEngine();
    QMap<qint64, QByteArray> thumbnails;
    for (const qint64 id : m_request.userIds())
        thumbnails.insert(id, pictures->userThumbnailByUserId(id));
    return new client_server_protocol::UserThumbnailsResponse(m_request.requestId(), thumbnails);
}

} // namespace network_message_processor_impl
