#pragma once

#include "server_control_protocol/NetworkMessageType.h"

#include <QByteArray>
#include <QString>

class ArgList;

namespace sorbel_server_control_protocol {

// The base of every message between the server and its control server: a type code that
// names the concrete class and a null flag. On the wire a message is its 16-bit
// little-endian type code followed by the bytes of its argument list; it has no compressed
// form. Messages are values: every concrete class copies member-wise.
class NetworkMessage
{
public:
    // The most elements a received argument list may hold: the messages have a handful of
    // fields, so a longer list is refused while it is parsed.
    static constexpr qsizetype MaxArgCount = 256;

    NetworkMessage(NetworkMessageType type, bool isNull);
    virtual ~NetworkMessage();

    // The message's fields in wire order.
    virtual ArgList toArgs() const = 0;
    // The log text of the message.
    virtual QString toString() const = 0;

    NetworkMessageType type() const { return m_type; }
    bool isNull() const { return m_isNull; }

    // The wire form.
    QByteArray toByteArray() const;

    // The type of a message in wire form, read from its first two bytes; Unknown (after a
    // Critical line) for fewer than two bytes or a code outside the table.
    static NetworkMessageType type(const QByteArray &serializedNetworkMessage);

    // Decodes one message in wire form. Returns a new message owned by the caller, or null
    // after one or more Critical lines.
    static NetworkMessage *createFromByteArray(const QByteArray &serializedNetworkMessage);

protected:
    NetworkMessage(const NetworkMessage &other) = default;
    NetworkMessage &operator=(const NetworkMessage &other) = default;

private:
    NetworkMessageType m_type;
    bool m_isNull;
};

} // namespace sorbel_server_control_protocol
