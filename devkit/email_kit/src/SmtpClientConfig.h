#pragma once

#include <QString>
#include <QtGlobal>

// The settings of one SMTP server: where it is, how the connection is secured and the
// account that every session logs in with.
class SmtpClientConfig
{
public:
    enum Protocol : int {
        // Plain TCP, upgraded with STARTTLS unless an unencrypted session is allowed.
        Smtp = 0,
        // TLS from the first byte.
        Smtps = 1,
    };

    // The null configuration: a client refuses to send with it.
    SmtpClientConfig();
    SmtpClientConfig(Protocol protocol, const QString &host, quint16 port, const QString &userName,
        const QString &password, bool isUnencryptedConnectionAllowed);
    // Smtp, encryption required.
    SmtpClientConfig(const QString &host, quint16 port, const QString &userName, const QString &password);

    bool isNull() const { return m_isNull; }
    Protocol protocol() const { return m_protocol; }
    const QString &host() const { return m_host; }
    quint16 port() const { return m_port; }
    const QString &userName() const { return m_userName; }
    const QString &password() const { return m_password; }
    bool isUnencryptedConnectionAllowed() const { return m_isUnencryptedConnectionAllowed; }

    // "host:port", as the connection log lines show it.
    QString hostPort() const;

    // The log text: the account's user name and password show only their lengths.
    QString toString() const;

    friend bool operator==(const SmtpClientConfig &, const SmtpClientConfig &) = default;

private:
    bool m_isNull = true;
    Protocol m_protocol = Smtp;
    QString m_host;
    quint16 m_port = 0;
    QString m_userName;
    QString m_password;
    bool m_isUnencryptedConnectionAllowed = false;
};
