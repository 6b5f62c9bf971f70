/*
 * Carries a persisted session's id, user, properties and last access time as one value, and
 * renders it for the log. The fields are set together at construction and have no setters; a
 * change means making a new snapshot.
 */
#include "UserSessionSnapshot.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

UserSessionSnapshot::UserSessionSnapshot() = default;

// The snapshot counts as non-null whatever is passed, even an empty session id or user id 0; the
// arguments are not checked here.
UserSessionSnapshot::UserSessionSnapshot(const QByteArray &userSessionId, qint64 userId,
    const UserSessionSnapshotProperties &properties, qint64 lastAccessedByClientUtcMillis)
    : m_isNull(false)
    , m_userSessionId(userSessionId)
    , m_userId(userId)
    , m_properties(properties)
    , m_lastAccessedByClientUtcMillis(lastAccessedByClientUtcMillis)
{ }

QString UserSessionSnapshot::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("UserSessionSnapshot::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    // The session id is a credential of the client: only its length is shown.
    builder.add(QStringLiteral("m_userSessionId.size()"), QString::number(m_userSessionId.size()));
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    // The nested text also gives only lengths for the device tokens and the encryption key.
    builder.add(QStringLiteral("m_properties.toString()"), m_properties.toString());
    builder.add(
        QStringLiteral("m_lastAccessedByClientUtcMillis"), QString::number(m_lastAccessedByClientUtcMillis));
    return builder.toString();
}
