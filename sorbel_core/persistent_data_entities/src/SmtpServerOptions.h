#pragma once

#include <QByteArray>
#include <QString>

// The settings of the outgoing mail server used for test mails and e-mail verification codes.
class SmtpServerOptions
{
public:
    // The null options: empty texts, port 0, both flags false.
    SmtpServerOptions();
    SmtpServerOptions(const QString &smtpServerHost, quint16 smtpServerPort, const QString &userName,
        const QString &password, const QString &senderEmail, const QString &senderDisplayName,
        bool useSmtpsProtocol, bool isUnencryptedSmtpConnectionAllowed);

    // What the server uses while no SMTP property is stored.
    static const SmtpServerOptions &defaultOptions();

    // Host, port, user name, password and sender address pass the input validators.
    bool isValid() const;

    // Any unreadable input, empty bytes included, is logged and gives the null options.
    static SmtpServerOptions fromByteArray(const QByteArray &data);
    // Written for every object, the null options included.
    QByteArray toByteArray() const;

    // The log text; the password shows only its length.
    QString toString() const;

    bool isNull() const { return m_isNull; }
    const QString &smtpServerHost() const { return m_smtpServerHost; }
    quint16 smtpServerPort() const { return m_smtpServerPort; }
    const QString &userName() const { return m_userName; }
    const QString &password() const { return m_password; }
    const QString &senderEmail() const { return m_senderEmail; }
    const QString &senderDisplayName() const { return m_senderDisplayName; }
    bool useSmtpsProtocol() const { return m_useSmtpsProtocol; }
    bool isUnencryptedSmtpConnectionAllowed() const { return m_isUnencryptedSmtpConnectionAllowed; }

    friend bool operator==(const SmtpServerOptions &, const SmtpServerOptions &) = default;

private:
    bool m_isNull = true;
    QString m_smtpServerHost;
    quint16 m_smtpServerPort = 0;
    QString m_userName;
    QString m_password;
    QString m_senderEmail;
    QString m_senderDisplayName;
    bool m_useSmtpsProtocol = false;
    bool m_isUnencryptedSmtpConnectionAllowed = false;
};
