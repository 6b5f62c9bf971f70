#pragma once

#include "listener/UndecidedSocketCounter.h"

#include <QHostAddress>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// Admitted connections that had sent nothing when they were accepted, kept as bare descriptors
// on the listener's accept thread until their first bytes come: bytes that begin no protocol,
// and a peer that ends or fails, are closed there, with no socket object made, no handshake
// thread woken and nothing queued, so that disposing of junk costs about what accepting,
// reading and closing it costs. Only a connection whose first bytes may begin a protocol goes
// on to detection (see Setup::onShown).
//
// Each connection keeps its place among the undecided sockets, as a silent one, and the time
// limit that runs from accept: when it passes, the connection is closed here (no line, as for
// any connection that does not show its protocol in time); when its place gives way to another
// peer's socket, it is closed here as well.
//
// Used on the accept thread only (from the functions of TcpAcceptThread::Setup), but for the
// eviction watches, which only queue the connection for closeGivenWay.
class SilentConnectionWatch
{
public:
    struct Setup
    {
        std::shared_ptr<UndecidedSocketCounter> undecidedSockets;
        // How long a connection may take from accept to show its protocol.
        qint64 detectionTimeoutMillis = 10000;
        // The accept thread's watch (see TcpAcceptThread::watch and unwatch).
        std::function<bool(int descriptor, quint32 tag)> watch;
        std::function<void(int descriptor)> unwatch;
        // Wakes the accept thread's wait (see TcpAcceptThread::wake), so that a place that has
        // given way to another thread's admission is closed at once; null: it is closed at the
        // next admission or time of this one.
        std::function<void()> wake;
        // A connection whose first bytes may begin a protocol, with its place: detection goes
        // on elsewhere, which owns the descriptor and the place from here on.
        std::function<void(
            int descriptor, const QHostAddress &peer, std::shared_ptr<UndecidedSocketCounter::Place> place)>
            onShown;
        // A connection whose first bytes begin no protocol; it is closed after the call.
        std::function<void(const QHostAddress &peer)> onJunk;
    };

    // The steady clock's milliseconds, as TcpAcceptThread's functions get them.
    static qint64 nowMillis();

    explicit SilentConnectionWatch(Setup setup);
    // Closes what it still keeps and gives the places back.
    ~SilentConnectionWatch();
    SilentConnectionWatch(const SilentConnectionWatch &) = delete;
    SilentConnectionWatch &operator=(const SilentConnectionWatch &) = delete;

    // Keeps an admitted connection that has shown nothing yet. False when it cannot be watched
    // or its place has given way meanwhile: the descriptor and the place stay the caller's.
    bool keep(int descriptor, const QHostAddress &peer,
        const std::shared_ptr<UndecidedSocketCounter::Place> &place);
    // A kept descriptor has something to read, or has ended (see TcpAcceptThread::Setup).
    void onReadable(int descriptor, quint32 tag, bool hasEnded);
    // Closes the connections whose time limit has passed and those whose places have given
    // way; returns when it is to run again (steady ms), -1 when it keeps nothing.
    qint64 onTimer(qint64 nowMillis);
    // Closes the connections whose places have given way to another peer's (after an
    // admission, which is where places give way).
    void closeGivenWay();
    // Hands every connection still kept on to detection (the accept thread ends).
    void handAllOn();

    // Connections kept now.
    int size() const { return int(m_byDescriptor.size()); }

private:
    struct Kept
    {
        int descriptor = -1;
        quint32 tag = 0;
        QHostAddress peer;
        std::shared_ptr<UndecidedSocketCounter::Place> place;
        // When its time limit passes (steady ms).
        qint64 dueMillis = 0;
    };
    using KeptList = std::list<Kept>;

    // The kept connection of a descriptor with that tag; end() when there is none (an event
    // about a connection closed here since, whose number a newer one may have).
    KeptList::iterator find(int descriptor, quint32 tag);
    // Stops watching it and forgets it; the descriptor and place are the caller's.
    Kept take(KeptList::iterator kept);
    // Closes it and gives its place back (unless it has given way).
    void close(KeptList::iterator kept);
    void handOn(KeptList::iterator kept);

    const Setup m_setup;
    // In the order they were kept, which is the order of their time limits.
    KeptList m_kept;
    std::unordered_map<int, KeptList::iterator> m_byDescriptor;
    quint32 m_nextTag = 0;
    // Connections whose places have given way, by descriptor and tag; filled under the
    // counter's lock.
    std::mutex m_givenWayMutex;
    std::vector<std::pair<int, quint32>> m_givenWay;
};
