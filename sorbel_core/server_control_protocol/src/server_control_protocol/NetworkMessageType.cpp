/*
 * Maps raw wire codes to the closed table of types, and types to their printed names. Both
 * switches list each enumerator without a default, so a new code has to be added to both as well
 * as to the enum.
 */
#include "server_control_protocol/NetworkMessageType.h"

#include <QDebug>

namespace sorbel_server_control_protocol {

NetworkMessageType NetworkMessageType::fromInt16Value(qint16 value)
{
    switch (value) {
    // Unknown is itself an accepted code, so 0 comes back as Unknown without a log line, whereas 5
    // matches no case and is logged.
    case Unknown:
    case ServerErrorEvent:
    case PingRequest:
    case PingResponse:
    case ServerInitialInfoRequest:
    case ServerInitialInfoResponse:
    case CreateOrUpdateAdminAccountCommand:
        return NetworkMessageType(static_cast<Value>(value));
    }
    qCritical() << "Unexpected value:" << value;
    return NetworkMessageType(Unknown);
}

QString NetworkMessageType::name() const
{
    switch (m_value) {
    case Unknown:
        return QStringLiteral("Unknown");
    case ServerErrorEvent:
        return QStringLiteral("ServerErrorEvent");
    case PingRequest:
        return QStringLiteral("PingRequest");
    case PingResponse:
        return QStringLiteral("PingResponse");
    case ServerInitialInfoRequest:
        return QStringLiteral("ServerInitialInfoRequest");
    case ServerInitialInfoResponse:
        return QStringLiteral("ServerInitialInfoResponse");
    case CreateOrUpdateAdminAccountCommand:
        return QStringLiteral("CreateOrUpdateAdminAccountCommand");
    }
    qCritical() << "Unexpected m_value:" << qint16(m_value);
    return QString::number(qint16(m_value));
}

} // namespace sorbel_server_control_protocol
