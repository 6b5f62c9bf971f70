#include "handlers/getters/UserPicturesChecksumRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserPictureEngine.h"
#include "UserSet.h"
#include "UserSliceWalk.h"
#include "UserToRoomRelationEngine.h"
#include "user_picture/UserPicturesChecksumResponse.h"

namespace network_message_processor_impl {

UserPicturesChecksumRequestHandler::UserPicturesChecksumRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void UserPicturesChecksumRequestHandler::startAndDeleteLater()
{
    UserSliceWalk::start(
        server()->engine(), this,
        [this](const UserSet &slice) {
            // Ascending, and above every slice before it, as the walk reads them.
            server()->engine()->userPictureEngine()->addUserPictureLastModifiedByUserIds(
                slice.userIds(), &m_allChecksum);
        },
        [this](UserSliceWalk::Outcome) {
            m_coMemberUserIds
                = server()->engine()->userToRoomRelationEngine()->coMemberUserIdsByUserId(userId()).values();
            addCoMemberSlice();
        });
}

void UserPicturesChecksumRequestHandler::addCoMemberSlice()
{
    const QList<qint64> slice = m_coMemberUserIds.mid(m_coMembersAdded, CoMemberSliceUsers);
    server()->engine()->userPictureEngine()->addUserPictureLastModifiedByUserIds(
        FlatSet<qint64>(slice), &m_byMutualRoomsChecksum);
    m_coMembersAdded += slice.size();
    if (m_coMembersAdded < m_coMemberUserIds.size()) {
        QMetaObject::invokeMethod(
            this, &UserPicturesChecksumRequestHandler::addCoMemberSlice, Qt::QueuedConnection);
        return;
    }
    finalize(new client_server_protocol::UserPicturesChecksumResponse(
        m_request.requestId(), m_byMutualRoomsChecksum.result(), m_allChecksum.result()));
}

} // namespace network_message_processor_impl
