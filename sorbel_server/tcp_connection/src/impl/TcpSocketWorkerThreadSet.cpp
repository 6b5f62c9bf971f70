/*
 * Starts the worker threads, picks one at random on request and stops them together. The random
 * pick feeds single 64-bit draws to the rejection sampling until one is accepted. The vector does
 * not change between constructor and destructor, so pointers handed out stay valid until the set
 * goes.
 */
#include "impl/TcpSocketWorkerThreadSet.h"

#include "impl/TcpSocketWorkerThread.h"

#include <QRandomGenerator>
#include <QThread>

namespace tcp_connection_impl {

TcpSocketWorkerThreadSet::TcpSocketWorkerThreadSet(int threadCount)
{
    const int count = threadCount > 0 ? threadCount : qMax(1, QThread::idealThreadCount());
    m_threads.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        m_threads.push_back(std::make_unique<TcpSocketWorkerThread>());
    }
}

TcpSocketWorkerThreadSet::~TcpSocketWorkerThreadSet()
{
    // All loops are asked to quit before any is waited for, so the threads wind down side by side,
    // not one after another.
    for (const auto &thread : m_threads) {
        thread->quit();
    }
    for (const auto &thread : m_threads) {
        thread->wait();
    }
    m_threads.clear();
}

QList<QThread *> TcpSocketWorkerThreadSet::threads() const
{
    QList<QThread *> result;
    for (const auto &thread : m_threads) {
        result.append(thread.get());
    }
    return result;
}

TcpSocketWorkerThread *TcpSocketWorkerThreadSet::randomThread() const
{
    const int size = threadCount();
    for (;;) {
        const int index = pickIndex(size, {QRandomGenerator::global()->generate64()});
        if (index >= 0) {
            return m_threads[size_t(index)].get();
        }
    }
}

int TcpSocketWorkerThreadSet::pickIndex(int size, const QList<quint64> &draws)
{
    if (size <= 0) {
        return -1;
    }
    // For size 5 the mask grows to 7: a draw of 12 gives index 4, a draw of 6 is refused. A modulo
    // would favour low indexes.
    quint64 mask = 0;
    while (mask < quint64(size - 1)) {
        mask = (mask << 1) | 1;
    }
    for (const quint64 draw : draws) {
        const quint64 value = draw & mask;
        if (value < quint64(size)) {
            return int(value);
        }
    }
    return -1;
}

} // namespace tcp_connection_impl
