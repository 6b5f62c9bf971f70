#include "impl/TcpAnswerReservation.h"

namespace tcp_connection_impl {

using client_server_protocol::NetworkMessageType;

TcpOutputHolding::Reservation TcpAnswerReservation::of(NetworkMessageType type)
{
    const bool isLight = type == NetworkMessageType::TcpPingRequest
        || type == NetworkMessageType::HandshakeRequest || type == NetworkMessageType::LoginRequest;
    return isLight ? TcpOutputHolding::Reservation::None : TcpOutputHolding::Reservation::AnswerPage;
}

} // namespace tcp_connection_impl
