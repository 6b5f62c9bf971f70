#pragma once

#include "HttpRequestProcessor.h"

#include <QtGlobal>

#include <functional>

namespace http_request_processor_impl {

// The limits of the WebSocket event stream.
struct WebSocketServerSettings
{
    // A socket whose upgrade request is not complete by then is closed.
    int handshakeTimeoutMillis = 10000;
    // What the browser sends is checked and dropped; larger frames and messages close the
    // stream with 1009.
    quint64 maxIncomingFrameSize = 64 * 1024;
    quint64 maxIncomingMessageSize = 64 * 1024;
    // Bytes waiting to be sent to one browser (held for a commit or not yet written to the
    // network); a frame that would pass this closes the stream with 1008.
    qint64 maxPendingOutputSize = 4 * 1024 * 1024;
    // What waits to go out counts in the server's output ledger too, with the HTTP answers:
    // a stream that would take its account (all streams and answers of one user), its peer
    // address, or the whole server past these is closed with 1008 as well.
    qint64 maxPendingOutputPerAccount = 16 * 1024 * 1024;
    qint64 maxPendingOutputPerPeer = 16 * 1024 * 1024;
    qint64 maxPendingOutputForServer = 128 * 1024 * 1024;
    // How often an open stream pings the browser; every answer keeps the web session alive.
    // At most a third of the session's time-out passes between pings.
    int keepAliveIntervalMillis = 60000;
    // After the server's close frame, a peer that does not end the connection is cut off.
    int closeTimeoutMillis = 5000;
    // A browser that takes no byte of what waits to be written to it for this long is cut
    // off, as an HTTP connection whose answer makes no progress is. Streams are looked at
    // every stallCheckIntervalMillis.
    int outputStallTimeoutMillis = 60000;
    int stallCheckIntervalMillis = 1000;
    // Open streams of one account (a user): a new stream beyond it closes that user's oldest
    // with 1008, since a page that is reloaded opens a new stream and leaves its old one
    // behind. Open streams of one peer (an address, an IPv6 /64): a new one beyond it is
    // refused with 1008.
    int maxStreamsPerAccount = HttpRequestProcessor::DefaultMaxEventStreamsPerUser;
    int maxStreamsPerPeer = HttpRequestProcessor::DefaultMaxEventStreamsPerAddress;
    // Milliseconds of a monotonic clock; empty: the system's steady clock. Tests set their own.
    std::function<qint64()> clock;
};

} // namespace http_request_processor_impl
