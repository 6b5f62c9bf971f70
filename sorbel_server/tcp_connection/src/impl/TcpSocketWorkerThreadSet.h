#pragma once

#include <QList>

#include <memory>
#include <vector>

class QObject;
class QThread;

namespace tcp_connection_impl {

class TcpSocketWorkerThread;

// The socket worker threads of a connection pool: all made at once and kept until the set
// is destroyed, which quits every thread and waits for it (objects still waiting for
// deferred deletion on a thread are deleted as it ends).
class TcpSocketWorkerThreadSet
{
public:
    // threadCount 0 or less: one thread per logical processor.
    explicit TcpSocketWorkerThreadSet(int threadCount);
    ~TcpSocketWorkerThreadSet();
    TcpSocketWorkerThreadSet(const TcpSocketWorkerThreadSet &) = delete;
    TcpSocketWorkerThreadSet &operator=(const TcpSocketWorkerThreadSet &) = delete;

    int threadCount() const { return int(m_threads.size()); }
    QList<QThread *> threads() const;
    // One of the threads, every one equally likely.
    TcpSocketWorkerThread *randomThread() const;
    // The index that rejection sampling takes from the given draws for a set of the given
    // size: the first draw that, masked with the smallest all-ones mask covering size - 1,
    // is below size; -1 when none is.
    static int pickIndex(int size, const QList<quint64> &draws);

private:
    std::vector<std::unique_ptr<TcpSocketWorkerThread>> m_threads;
};

} // namespace tcp_connection_impl
