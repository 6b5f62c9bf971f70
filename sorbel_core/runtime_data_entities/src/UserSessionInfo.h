#pragma once

#include "ClientType.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What other clients may learn about one login session.
class UserSessionInfo
{
public:
    // The null info.
    UserSessionInfo();
    UserSessionInfo(const QByteArray &userSessionIdHash, qint64 userSessionCreatedUtcInMillis,
        quint32 clientIpV4Address, const ClientType &clientType);

    QString toString() const;

    bool isNull() const { return m_isNull; }
    const QByteArray &userSessionIdHash() const { return m_userSessionIdHash; }
    qint64 userSessionCreatedUtcInMillis() const { return m_userSessionCreatedUtcInMillis; }
    // The most significant byte is the first part of the dotted form.
    quint32 clientIpV4Address() const { return m_clientIpV4Address; }
    const ClientType &clientType() const { return m_clientType; }

    friend bool operator==(const UserSessionInfo &, const UserSessionInfo &) = default;

private:
    bool m_isNull = true;
    QByteArray m_userSessionIdHash;
    qint64 m_userSessionCreatedUtcInMillis = 0;
    quint32 m_clientIpV4Address = 0;
    ClientType m_clientType;
};

// The sessions of one user, in the order they were listed.
using UserSessionInfoList = QList<UserSessionInfo>;
