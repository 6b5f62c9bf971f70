#pragma once

#include "DirectoryFieldMapping.h"

#include "prime/HostPort.h"

#include <QByteArray>
#include <QString>

// The settings of the LDAP directory server used for logins and user synchronisation.
class DirectoryServerOptions
{
public:
    // The null options: every flag false, a null host, empty texts, interval 0, an all-empty mapping.
    DirectoryServerOptions();
    DirectoryServerOptions(bool isDirectoryServerEnabled, const HostPort &hostPort, bool isSslEnabled,
        const QString &adminDn, const QString &adminPassword, const QString &baseDnForUserAuth,
        const QString &attrNameForUserAuth, bool isUserSyncEnabled, qint64 userSyncIntervalInMillis,
        const DirectoryFieldMapping &fieldMapping);

    // What the server uses while no directory-server property is stored.
    static const DirectoryServerOptions &defaultOptions();

    // Empty bytes give the null options silently; unreadable bytes are logged and give them too.
    static DirectoryServerOptions fromByteArray(const QByteArray &data);
    // Empty for the null options.
    QByteArray toByteArray() const;

    // The log text; the password shows only its length.
    QString toString() const;

    bool isNull() const { return m_isNull; }
    bool isDirectoryServerEnabled() const { return m_isDirectoryServerEnabled; }
    const HostPort &hostPort() const { return m_hostPort; }
    bool isSslEnabled() const { return m_isSslEnabled; }
    const QString &adminDn() const { return m_adminDn; }
    const QString &adminPassword() const { return m_adminPassword; }
    const QString &baseDnForUserAuth() const { return m_baseDnForUserAuth; }
    const QString &attrNameForUserAuth() const { return m_attrNameForUserAuth; }
    bool isUserSyncEnabled() const { return m_isUserSyncEnabled; }
    qint64 userSyncIntervalInMillis() const { return m_userSyncIntervalInMillis; }
    const DirectoryFieldMapping &fieldMapping() const { return m_fieldMapping; }

    friend bool operator==(const DirectoryServerOptions &, const DirectoryServerOptions &) = default;

private:
    bool m_isNull = true;
    bool m_isDirectoryServerEnabled = false;
    HostPort m_hostPort;
    bool m_isSslEnabled = false;
    QString m_adminDn;
    QString m_adminPassword;
    QString m_baseDnForUserAuth;
    QString m_attrNameForUserAuth;
    bool m_isUserSyncEnabled = false;
    qint64 m_userSyncIntervalInMillis = 0;
    DirectoryFieldMapping m_fieldMapping;
};
