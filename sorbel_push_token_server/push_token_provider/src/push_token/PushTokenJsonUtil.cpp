/*
 * Reads a reply of the form {"tokens": {"apns", "fcm"}, "server_error": {"code", "details"}} into
 * a PushTokenServerReply. Only a body that is not valid JSON is refused; missing members and
 * members of the wrong type fall back to null tokens, empty text or zero.
 */
#include "push_token/PushTokenJsonUtil.h"

#include "push_token/PushTokenServerReply.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimeZone>

#include <cmath>

// On false the reply is left as it was; otherwise it is reset first, so nothing from an earlier
// use remains.
bool PushTokenJsonUtil::fromJson(const QByteArray &body, PushTokenServerReply *reply)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCritical() << "Invalid json" << parseError.errorString();
        return false;
    }
    // An array (or any root that is not an object) counts as an object without members.
    const QJsonObject root = document.object();

    *reply = PushTokenServerReply();

    const QJsonObject tokens = root.value(QStringLiteral("tokens")).toObject();
    // One token may be missing: it becomes the null token beside the other.
    if (!tokens.isEmpty()) {
        reply->setPushTokens(PushTokens(pushTokenFromJson(tokens.value(QStringLiteral("apns"))),
            pushTokenFromJson(tokens.value(QStringLiteral("fcm")))));
    }

    const QJsonObject serverError = root.value(QStringLiteral("server_error")).toObject();
    if (!serverError.isEmpty()) {
        const QJsonValue codeValue = serverError.value(QStringLiteral("code"));
        // A code that is a string or has a fraction, such as 3.5, counts as 0.
        const qint64 code = codeValue.isDouble() ? codeValue.toInteger(0) : 0;
        const PushTokenServerError error = PushTokenServerError::fromInt(code);
        const QString details = serverError.value(QStringLiteral("details")).toString();
        if (!(error == PushTokenServerError::NoError))
            reply->setServerError(error, details);
    }
    return true;
}

// A missing or empty object gives the null token. With other members present but no
// expiration_time, the expiry is 1970-01-01 00:00:00 UTC.
PushToken PushTokenJsonUtil::pushTokenFromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    if (object.isEmpty())
        return PushToken();
    const QByteArray accessToken = object.value(QStringLiteral("access_token")).toString().toUtf8();
    const qint64 seconds = secondsFromJson(object.value(QStringLiteral("expiration_time")));
    return PushToken(accessToken, QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()));
}

qint64 PushTokenJsonUtil::secondsFromJson(const QJsonValue &value)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        const qint64 integer = text.toLongLong(&ok);
        if (ok)
            return integer;
        number = text.toDouble(&ok);
        if (!ok)
            return 0;
    } else {
        return 0;
    }
    // Beyond 2^62 seconds no date exists anyway, and the conversion would not be defined.
    constexpr double limit = 4611686018427387904.0;
    if (!std::isfinite(number) || std::fabs(number) >= limit)
        return 0;
    // The fraction is cut off: 1700000000.9 gives 1700000000.
    return static_cast<qint64>(number);
}
