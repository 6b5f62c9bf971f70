#pragma once

#include "UserSessionSnapshotProperties.h"

#include <QByteArray>
#include <QString>

// One persisted login session, from which the session is recreated at start.
class UserSessionSnapshot
{
public:
    // The null snapshot.
    UserSessionSnapshot();
    UserSessionSnapshot(const QByteArray &userSessionId, qint64 userId,
        const UserSessionSnapshotProperties &properties, qint64 lastAccessedByClientUtcMillis);

    // The log text; the session id shows only its length.
    QString toString() const;

    bool isNull() const { return m_isNull; }
    const QByteArray &userSessionId() const { return m_userSessionId; }
    qint64 userId() const { return m_userId; }
    const UserSessionSnapshotProperties &properties() const { return m_properties; }
    qint64 lastAccessedByClientUtcMillis() const { return m_lastAccessedByClientUtcMillis; }

    friend bool operator==(const UserSessionSnapshot &, const UserSessionSnapshot &) = default;

private:
    bool m_isNull = true;
    QByteArray m_userSessionId;
    qint64 m_userId = 0;
    UserSessionSnapshotProperties m_properties;
    qint64 m_lastAccessedByClientUtcMillis = 0;
};
