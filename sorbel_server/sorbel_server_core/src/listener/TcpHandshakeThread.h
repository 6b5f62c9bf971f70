#pragma once

#include "listener/TcpProtocolDetector.h"

class HandshakeThreadLoad;

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

// One of a listener's threads for protocol detection and TLS handshakes. Its detector lives
// on it from start to end; the sockets still in detection when the thread ends go with the
// detector, and so do descriptors handed to it that it had not taken yet. It tells the
// listener's load (when given one) the handshakes waiting in its queue, as thread index.
class TcpHandshakeThread : public QThread
{
public:
    TcpHandshakeThread(const TcpProtocolDetector::Setup &setup, int index = 0,
        std::shared_ptr<HandshakeThreadLoad> load = nullptr);
    ~TcpHandshakeThread() override;

    // Hands an accepted descriptor to the detector (see TcpProtocolDetector::adopt).
    void adopt(
        qintptr descriptor, const QHostAddress &peer, std::shared_ptr<UndecidedSocketCounter::Place> place);

protected:
    void run() override;

private:
    const TcpProtocolDetector::Setup m_setup;
    const int m_index;
    const std::shared_ptr<HandshakeThreadLoad> m_load;
    QSemaphore m_started;
    std::atomic<TcpProtocolDetector *> m_detector {nullptr};
};
