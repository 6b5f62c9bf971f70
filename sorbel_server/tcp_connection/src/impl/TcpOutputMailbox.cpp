/*
 * Queues sends and close requests under a mutex and replays them on the receiver's thread. An
 * entry waits in the batch open on the calling thread or goes straight to postAll(), which posts
 * an event only if none is pending. deliverBatch() then takes the whole list and calls the
 * workers.
 */
#include "impl/TcpOutputMailbox.h"

#include "TcpOutgoingMessage.h"
#include "TcpOutputBatch.h"
#include "impl/TcpOutputBatchState.h"
#include "impl/TcpSocketWorker.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

namespace tcp_connection_impl {

TcpOutputMailbox::TcpOutputMailbox(QThread *thread)
    : m_receiver(std::make_unique<QObject>())
{
    m_receiver->moveToThread(thread);
}

TcpOutputMailbox::~TcpOutputMailbox() = default;

void TcpOutputMailbox::postSend(TcpSocketWorker *worker, std::shared_ptr<const TcpOutgoingMessage> message)
{
    if (worker == nullptr || !message) {
        return;
    }
    post(Entry {worker, std::move(message)});
}

void TcpOutputMailbox::postCloseAfterPendingOutput(TcpSocketWorker *worker)
{
    if (worker == nullptr) {
        return;
    }
    post(Entry {worker, {}});
}

qint64 TcpOutputMailbox::batchCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_batchCount;
}

void TcpOutputMailbox::post(Entry entry)
{
    if (TcpOutputBatch::isOpen()) {
        TcpOutputBatchState::collect(this, std::move(entry));
        return;
    }
    std::vector<Entry> entries;
    entries.push_back(std::move(entry));
    postAll(entries);
}

void TcpOutputMailbox::postAll(std::vector<Entry> &entries)
{
    if (entries.empty()) {
        return;
    }
    QMutexLocker locker(&m_mutex);
    if (m_entries.empty()) {
        m_entries.swap(entries);
    } else {
        m_entries.insert(m_entries.end(), std::make_move_iterator(entries.begin()),
            std::make_move_iterator(entries.end()));
        entries.clear();
    }
    // If three entries are posted before the thread runs, the first posts the event and the other
    // two only append, so m_batchCount rises by one.
    if (m_isBatchPosted) {
        return;
    }
    m_isBatchPosted = true;
    ++m_batchCount;
    // Posted under the lock, so a batch event is always on its way for what is queued.
    QMetaObject::invokeMethod(m_receiver.get(), [this] { deliverBatch(); }, Qt::QueuedConnection);
}

void TcpOutputMailbox::deliverBatch()
{
    {
        QMutexLocker locker(&m_mutex);
        m_delivering.swap(m_entries);
        // Cleared under the same lock as the swap, so a later post finds it false and posts its
        // own event; otherwise its entry would be stranded.
        m_isBatchPosted = false;
    }
    // Runs unlocked: a worker that posts from here does not deadlock, and its entry joins a later
    // batch, not the list being iterated.
    for (Entry &entry : m_delivering) {
        if (entry.message) {
            entry.worker->send(entry.message);
        } else {
            entry.worker->closeAfterPendingOutput();
        }
    }
    // The messages go here, on this thread, where their last holder usually is.
    m_delivering.clear();
}

} // namespace tcp_connection_impl
