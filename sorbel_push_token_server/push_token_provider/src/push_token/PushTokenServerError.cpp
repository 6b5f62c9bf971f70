#include "push_token/PushTokenServerError.h"

#include <QDebug>

PushTokenServerError PushTokenServerError::fromInt(qint64 value)
{
    if ((value >= 0 && value <= 5) || value == Unknown)
        return PushTokenServerError(static_cast<quint8>(value), 0);
    qCritical() << "Unhandled case:" << value;
    return PushTokenServerError(Unknown);
}
