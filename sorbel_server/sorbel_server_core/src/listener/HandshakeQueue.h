#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <deque>
#include <functional>

// The TLS handshakes a handshake thread has let begin, waiting for their first step, the one
// that signs: those of peers with standing go first, each kind in the order it came. One is
// started per turn of the thread's event loop, so that a ClientHello of a peer with standing
// read meanwhile goes ahead of every handshake of peers without standing still waiting, however
// many a flood has queued. A socket that goes while it waits is passed over.
//
// Lives on its handshake thread; not thread-safe.
class HandshakeQueue : public QObject
{
    Q_OBJECT

public:
    enum class Standing { With, Without };
    // Starts the handshake of a socket whose turn has come.
    using Start = std::function<void(QObject *socket)>;

    explicit HandshakeQueue(Start start, QObject *parent = nullptr);

    void enqueue(QObject *socket, Standing standing);
    // Sockets waiting, those gone included until their turn.
    int waiting() const;

private:
    // Once per turn, while any waits.
    void scheduleNext();
    void startNext();

    const Start m_start;
    // By Standing.
    std::array<std::deque<QPointer<QObject>>, 2> m_waiting;
    bool m_isScheduled = false;
};
