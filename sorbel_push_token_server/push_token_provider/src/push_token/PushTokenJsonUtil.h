#pragma once

#include <QByteArray>
#include <QJsonValue>

class PushToken;
class PushTokenServerReply;

// Reads the JSON reply of the push-token web service:
//
//     {"tokens": {"fcm": {"access_token": "...", "expiration_time": 1700000000},
//                 "apns": {...}},
//      "server_error": {"code": 1, "details": "..."}}
//
// Every member may be missing; missing or mistyped members give null tokens, empty texts, an
// expiry of 0 or no error, and never fail the parse.
class PushTokenJsonUtil
{
public:
    // Resets the reply and fills it from the body. False (after logging "Invalid json" and
    // leaving the reply unchanged) only when the body is not valid JSON.
    static bool fromJson(const QByteArray &body, PushTokenServerReply *reply);

private:
    // A non-empty object gives a token (text and expiry each possibly empty or 0); anything
    // else the null token.
    static PushToken pushTokenFromJson(const QJsonValue &value);
    // Whole seconds from a number or a numeric string; 0 for anything else.
    static qint64 secondsFromJson(const QJsonValue &value);
};
