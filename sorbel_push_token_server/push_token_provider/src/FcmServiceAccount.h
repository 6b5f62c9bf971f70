#pragma once

#include <QString>
#include <QUrl>

// The organisation's own FCM service account, with which the server signs its OAuth token
// requests. The private key is a secret: the print form shows its length only.
class FcmServiceAccount
{
public:
    // The null account.
    FcmServiceAccount();
    // privateKey: PEM text in which each backslash-n pair may stand for a line break, as in a
    // service account's JSON file.
    FcmServiceAccount(const QString &projectId, const QString &privateKeyId, const QString &privateKey,
        const QString &clientEmail, const QUrl &tokenUri);

    bool isNull() const { return m_isNull; }
    const QString &projectId() const { return m_projectId; }
    const QString &privateKeyId() const { return m_privateKeyId; }
    const QString &privateKey() const { return m_privateKey; }
    const QString &clientEmail() const { return m_clientEmail; }
    const QUrl &tokenUri() const { return m_tokenUri; }

    QString toString() const;

private:
    bool m_isNull = true;
    QString m_projectId;
    QString m_privateKeyId;
    QString m_privateKey;
    QString m_clientEmail;
    QUrl m_tokenUri;
};
