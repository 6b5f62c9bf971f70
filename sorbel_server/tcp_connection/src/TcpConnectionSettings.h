#pragma once

#include <QtGlobal>

// The limits and times of frame-protocol connections. Every field has the production value
// as its default; tests and benchmarks shorten or shrink them.
struct TcpConnectionSettings
{
    // Socket worker threads; 0 means one per logical processor (the framework's ideal
    // thread count).
    int workerThreadCount = 0;
    // The largest frame payload a client may send.
    int maxFramePayloadSize = 8 * 1024 * 1024;
    // Bytes the socket reads ahead of the worker; once full, the system stops accepting the
    // peer's bytes (TCP back-pressure). While reading waits for memory the socket reads
    // nothing more ahead.
    qint64 socketReadBufferSize = 64 * 1024;
    // Bytes waiting to go out (the out buffer and the socket's pending bytes, TLS included)
    // and what waits for a COMMIT, that one connection may hold: the connection's own bound in
    // the output ledger. A connection hands on a message of its client only while what it
    // holds and reserves, with that message's reservation (reservedOutputPerMessage), stays
    // within it; otherwise it reads nothing more until its client has taken enough, so a
    // client that pipelines requests and reads slowly gets every answer. One that takes
    // nothing while it waits is closed at the ping time-out. Output that no request of its
    // client reserved (events) may take it up to one reservation beyond the bound; a message
    // that would pass that is dropped and the connection is closed.
    qint64 maxPendingOutputSize = 40 * 1024 * 1024;
    // The same bytes (and what waits for a COMMIT) over all connections of one peer key, of
    // one account (the user a connection is logged in as) and of the server: while its peer,
    // its account or the server holds more, a connection hands on no further message of its
    // client and reads nothing (its peer meets TCP back-pressure) until they fit again. A
    // message handed on counts reservedOutputPerMessage for its peer and account until it has
    // been processed and its answer encoded, so that requests handed on together are checked
    // against the answers they are about to make; but pings, handshakes, logins and the
    // resumptions of sessions, whose answers are small records of a fixed size, reserve
    // nothing and count only their answers' bytes once encoded (a burst of logins from one
    // address would otherwise hold its bound, and the keep-alive pings of its idle connections
    // would wait until their time-out); past the bounds they go on while their connection
    // holds no output, so a neighbour of a busy address logs in and stays connected. An event
    // on its way to the worker reserves nothing either: events broadcast to the connections of
    // one busy address would cross its bound each time. A connection that holds nothing (no
    // output, no message of its own in flight) may go on with one other message past the
    // bounds, but only one connection of a peer and one of an account at a time, from the
    // message it hands on until it holds nothing again: a peer or an account holds at most its
    // bound, one answer that crossed it and one answer past it. What a client asks after its
    // login waits for the login's answer and is judged against the account it logs in to.
    // While a connection holds output, its ping time-out starts again whenever its peer takes
    // some of it (while it waits for room, nothing else starts it).
    qint64 maxPeerPendingOutputSize = 64 * 1024 * 1024;
    qint64 maxAccountPendingOutputSize = 64 * 1024 * 1024;
    qint64 maxServerPendingOutputSize = 1024 * 1024 * 1024;
    // About the largest answer a request makes: a history page is up to about 7 MB. Only
    // requests whose answers may be that large reserve it.
    qint64 reservedOutputPerMessage = 8 * 1024 * 1024;
    // Memory that the decoded messages of one connection may hold while they travel to the
    // main thread and are processed there. A frame whose message alone would cost more is
    // refused and its connection closed.
    qint64 connectionMemoryBudget = 80 * 1024 * 1024;
    // The same for all connections together.
    qint64 processMemoryBudget = 512 * 1024 * 1024;
    // A client that sends nothing for this long is dropped; a message of its own handed on
    // counts as sent then, so a client whose requests the server is still working through is
    // kept. Nothing is read while a connection's reading waits for memory, so it waits at
    // most this long.
    qint64 pingTimeoutInMillis = 45000;
    // While reading waits for memory nothing is read, so no end of the stream shows that the
    // peer has gone: this often the connection asks the system whether the peer reset the
    // connection or ended its stream.
    qint64 pausedPeerCheckIntervalInMillis = 1000;
    // Pause before a write that the socket took only in part is tried again.
    qint64 flushRetryIntervalInMillis = 100;
    // After an output overflow, the time the buffered bytes get to go out before the
    // connection is cut.
    qint64 closeGraceTimeInMillis = 3000;
    // A buffer that empties while it holds more capacity than this gives the memory back.
    qint64 bufferCapacityKeptWhenEmpty = 64 * 1024;
    // Faults in a peer's bytes (damaged or undecodable frames, bytes before a signature): the
    // first ones are logged one by one, later ones as one line with their count at most once
    // per interval, and a connection with this many is closed.
    int peerFaultLinesLogged = 10;
    qint64 peerFaultSummaryIntervalInMillis = 60000;
    int maxPeerFaults = 100;
};
