/*
 * Keeps the deleted user's id with two id sets, and prints the first set as a count and the second
 * in full.
 */
#include "UserDeletedEngineEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

UserDeletedEngineEvent::UserDeletedEngineEvent(
    qint64 userId, const FlatSet<qint64> &deletedAttachmentIds, const FlatSet<qint64> &usersToNotify)
    : EngineEvent(EngineEventType::UserDeletedEngineEvent)
    , m_userId(userId)
    , m_deletedAttachmentIds(deletedAttachmentIds)
    , m_usersToNotify(usersToNotify)
{ }

QString UserDeletedEngineEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    // Two removed attachments show as m_deletedAttachmentIds.size()=2; their ids are not in the
    // text.
    builder.add(
        QStringLiteral("m_deletedAttachmentIds.size()"), QString::number(m_deletedAttachmentIds.size()));
    // The ids come out sorted, so {9, 1, 3} prints as {1,3,9}.
    builder.addInt64List(QStringLiteral("m_usersToNotify"), m_usersToNotify.values());
    return builder.toString();
}
