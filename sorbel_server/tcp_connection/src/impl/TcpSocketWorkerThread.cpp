#include "impl/TcpSocketWorkerThread.h"

#include "ExecutionMonitor.h"
#include "concurrency/ThreadPriority.h"
#include "impl/TcpOutputMailbox.h"

#include <openssl/crypto.h>

namespace tcp_connection_impl {

TcpSocketWorkerThread::TcpSocketWorkerThread()
{
    setObjectName(
        QStringLiteral("TcpSocketWorkerThread-") + QString::number(reinterpret_cast<quintptr>(this), 16));
    m_outputMailbox = std::make_unique<TcpOutputMailbox>(this);
    start(QThread::InheritPriority);
}

TcpSocketWorkerThread::~TcpSocketWorkerThread()
{
    quit();
    wait();
    // Entries still queued go unread: their workers ended with the thread.
    m_outputMailbox.reset();
}

void TcpSocketWorkerThread::run()
{
    // Every client's bytes pass here, the honest ones' too, but so do a flood's: a step below
    // the main thread, which every client needs as well.
    ThreadPriority::applyToCurrentThread(ThreadPriority::Level::SharedTraffic);
    ExecutionMonitor::execute([this] { exec(); });
    // OpenSSL frees this thread's state when the thread ends, which may be after wait() has
    // returned: freed here, before the thread reports that it finished.
    OPENSSL_thread_stop();
}

} // namespace tcp_connection_impl
