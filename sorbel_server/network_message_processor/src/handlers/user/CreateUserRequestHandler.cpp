/*
 * Checks a name and then a password, writes a new account through the user engine and reads it
 * back to learn whether it was stored. The first failed check decides the error, and nothing is
 * written by then. Every error answer carries an empty User, while a success carries the record as
 * read back.
 */
#include "handlers/user/CreateUserRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "SorbelUserNameInputValidator.h"
#include "User.h"
#include "UserEngine.h"
#include "core/ResponseError.h"
#include "input_validators/PasswordInputValidator.h"
#include "user/create/CreateUserResponse.h"

#include <QDateTime>

namespace network_message_processor_impl {

CreateUserRequestHandler::CreateUserRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *CreateUserRequestHandler::handle()
{
    using client_server_protocol::CreateUserResponse;
    using client_server_protocol::ResponseError;
    Engine *engine = server()->engine();
    const InputValidationResult nameCheck
        = SorbelUserNameInputValidator(engine).validate(m_request.userName());
    if (!nameCheck.isValid())
        return new CreateUserResponse(m_request.requestId(), ResponseError(nameCheck.message()), User());
    const InputValidationResult passwordCheck
        = PasswordInputValidator(PasswordInputValidator::StrengthCheck::On).validate(m_request.password());
    if (!passwordCheck.isValid())
        return new CreateUserResponse(m_request.requestId(), ResponseError(passwordCheck.message()), User());

    UserEngine *userEngine = engine->userEngine();
    // Read once, so both times given to the new account are equal.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 userId = userEngine->nextUserId();
    const User user(userId, m_request.userName(), User::hashPassword(m_request.password()),
        UserStatus::Active, false, m_request.userProperties(), now, now);
    userEngine->createUser(user);
    // The engine refuses an id that an account has already: what is stored under the id is
    // then that other account, which must not be reported as created.
    User created = userEngine->userByUserId(userId);
    // Suppose the id is 7 and an account "ann" holds it already: the read-back for a requested
    // "bob" gives "ann", the names differ and the request fails. The hash is compared as well as
    // the name, and null covers an id with nothing stored.
    if (created.isNull() || created.userName() != user.userName()
        || created.passwordHash() != user.passwordHash()) {
        return new CreateUserResponse(
            m_request.requestId(), ResponseError(QStringLiteral("Cannot create user")), User());
    }
    // A user record never leaves the server with its password hash.
    created.setPasswordHash(QString());
    // The hash could be cleared only after the comparison above, which needs it.
    return new CreateUserResponse(m_request.requestId(), ResponseError(), created);
}

} // namespace network_message_processor_impl
