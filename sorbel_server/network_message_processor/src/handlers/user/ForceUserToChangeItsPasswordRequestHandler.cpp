/*
 * Resets a user's password to a random one. With a directory server enabled it refuses; otherwise
 * it generates the password, lets UserChangeRoutine::rewriteUser store the hash and the
 * forced-change flag together, and returns the clear text to the requester. An error from the
 * rewrite is passed on as the answer's error.
 */
#include "handlers/user/ForceUserToChangeItsPasswordRequestHandler.h"

#include "DirectoryServerOptions.h"
#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "User.h"
#include "core/ResponseError.h"
#include "handlers/user/UserChangeRoutine.h"
#include "user/update/ForceUserToChangeItsPasswordResponse.h"

namespace network_message_processor_impl {

ForceUserToChangeItsPasswordRequestHandler::ForceUserToChangeItsPasswordRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *ForceUserToChangeItsPasswordRequestHandler::handle()
{
    using client_server_protocol::ForceUserToChangeItsPasswordResponse;
    using client_server_protocol::ResponseError;
    Engine *engine = server()->engine();
    const qint64 targetUserId = m_request.userId();
    // Passwords of a directory server's users live in the directory.
    if (engine->serverPropertyEngine()->directoryServerOptions().isDirectoryServerEnabled()) {
        // Refused before a password is generated, so the account stays as it was.
        return new ForceUserToChangeItsPasswordResponse(m_request.requestId(),
            ResponseError(QStringLiteral("User password reset is not available when using Directory Server")),
            targetUserId, QString());
    }
    // The temporary password exists in clear only here and in the response.
    const QString temporaryPassword = UserChangeRoutine::randomPassword(UserChangeRoutine::LetterCase::Upper);
    // The change captures locals by reference, so it must run before rewriteUser returns and must
    // not be kept for later.
    const ResponseError error = UserChangeRoutine::rewriteUser(engine, targetUserId, [&](User &user) {
        user.setPasswordHash(User::hashPassword(temporaryPassword));
        UserProperties properties = user.properties();
        properties.m_isUserForcedToChangeItsPassword = true;
        user.setProperties(properties);
    });
    // After a failed rewrite the password is withheld, as the account was not given it.
    return new ForceUserToChangeItsPasswordResponse(
        m_request.requestId(), error, targetUserId, error.isError() ? QString() : temporaryPassword);
}

} // namespace network_message_processor_impl
