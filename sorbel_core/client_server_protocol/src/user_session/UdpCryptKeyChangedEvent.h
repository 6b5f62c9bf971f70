#pragma once

#include "core/NetworkMessage.h"

#include <QByteArray>

namespace client_server_protocol {

// Hands a user session the key of its encrypted UDP datagrams (32 bytes; empty when making
// it failed). Arguments: [ByteArray key]. The key is printed by its length only, also in
// the "Wrong args:" line.
class UdpCryptKeyChangedEvent : public NetworkMessage
{
public:
    UdpCryptKeyChangedEvent();
    explicit UdpCryptKeyChangedEvent(const QByteArray &udpCryptKey);
    UdpCryptKeyChangedEvent(const UdpCryptKeyChangedEvent &other) = default;

    static UdpCryptKeyChangedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QByteArray &udpCryptKey() const { return m_udpCryptKey; }

private:
    QByteArray m_udpCryptKey;
};

} // namespace client_server_protocol
