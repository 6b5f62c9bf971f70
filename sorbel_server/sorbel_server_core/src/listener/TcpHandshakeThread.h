#pragma once

#include "listener/TcpProtocolDetector.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>

// One of a listener's threads for protocol detection and TLS handshakes. Its detector lives
// on it from start to end; the sockets still in detection when the thread ends go with the
// detector, and so do descriptors handed to it that it had not taken yet.
class TcpHandshakeThread : public QThread
{
public:
    explicit TcpHandshakeThread(const TcpProtocolDetector::Setup &setup);
    ~TcpHandshakeThread() override;

    // Hands an accepted descriptor to the detector (see TcpProtocolDetector::adopt).
    void adopt(
        qintptr descriptor, const QHostAddress &peer, std::shared_ptr<UndecidedSocketCounter::Place> place);

protected:
    void run() override;

private:
    const TcpProtocolDetector::Setup m_setup;
    QSemaphore m_started;
    std::atomic<TcpProtocolDetector *> m_detector {nullptr};
};
