/*
 * Registers an account in one synchronous pass: the stored options, the name, the password and,
 * where required, the mailed code are checked in that order, and the first failure is the error
 * told. Nothing is written until all of them pass. Success is then judged by reading the account
 * back from the user engine, not by the call that creates it.
 */
#include "handlers/registration/UserSelfRegistrationRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "SorbelUserNameInputValidator.h"
#include "User.h"
#include "UserEngine.h"
#include "UserProperties.h"
#include "UserSelfRegistrationOptions.h"
#include "UserStatus.h"
#include "handlers/registration/EmailAddressVerificationDataPool.h"
#include "input_validators/PasswordInputValidator.h"
#include "user_registration/UserSelfRegistrationResponse.h"

#include <QDateTime>

namespace network_message_processor_impl {

using client_server_protocol::UserSelfRegistrationError;

UserSelfRegistrationRequestHandler::UserSelfRegistrationRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *UserSelfRegistrationRequestHandler::handle()
{
    const auto answer = [this](UserSelfRegistrationError error) {
        return new client_server_protocol::UserSelfRegistrationResponse(m_request.requestId(), error);
    };
    Engine *engine = server()->engine();
    const UserSelfRegistrationOptions options = engine->serverPropertyEngine()->userSelfRegistrationOptions();
    if (!options.isUserSelfRegistrationEnabled())
        return answer(UserSelfRegistrationError::UserSelfRegistrationDisabled);
    if (!SorbelUserNameInputValidator(engine).validate(m_request.userName()).isValid())
        return answer(UserSelfRegistrationError::InvalidUserName);
    if (!PasswordInputValidator(PasswordInputValidator::StrengthCheck::On)
             .validate(m_request.password())
             .isValid())
        return answer(UserSelfRegistrationError::InvalidPassword);

    // Keeps no address when verification is not required: the one in the request is then ignored,
    // not stored unproved.
    UserProperties properties;
    if (options.isEmailVerificationRequired()) {
        // The pool is searched by name alone, and matches then compares the address and the code.
        // For a name without a live code find gives the null value, so the refusal rests on
        // matches being false for it.
        const bool isVerified
            = EmailAddressVerificationDataPool::instance(server())
                  ->find(m_request.userName())
                  .matches(m_request.userName(), m_request.emailAddress(), m_request.verificationCode());
        if (!isVerified)
            return answer(UserSelfRegistrationError::EmailAddressVerificationFailed);
        properties.setEmailAddress(m_request.emailAddress());
    }

    UserEngine *userEngine = engine->userEngine();
    const qint64 userId = userEngine->nextUserId();
    // One reading serves both times of the new account, so they are equal.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const User user(userId, m_request.userName(), User::hashPassword(m_request.password()),
        UserStatus::Active, false, properties, now, now);
    userEngine->createUser(user);
    // The engine refuses an id that an account has already: what is stored under the id is
    // then that other account, which must not be reported as registered.
    const User created = userEngine->userByUserId(userId);
    // The stored hash is compared with the one computed above, not with a fresh hash of the
    // password, so the check holds even where hashing the same password twice gives different
    // results.
    if (created.isNull() || created.userName() != user.userName()
        || created.passwordHash() != user.passwordHash())
        return answer(UserSelfRegistrationError::CannotCreateUserInDatabase);
    return answer(UserSelfRegistrationError::NoError);
}

} // namespace network_message_processor_impl
