#pragma once

#include <QMetaType>
#include <QString>

#include "push_token/PushToken.h"

// The access tokens of both push services.
class PushTokens
{
public:
    // Both tokens null.
    PushTokens();
    PushTokens(const PushToken &apnsPushToken, const PushToken &fcmPushToken);

    // True when both tokens are null.
    bool isNull() const;

    const PushToken &apnsPushToken() const { return m_apnsPushToken; }
    const PushToken &fcmPushToken() const { return m_fcmPushToken; }

    // "PushTokens[Null]", or both tokens in their print forms (lengths and expiries only).
    QString toString() const;

    friend bool operator==(const PushTokens &, const PushTokens &) = default;

private:
    PushToken m_apnsPushToken;
    PushToken m_fcmPushToken;
};

Q_DECLARE_METATYPE(PushTokens)
