#pragma once

#include "LdapAttribute.h"

#include <QList>
#include <QObject>
#include <QString>

class Engine;
class LdapClient;

// One connection to the configured directory server: it connects at construction and binds
// with its DN and password as soon as the connection is ready. The owner follows the outcome
// through the client's stateChanged and ends the session with deleteLater only, never inside
// a signal of the session's client. Main thread only.
//
// The DN is printed in the session's log lines; the password never is.
class DirectoryServerSession : public QObject
{
    Q_OBJECT

public:
    // Connects to the host, port and TLS mode of the current directory-server options.
    DirectoryServerSession(Engine *engine, const QString &dn, const QString &password, QObject *parent);
    ~DirectoryServerSession() override;

    // Owned by the session.
    LdapClient *ldapClient() const { return m_ldapClient; }
    const QString &dn() const { return m_dn; }

    // The attributes of the entry a login found; empty until set.
    const QList<LdapAttribute> &userAttributes() const { return m_userAttributes; }
    void setUserAttributes(const QList<LdapAttribute> &userAttributes);

private slots:
    void onClientStateChanged();

private:
    Engine *m_engine = nullptr;
    QString m_dn;
    QString m_password;
    LdapClient *m_ldapClient = nullptr;
    QList<LdapAttribute> m_userAttributes;
};
