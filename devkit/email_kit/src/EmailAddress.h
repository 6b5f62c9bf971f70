#pragma once

#include <QString>

// A mailbox and the name shown beside it.
class EmailAddress
{
public:
    // The null address, with empty texts.
    EmailAddress();
    // Not null, whatever the texts (empty ones included).
    EmailAddress(const QString &address, const QString &displayName);

    bool isNull() const { return m_isNull; }
    // The mailbox as used in MAIL FROM, RCPT TO and between angle brackets in the headers.
    const QString &address() const { return m_address; }
    const QString &displayName() const { return m_displayName; }

    QString toString() const;

    friend bool operator==(const EmailAddress &, const EmailAddress &) = default;

private:
    bool m_isNull = true;
    QString m_address;
    QString m_displayName;
};
