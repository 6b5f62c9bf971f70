#pragma once

#include <QByteArray>
#include <QString>

// The organisation's own Firebase Cloud Messaging project and service account, with which the
// server signs its own token requests.
class CustomPushOptionsForAndroid
{
public:
    // The null object: no custom Android settings.
    CustomPushOptionsForAndroid();
    CustomPushOptionsForAndroid(const QString &projectId, const QString &applicationId, const QString &apiKey,
        const QString &privateKeyId, const QString &privateKey, const QString &clientEmail,
        const QString &tokenUri);

    // Empty bytes give the null object silently; unreadable bytes are logged and give it too.
    static CustomPushOptionsForAndroid fromByteArray(const QByteArray &data);
    // Empty for the null object, else seven Strings.
    QByteArray toByteArray() const;

    // The log text; the private key shows only its length.
    QString toString() const;

    bool isNull() const { return m_isNull; }
    const QString &projectId() const { return m_projectId; }
    const QString &applicationId() const { return m_applicationId; }
    const QString &apiKey() const { return m_apiKey; }
    const QString &privateKeyId() const { return m_privateKeyId; }
    const QString &privateKey() const { return m_privateKey; }
    const QString &clientEmail() const { return m_clientEmail; }
    const QString &tokenUri() const { return m_tokenUri; }

    friend bool operator==(const CustomPushOptionsForAndroid &, const CustomPushOptionsForAndroid &)
        = default;

private:
    bool m_isNull = true;
    QString m_projectId;
    QString m_applicationId;
    QString m_apiKey;
    QString m_privateKeyId;
    QString m_privateKey;
    QString m_clientEmail;
    QString m_tokenUri;
};
