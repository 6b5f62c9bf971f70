/*
 * Carries out the account commands against the engine it is handed, working from its own copy of
 * the parsed arguments. Both commands follow one path: check the input, hash the password, write
 * through the user engine, then log the outcome. A check that fails returns before the write. The
 * caller needs an engine that is ready to look up and store users.
 */
#include "CommandLineArgsHandler.h"

#include "Engine.h"
#include "SorbelUserNameInputValidator.h"
#include "User.h"
#include "UserEngine.h"
#include "UserProperties.h"
#include "UserStatus.h"

#include "input_validators/PasswordInputValidator.h"

#include <QDateTime>
#include <QDebug>

CommandLineArgsHandler::CommandLineArgsHandler(const CommandLineArgs &args)
    : m_args(args)
{ }

void CommandLineArgsHandler::execute(Engine *engine) const
{
    // The flags are tested independently, so with both set the account is created first and the
    // password command then finds it by the same name. The returned results are dropped because
    // each command logs its own.
    if (m_args.m_createAdmin)
        executeCreateAdminCommand(engine);
    if (m_args.m_changePassword)
        executeUpdateUserPasswordCommand(engine);
}

bool CommandLineArgsHandler::executeCreateAdminCommand(Engine *engine) const
{
    const QString failureText = QStringLiteral("Failed to create user with admin rights. ");
    const InputValidationResult userNameResult
        = SorbelUserNameInputValidator(engine).validate(m_args.m_userName);
    if (!userNameResult.isValid()) {
        qWarning() << failureText + userNameResult.message();
        return false;
    }
    // The plain text has to be checked here, since only its hash goes into the account. Both
    // checks precede drawing an id.
    const InputValidationResult passwordResult
        = PasswordInputValidator(PasswordInputValidator::StrengthCheck::On).validate(m_args.m_password);
    if (!passwordResult.isValid()) {
        qWarning() << failureText + passwordResult.message();
        return false;
    }

    UserProperties properties;
    // For the user name anna the nickname is "Administrator anna".
    properties.m_nickname = QStringLiteral("Administrator ") + m_args.m_userName;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserEngine *userEngine = engine->userEngine();
    // Kept in a variable because the read-back below looks the account up by this id.
    const qint64 userId = userEngine->nextUserId();
    const User user(userId, m_args.m_userName, User::hashPassword(m_args.m_password), UserStatus::Active,
        true, properties, now, now);
    userEngine->createUser(user);
    // The engine refuses without telling: an id counter behind the stored accounts would
    // otherwise be reported as a created account.
    if (userEngine->userByUserId(userId) != user) {
        qWarning() << failureText + QStringLiteral("The account could not be stored.");
        return false;
    }
    qInfo() << QStringLiteral("Admin account created. Username: ") + m_args.m_userName;
    return true;
}

bool CommandLineArgsHandler::executeUpdateUserPasswordCommand(Engine *engine) const
{
    const InputValidationResult passwordResult
        = PasswordInputValidator(PasswordInputValidator::StrengthCheck::On).validate(m_args.m_password);
    if (!passwordResult.isValid()) {
        qWarning() << QStringLiteral("Failed to update user password. ") + passwordResult.message();
        return false;
    }
    UserEngine *userEngine = engine->userEngine();
    const User storedUser = userEngine->userByUserName(m_args.m_userName);
    // An unknown name comes back as a null user, which must not reach the update.
    if (storedUser.isNull()) {
        qWarning() << QStringLiteral("User with username: ") + m_args.m_userName
                + QStringLiteral(" not found.");
        return false;
    }
    // Working on a copy of the stored account keeps the fields that are not set here.
    User user = storedUser;
    user.setPasswordHash(User::hashPassword(m_args.m_password));
    user.setLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch());
    userEngine->updateUser(user);
    qInfo() << QStringLiteral("Successfully updated password of user: ") + m_args.m_userName;
    return true;
}
