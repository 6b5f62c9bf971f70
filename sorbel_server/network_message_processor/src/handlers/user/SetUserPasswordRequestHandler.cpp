/*
 * Changes a password after four checks in a fixed order: the target exists, the requester exists,
 * the current password matches unless the requester is an administrator, and the new password is
 * acceptable. The first failure is answered with its own error and nothing is rewritten.
 */
#include "handlers/user/SetUserPasswordRequestHandler.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "core/ResponseError.h"
#include "handlers/user/UserChangeRoutine.h"
#include "input_validators/PasswordInputValidator.h"
#include "user/update/SetUserPasswordResponse.h"

namespace network_message_processor_impl {

SetUserPasswordRequestHandler::SetUserPasswordRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetUserPasswordRequestHandler::handle()
{
    using client_server_protocol::ResponseError;
    using client_server_protocol::SetUserPasswordResponse;
    Engine *engine = server()->engine();
    const qint64 targetUserId = m_request.userId();
    const User target = engine->userEngine()->userByUserId(targetUserId);
    if (target.isNull()) {
        return new SetUserPasswordResponse(m_request.requestId(),
            ResponseError(EngineErrorText::userNotFoundByUserId(targetUserId)), targetUserId);
    }
    // userId() is the one asking, m_request.userId() the one whose password changes; they may be
    // the same account. The administrator flag is read from the stored requester, not from the
    // request.
    const User requester = engine->userEngine()->userByUserId(userId());
    if (requester.isNull()) {
        return new SetUserPasswordResponse(m_request.requestId(),
            ResponseError(EngineErrorText::userNotFoundByUserId(userId())), targetUserId);
    }
    // An administrator may set anybody's password without knowing the current one.
    if (!requester.isAdmin() && User::hashPassword(m_request.currentPassword()) != target.passwordHash()) {
        // The comparison is with the target's hash, so a non-administrator naming another account
        // needs that account's password. It relies on hashPassword giving equal results for equal
        // input.
        return new SetUserPasswordResponse(m_request.requestId(),
            ResponseError(
                QStringLiteral("Provided current password and real current password do not match.")),
            targetUserId);
    }
    // Applies to administrators too.
    const InputValidationResult passwordCheck
        = PasswordInputValidator(PasswordInputValidator::StrengthCheck::On).validate(m_request.newPassword());
    if (!passwordCheck.isValid()) {
        return new SetUserPasswordResponse(
            m_request.requestId(), ResponseError(passwordCheck.message()), targetUserId);
    }
    UserChangeRoutine::rewriteReadUser(engine, target, [this](User &user) {
        user.setPasswordHash(User::hashPassword(m_request.newPassword()));
        UserProperties properties = user.properties();
        // Ends the forced change that ForceUserToChangeItsPasswordRequestHandler sets, in the same
        // rewrite as the new hash.
        properties.m_isUserForcedToChangeItsPassword = false;
        user.setProperties(properties);
    });
    return new SetUserPasswordResponse(m_request.requestId(), ResponseError(), targetUserId);
}

} // namespace network_message_processor_impl
