/*
 * Carries only the user's id, not the removed picture, and prints as
 * UserPictureDeletedEngineEvent[m_userId=7] for user 7.
 */
#include "UserPictureDeletedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

UserPictureDeletedEngineEvent::UserPictureDeletedEngineEvent(qint64 userId)
    : EngineEvent(EngineEventType::UserPictureDeletedEngineEvent)
    , m_userId(userId)
{ }

QString UserPictureDeletedEngineEvent::toString() const
{
    // The label is taken from this method's own signature.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    return builder.toString();
}
