#pragma once

#include "core/NetworkMessageType.h"
#include "impl/TcpOutputHolding.h"

namespace tcp_connection_impl {

// What a client's message reserves in the output ledger while it is processed, by its type.
// Only the types whose answers are small records of a fixed size are listed as reserving
// nothing: the keep-alive ping (its response), the handshake (the versions, the server's id
// and the types it supports), the login (its status, session id, user id and flag, and the
// session's UDP key that follows a success) and the resumption of a session (its status).
// Every other type, and any type added later, reserves an answer page.
class TcpAnswerReservation
{
public:
    static TcpOutputHolding::Reservation of(client_server_protocol::NetworkMessageType type);
    // Whether a message of the type may bind its connection to an account (a login, or the
    // resumption of a session): what the connection asks after it is judged against that
    // account, once the message has been answered (see TcpOutputHolding::loginHandedOn).
    static bool mayBindAccount(client_server_protocol::NetworkMessageType type);
    // Whether a message of the type is the answer to one that may bind its connection to an
    // account.
    static bool answersAccountBinding(client_server_protocol::NetworkMessageType type);
};

} // namespace tcp_connection_impl
