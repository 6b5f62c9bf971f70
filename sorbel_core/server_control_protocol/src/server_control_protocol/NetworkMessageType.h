#pragma once

#include <QString>
#include <QtGlobal>

namespace sorbel_server_control_protocol {

// The 16-bit type code of a control-server message. The table is closed: 0 marks a type
// that cannot be decoded; 1 and 10 to 14 each name the message class of the same name.
class NetworkMessageType
{
public:
    enum Value : qint16 {
        Unknown = 0,
        ServerErrorEvent = 1,
        PingRequest = 10,
        PingResponse = 11,
        ServerInitialInfoRequest = 12,
        ServerInitialInfoResponse = 13,
        CreateOrUpdateAdminAccountCommand = 14,
    };

    constexpr NetworkMessageType(Value value = Unknown)
        : m_value(value)
    { }

    // The type of a code of the table; any other code logs "Unexpected value:" and gives
    // Unknown.
    static NetworkMessageType fromInt16Value(qint16 value);

    // The name of the table ("PingRequest"); a value outside it logs "Unexpected m_value:"
    // and gives the value in decimal.
    QString name() const;

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

private:
    Value m_value;
};

} // namespace sorbel_server_control_protocol
