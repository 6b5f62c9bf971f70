#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QThread;

namespace stream_test {

// An event-stream client that takes nothing at all once it has sent its upgrade: its TLS
// socket lives on a thread of its own that waits, with no event loop turning, so not one byte
// of what the server sends leaves the client's system until it is told to read. What the
// server sends fills the client's receive window and then waits in the server's system and
// in the server; the client's system acknowledges nothing more.
class SilentStreamClient
{
public:
    // Connects over TLS (certificate not verified) and sends the request on the client's own
    // thread; see waitUpgradeSent().
    SilentStreamClient(quint16 port, const QByteArray &upgradeRequest);
    ~SilentStreamClient();

    SilentStreamClient(const SilentStreamClient &) = delete;
    SilentStreamClient &operator=(const SilentStreamClient &) = delete;

    // Waits, while the caller's event loop runs (the server's side of the handshake needs it),
    // until the request is sent or the client failed; whether it was sent.
    bool waitUpgradeSent();
    // Valid once the request is sent.
    quint16 localPort() const { return m_localPort; }
    // Whether the client's system holds the connection as established: a client that reads
    // nothing learns of the end only there.
    bool isEstablished() const;

    // Reads everything from now on until the connection ends, and waits for that end while the
    // caller's event loop runs.
    bool waitDisconnected();

private:
    enum class Mode { Silent, Reading, Stopping };

    void run(quint16 port, const QByteArray &upgradeRequest);
    void setMode(Mode mode);

    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_modeChanged;
    Mode m_mode = Mode::Silent;
    std::atomic<bool> m_isStarted {false};
    quint16 m_localPort = 0;
    int m_descriptor = -1;
    std::atomic<bool> m_isDisconnected {false};
};

} // namespace stream_test
