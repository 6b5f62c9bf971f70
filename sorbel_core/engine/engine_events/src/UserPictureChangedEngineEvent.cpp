/*
 * Stores the id of the user whose picture changed and prints it after the class name, as in
 * UserPictureChangedEngineEvent[m_userId=7].
 */
#include "UserPictureChangedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

UserPictureChangedEngineEvent::UserPictureChangedEngineEvent(qint64 userId)
    : EngineEvent(EngineEventType::UserPictureChangedEngineEvent)
    , m_userId(userId)
{ }

QString UserPictureChangedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    return builder.toString();
}
