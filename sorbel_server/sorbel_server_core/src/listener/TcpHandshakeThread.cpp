#include "listener/TcpHandshakeThread.h"

#include "ExecutionMonitor.h"
#include "concurrency/ThreadPriority.h"
#include "listener/HandshakeThreadLoad.h"

#include <QCoreApplication>

#include <openssl/crypto.h>

TcpHandshakeThread::TcpHandshakeThread(
    const TcpProtocolDetector::Setup &setup, int index, std::shared_ptr<HandshakeThreadLoad> load)
    : m_setup(setup)
    , m_index(index)
    , m_load(std::move(load))
{
    setObjectName(QStringLiteral("TcpHandshakeThread"));
    start();
    m_started.acquire();
}

TcpHandshakeThread::~TcpHandshakeThread()
{
    quit();
    wait();
}

void TcpHandshakeThread::adopt(
    qintptr descriptor, const QHostAddress &peer, std::shared_ptr<UndecidedSocketCounter::Place> place)
{
    TcpProtocolDetector *detector = m_detector.load();
    QMetaObject::invokeMethod(
        detector,
        [detector, descriptor, peer, place = std::move(place)]() mutable {
            detector->adopt(descriptor, peer, std::move(place));
        },
        Qt::QueuedConnection);
}

void TcpHandshakeThread::run()
{
    // Handshakes yield to the main thread: a storm of new connections must not slow down the
    // thread every client needs. They stand with the socket workers, above work for one peer.
    ThreadPriority::applyToCurrentThread(ThreadPriority::Level::SharedTraffic);
    TcpProtocolDetector::Setup setup = m_setup;
    if (m_load) {
        setup.handshakesWaiting = [load = m_load, index = m_index](int handshakes, int peers) {
            load->setWaiting(index, handshakes, peers);
        };
    }
    {
        TcpProtocolDetector detector(setup);
        m_detector.store(&detector);
        m_started.release();
        ExecutionMonitor::execute([this] { exec(); });
        // Descriptors handed over before the end are taken, so that they are closed below.
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_detector.store(nullptr);
    }
    OPENSSL_thread_stop();
}
