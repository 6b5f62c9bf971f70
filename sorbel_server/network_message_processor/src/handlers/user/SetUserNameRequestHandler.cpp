/*
 * Renames an account in three steps: read it, validate the new name, rewrite the record that was
 * read. The account is looked up first, so a request with both an unknown id and a bad name is
 * answered with the not-found error. Each answer repeats the requested user id.
 */
#include "handlers/user/SetUserNameRequestHandler.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "SorbelServer.h"
#include "SorbelUserNameInputValidator.h"
#include "User.h"
#include "UserEngine.h"
#include "core/ResponseError.h"
#include "handlers/user/UserChangeRoutine.h"
#include "user/update/SetUserNameResponse.h"

namespace network_message_processor_impl {

SetUserNameRequestHandler::SetUserNameRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetUserNameRequestHandler::handle()
{
    using client_server_protocol::ResponseError;
    using client_server_protocol::SetUserNameResponse;
    Engine *engine = server()->engine();
    const qint64 userId = m_request.userId();
    const User stored = engine->userEngine()->userByUserId(userId);
    if (stored.isNull()) {
        return new SetUserNameResponse(
            m_request.requestId(), ResponseError(EngineErrorText::userNotFoundByUserId(userId)), userId);
    }
    // The user's own current name counts as taken like any other.
    const InputValidationResult nameCheck
        = SorbelUserNameInputValidator(engine).validate(m_request.userName());
    if (!nameCheck.isValid())
        return new SetUserNameResponse(m_request.requestId(), ResponseError(nameCheck.message()), userId);
    // Takes the record read above instead of an id, so it relies on the null check having passed.
    UserChangeRoutine::rewriteReadUser(
        engine, stored, [this](User &user) { user.setUserName(m_request.userName()); });
    return new SetUserNameResponse(m_request.requestId(), ResponseError(), userId);
}

} // namespace network_message_processor_impl
