#pragma once

#include <QByteArray>
#include <QString>

// A file sent with an e-mail message. An attachment without data or without a file name is
// null: it travels with its message but is left out of the text sent.
class EmailAttachment
{
public:
    // The null attachment.
    EmailAttachment();
    // Null, with all fields empty, unless both data and file name are non-empty; an empty
    // content type becomes "application/octet-stream".
    EmailAttachment(const QByteArray &data, const QString &fileName, const QString &contentType);

    bool isNull() const { return m_isNull; }
    const QString &contentType() const { return m_contentType; }
    const QString &fileName() const { return m_fileName; }
    const QByteArray &data() const { return m_data; }

    // The data shows only its size.
    QString toString() const;

    friend bool operator==(const EmailAttachment &, const EmailAttachment &) = default;

private:
    bool m_isNull = true;
    QString m_contentType;
    QString m_fileName;
    QByteArray m_data;
};
