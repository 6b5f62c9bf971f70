#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>

// The hostile peers of the front-door benchmarks: raw non-blocking sockets on threads of their
// own, each thread with its own epoll loop, every connection bound to a source address in
// 127.16.0.0/12 (loopback accepts any), so that the server sees many peers.
namespace front_door_bench_client {

enum class HostileMode {
    // Each connection from an address of its own sends 8 bytes of no protocol and closes.
    Junk,
    // Plain HTTP requests that are kept open and never read; beyond the held count the oldest
    // is closed.
    PileUp,
    // HTTP requests with "Connection: close" whose answers are never read and whose
    // connections stay open for the hold time after the server has answered.
    Linger,
    // Silent connections, a count per address, each opened again as soon as the server closes
    // it.
    Silent,
    // HTTP requests sent in two parts (the hold time apart), each answer read to its end and
    // counted whole or cut.
    Steady,
    // Like Silent, but each connection sends one byte first: 0x16 (the start of a TLS record)
    // or "Z" (which begins no protocol).
    TlsByte,
    JunkByte,
    // Plain connections, a count per address, each sending a kept-alive request at once and
    // then every hold time, reading the answers (counted in whole); one that the server closes
    // is opened again a hold time later, as a client does for its next request.
    KeepAlive,
    // Plain connections, a count per address, pipelining kept-alive requests as fast as the
    // server takes them and reading nothing (counted in first bytes sent); one that the server
    // closes is opened again at once.
    Pipeline,
    // As Junk, from the given addresses in turn, each again and again.
    RepeatedJunk,
    // A TLS record with a broken ClientHello, from the given addresses in turn, each again and
    // again; the connection stays until the server closes it.
    BrokenHello,
    // Like TlsByte, but the peer closes each connection the hold time after it connected and
    // opens it again at once (as it does when the server closes it first).
    TlsByteReopen,
    // Likewise with a complete ClientHello (see HostileSetup::clientHello), whose answer is
    // never read.
    HelloReopen,
    // Like TlsByte, but each connection sends a complete ClientHello and never reads the
    // answer: a handshake held until the server closes it, then opened again.
    HelloHold,
    // Connections at the rate over the given addresses in turn, each again and again, each
    // sending a complete ClientHello and closed by the peer the hold time after it connected
    // without a move past it. The first byte of the answer is looked at, not read: WHOLE counts
    // the connections whose answer began with a handshake record (the server began the
    // handshake), CUT those the server closed, or answered with an alert, before that.
    HelloChurn,
};

struct HostileSetup
{
    HostileMode mode = HostileMode::Junk;
    quint16 port = 0;
    // The index of the first source address (see hostileSourceAddress) and how many are used;
    // Junk uses a fresh one per connection from the first on.
    qint64 firstAddress = 0;
    qint64 addresses = 1;
    // New connections per second over all threads (the modes that hold connections, from
    // Silent on: connections per address).
    double rate = 1000;
    qint64 seconds = 10;
    qint64 holdMs = 0;
    int threads = 2;
    // Connections held at most (PileUp), over all threads.
    qint64 maxHeld = 9000;
    // The whole TLS record that HelloReopen, HelloHold and HelloChurn send.
    QByteArray clientHello;
};

struct HostileTally
{
    std::atomic<qint64> opened {0};
    std::atomic<qint64> connected {0};
    // Connections that could not be made (refused, timed out, no descriptor).
    std::atomic<qint64> failed {0};
    // Connections the server closed or reset before the peer did.
    std::atomic<qint64> closedByServer {0};
    // Steady: requests whose first bytes were sent, answers complete and answers cut.
    std::atomic<qint64> firstBytesSent {0};
    std::atomic<qint64> whole {0};
    std::atomic<qint64> cut {0};
    std::atomic<qint64> peakHeld {0};
};

// The source address of the index in host order: 127.16.0.1 onwards, no .0 and no .255.
quint32 hostileSourceAddress(qint64 index);

// Runs the peers until the setup's time has passed or stop is set; the tally counts.
void runHostilePeers(const HostileSetup &setup, const std::atomic<bool> &stop, HostileTally *tally);

} // namespace front_door_bench_client
