#pragma once

// What the first bytes of a connection say about its protocol.
enum class TcpSocketProtocol {
    // Not enough bytes yet.
    Undefined = 0,
    // The frame protocol's magic.
    DataFrame = 1,
    // An HTTP request.
    Http = 2,
    // An HTTP GET request with the two upgrade headers.
    WebSocket = 3,
    // The start of a TLS handshake.
    SslClientHello = 4,
    // None of these.
    Unknown = 5,
};
