#pragma once

#include <QThread>

#include <memory>

namespace tcp_connection_impl {

class TcpOutputMailbox;

// One thread that carries socket workers. Its event loop runs inside the execution
// monitor, so a failure on it produces a crash report. It starts in its constructor and
// stands a step below the main thread when cores are short (see ThreadPriority); its
// destructor asks the loop to quit and waits for the thread to end. Its mailbox carries the
// main thread's output to the workers it runs.
class TcpSocketWorkerThread : public QThread
{
    Q_OBJECT

public:
    TcpSocketWorkerThread();
    ~TcpSocketWorkerThread() override;

    TcpOutputMailbox *outputMailbox() const { return m_outputMailbox.get(); }

protected:
    void run() override;

private:
    std::unique_ptr<TcpOutputMailbox> m_outputMailbox;
};

} // namespace tcp_connection_impl
