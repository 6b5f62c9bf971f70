#include "impl/TcpSocketWorkerThread.h"

#include "ExecutionMonitor.h"

namespace tcp_connection_impl {

TcpSocketWorkerThread::TcpSocketWorkerThread()
{
    setObjectName(
        QStringLiteral("TcpSocketWorkerThread-") + QString::number(reinterpret_cast<quintptr>(this), 16));
    start(QThread::InheritPriority);
}

TcpSocketWorkerThread::~TcpSocketWorkerThread()
{
    quit();
    wait();
}

void TcpSocketWorkerThread::run()
{
    ExecutionMonitor::execute([this] { exec(); });
}

} // namespace tcp_connection_impl
