#pragma once

#include "EmailAddress.h"
#include "EmailAttachment.h"

#include <QList>
#include <QString>

// One e-mail message: sender, recipients, subject, body and attachments.
class EmailMessage
{
public:
    enum TextFormat : int {
        PlainText = 0,
        Html = 1,
    };

    // The null message: a client refuses to send it.
    EmailMessage();
    // Not null, without attachments.
    EmailMessage(const EmailAddress &from, const QList<EmailAddress> &to, const QString &subject,
        const QString &text, TextFormat textFormat);

    // Appends the attachment unchanged, null or not.
    void addAttachment(const EmailAttachment &attachment);

    bool isNull() const { return m_isNull; }
    const EmailAddress &from() const { return m_from; }
    const QList<EmailAddress> &to() const { return m_to; }
    const QString &subject() const { return m_subject; }
    const QString &text() const { return m_text; }
    // Any value other than Html counts as plain text.
    TextFormat textFormat() const { return m_textFormat; }
    const QList<EmailAttachment> &attachments() const { return m_attachments; }

    // The body shows only its length: it may carry a verification code.
    QString toString() const;

    friend bool operator==(const EmailMessage &, const EmailMessage &) = default;

private:
    bool m_isNull = true;
    EmailAddress m_from;
    QList<EmailAddress> m_to;
    QString m_subject;
    QString m_text;
    TextFormat m_textFormat = PlainText;
    QList<EmailAttachment> m_attachments;
};
