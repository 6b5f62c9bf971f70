/*
 * Holds the steps for changing a stored user, and makes random passwords. rewriteUser looks the
 * user up and leaves the rest to rewriteReadUser, which a caller that has already read the user
 * can use directly.
 */
#include "handlers/user/UserChangeRoutine.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "User.h"
#include "UserEngine.h"
#include "prime/RandomUtil.h"

#include <QDateTime>

namespace network_message_processor_impl {

client_server_protocol::ResponseError UserChangeRoutine::rewriteUser(
    Engine *engine, qint64 userId, const std::function<void(User &user)> &change)
{
    const User stored = engine->userEngine()->userByUserId(userId);
    if (stored.isNull())
        return client_server_protocol::ResponseError(EngineErrorText::userNotFoundByUserId(userId));
    rewriteReadUser(engine, stored, change);
    return client_server_protocol::ResponseError();
}

void UserChangeRoutine::rewriteReadUser(
    Engine *engine, User user, const std::function<void(User &user)> &change)
{
    // The time is set after the change, so the change cannot leave an older one behind.
    change(user);
    user.setLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch());
    engine->userEngine()->updateUser(user);
}

QString UserChangeRoutine::randomPassword(LetterCase letterCase)
{
    constexpr int PasswordByteCount = 16;
    // toHex() yields lower-case digits, so only Upper needs converting.
    const QString hex = QString::fromLatin1(RandomUtil::randomBytes(PasswordByteCount).toHex());
    return letterCase == LetterCase::Upper ? hex.toUpper() : hex;
}

} // namespace network_message_processor_impl
