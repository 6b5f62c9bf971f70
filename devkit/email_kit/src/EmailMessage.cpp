/*
 * Holds the parts of a message and writes them as one log text. toString nests the texts of the
 * sender, each recipient and each attachment, so what those classes show or hold back applies here
 * as well.
 */
#include "EmailMessage.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QStringList>

EmailMessage::EmailMessage() = default;

EmailMessage::EmailMessage(const EmailAddress &from, const QList<EmailAddress> &to, const QString &subject,
    const QString &text, TextFormat textFormat)
    : m_isNull(false)
    , m_from(from)
    , m_to(to)
    , m_subject(subject)
    , m_text(text)
    , m_textFormat(textFormat)
{ }

void EmailMessage::addAttachment(const EmailAttachment &attachment)
{
    // Does not touch m_isNull: a null message stays null even with attachments.
    m_attachments.append(attachment);
}

QString EmailMessage::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_from.toString()"), m_from.toString());
    QStringList recipients;
    for (const EmailAddress &address : m_to) {
        recipients.append(address.toString());
    }
    // The braces mark where the list begins and ends; without recipients the text is "{}".
    builder.add(
        QStringLiteral("m_to"), QLatin1Char('{') + recipients.join(QStringLiteral(", ")) + QLatin1Char('}'));
    builder.add(QStringLiteral("m_subject"), m_subject);
    // Goes through addSecret, unlike the subject, which appears in full.
    builder.addSecret(QStringLiteral("m_text"), m_text);
    // Written as a number, so a value outside the enum stays recognisable.
    builder.add(QStringLiteral("m_textFormat"), QString::number(m_textFormat));
    QStringList attachments;
    for (const EmailAttachment &attachment : m_attachments) {
        attachments.append(attachment.toString());
    }
    builder.add(QStringLiteral("m_attachments"),
        QLatin1Char('{') + attachments.join(QStringLiteral(", ")) + QLatin1Char('}'));
    return builder.toString();
}
