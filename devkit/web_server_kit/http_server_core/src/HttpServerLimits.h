#pragma once

#include <QString>
#include <QtGlobal>

// Every bound that the HTTP kit applies to what a peer sends, and its time limits, in one
// record. A server starts with the defaults; tests and special deployments inject their own.
struct HttpServerLimits
{
    // A request line, and each header line, including its CR LF.
    qint64 maxRequestLineSize = 32768;
    qint64 maxHeaderLineSize = 32768;
    // All lines of one header block (a request's or a multipart part's), the closing empty
    // line included.
    qint64 maxHeaderBlockSize = 32768;
    // Fields of one header block.
    int maxHeaderFields = 256;
    // A body held in memory (Content-Length).
    qint64 maxRawBodySize = 209715200;
    // A multipart/form-data body: its part count and its total size on the wire.
    int maxMultipartParts = 64;
    qint64 maxMultipartBodySize = Q_INT64_C(2147483648);
    // The socket's read buffer: what a connection holds of bytes it has not parsed yet (at
    // least a request line or header line long), and the larger buffer through which a
    // multipart body streams to temporary files.
    qint64 socketReadBufferSize = 65536;
    qint64 multipartSocketReadBufferSize = 1048576;
    // The longest multipart boundary accepted (the standard allows 70 characters).
    int maxMultipartBoundarySize = 70;
    // Folder of the temporary files of uploaded parts; empty means the system's.
    QString temporaryFolder;

    // What all connections together may make the server hold: bodies in memory and uploaded
    // parts on disk, each charged with the bytes it holds as they arrive (never with a
    // declared length), once its head has been vetted. An eighth of each is kept for bodies
    // declared at maxSmallBodySize at most (logins, JSON posts), which larger bodies never
    // take. In each
    // part one peer, and one account that the application names, hold at most a quarter, and
    // no more than their fair part of what is left: (free + held) / (other holders + 1). A
    // body whose next bytes do not fit waits, its bytes left unread, until others have gone,
    // for at most responseStallTimeoutMs; an upload that does not fit is refused with 503; a
    // declared length beyond a quarter is refused with 413.
    qint64 maxBodyMemory = Q_INT64_C(268435456);
    qint64 maxSpoolBytes = Q_INT64_C(8589934592);
    // The free space that the spool leaves on its filesystem; negative means a tenth of the
    // filesystem or 2 GiB, whichever is larger.
    qint64 spoolFreeSpaceFloor = -1;
    qint64 maxSmallBodySize = 65536;
    // Connections at once, in total and from one peer address.
    int maxConnections = 4096;
    int maxConnectionsPerPeer = 64;

    // Requests of one connection read ahead of their responses before reading pauses.
    int maxPendingRequests = 16;
    // Reading pauses too while the answers that the peer has not taken yet (ready responses
    // held in memory, and what waits in the socket) exceed this many bytes.
    qint64 maxUnsentAnswerBytes = 262144;
    // The same bound over all connections of one peer, and over the whole server, counted in
    // the server's PeerOutputLedger (which holds the WebSocket streams' queued frames too): a
    // connection that holds unsent answers reads no further request while its peer, its
    // account or the server holds more than this. A request is handed on when its answer,
    // counted before it is made at the size the application gives with the head (else
    // ServerSocketHandler::MaxAnswerBeyondBounds, 256 KiB), fits the bounds. Beyond them, a
    // connection that holds nothing may hand on one request, but a peer and an account have
    // one such request at a time (while its answer is made or held beyond the bounds); a new
    // peer's request is answered whatever the server holds. Such an answer passes the bounds
    // as it is handed to the socket only up to 256 KiB: a larger one waits, made but not
    // written, until its peer, its account and the server have handed over no more than
    // their bounds. Waiting requests and answers have the connection's
    // responseStallTimeoutMs running, and are woken when bytes are given back, in the order
    // they came; at most PeerOutputLedger::MaxHandOnsPerTurn requests are handed on per turn
    // of the event loop.
    qint64 maxUnsentAnswerBytesPerPeer = 1048576;
    qint64 maxUnsentAnswerMemory = 67108864;
    // The same over all connections whose requests the application has given to one
    // account (HttpRequest::setBudgetAccount), from any address.
    qint64 maxUnsentAnswerBytesPerAccount = 1048576;

    // Time limits in milliseconds: a request head complete after its first byte, the
    // longest wait for the next body byte, the longest idle time of a kept-alive
    // connection, and the longest time a response may make no progress on the socket.
    int headTimeoutMs = 30000;
    int bodyIdleTimeoutMs = 60000;
    // A body must come at this average rate at least, counted from its start; a body that
    // falls behind once the grace time has passed closes the connection, so that a peer
    // cannot hold a connection for ever with a byte now and then. Zero switches it off.
    qint64 minBodyBytesPerSecond = 1024;
    int bodyRateGraceMs = 10000;
    int keepAliveIdleTimeoutMs = 60000;
    int responseStallTimeoutMs = 60000;

    // Cookie sessions: dropped after this time without a lookup, swept at this interval,
    // and at most this many kept (the least recently used go first).
    qint64 sessionIdleTimeoutMs = 1800000;
    int sessionSweepIntervalMs = 60000;
    int maxSessions = 65536;
};
