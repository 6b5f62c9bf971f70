#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// An access token of one push service and the instant at which it stops being valid. The
// token text is a secret: the print form shows its length only.
class PushToken
{
public:
    // The null token: never obtained, empty, with an invalid expiry.
    PushToken();
    PushToken(const QByteArray &accessToken, const QDateTime &expiresAt);

    bool isNull() const { return m_isNull; }
    // The UTF-8 bytes of the token text.
    const QByteArray &accessToken() const { return m_accessToken; }
    const QDateTime &expiresAt() const { return m_expiresAt; }

    // "PushToken[Null]", or the token's length in bytes and its expiry.
    QString toString() const;

    friend bool operator==(const PushToken &, const PushToken &) = default;

private:
    bool m_isNull = true;
    QByteArray m_accessToken;
    QDateTime m_expiresAt;
};

Q_DECLARE_METATYPE(PushToken)
