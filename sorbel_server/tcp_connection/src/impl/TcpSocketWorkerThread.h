#pragma once

#include <QThread>

namespace tcp_connection_impl {

// One thread that carries socket workers. Its event loop runs inside the execution
// monitor, so a failure on it produces a crash report. It starts in its constructor (with
// the priority of the creating thread); its destructor asks the loop to quit and waits for
// the thread to end.
class TcpSocketWorkerThread : public QThread
{
    Q_OBJECT

public:
    TcpSocketWorkerThread();
    ~TcpSocketWorkerThread() override;

protected:
    void run() override;
};

} // namespace tcp_connection_impl
