/*
 * Sorts message types by direct comparison, without any state, so that output accounting knows
 * what to reserve and when an account may change.
 */
#include "impl/TcpAnswerReservation.h"

namespace tcp_connection_impl {

using client_server_protocol::NetworkMessageType;

TcpOutputHolding::Reservation TcpAnswerReservation::of(NetworkMessageType type)
{
    const bool isLight = type == NetworkMessageType::TcpPingRequest
        || type == NetworkMessageType::HandshakeRequest || type == NetworkMessageType::LoginRequest
        || type == NetworkMessageType::InitConnectionRequest;
    // An unlisted type falls on the costly side, so forgetting one here delays reading rather than
    // exceeding a bound.
    return isLight ? TcpOutputHolding::Reservation::None : TcpOutputHolding::Reservation::AnswerPage;
}

bool TcpAnswerReservation::mayBindAccount(NetworkMessageType type)
{
    // Each request here has its response in answersAccountBinding; keep the two lists paired.
    return type == NetworkMessageType::LoginRequest || type == NetworkMessageType::InitConnectionRequest;
}

bool TcpAnswerReservation::answersAccountBinding(NetworkMessageType type)
{
    return type == NetworkMessageType::LoginResponse || type == NetworkMessageType::InitConnectionResponse;
}

} // namespace tcp_connection_impl
