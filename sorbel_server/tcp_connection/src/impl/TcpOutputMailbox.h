#pragma once

#include <QMutex>
#include <QObject>

#include <memory>
#include <vector>

class QThread;
class TcpOutgoingMessage;

namespace tcp_connection_impl {

class TcpSocketWorker;

// The way from the main thread to the socket workers of one worker thread: what the main
// thread hands over (messages to send, requests to close) is queued here, and the thread
// takes everything queued in one go, with one posted event per batch rather than one per
// message and recipient. Everything a worker gets arrives in the order it was posted.
//
// A worker must live on the mailbox's thread when its first entry is posted, and its
// deletion must be posted to that thread after its last entry (deleteLater after the last
// post does that: the batch event comes first). Entries still queued when the thread ends
// are dropped unread.
class TcpOutputMailbox
{
public:
    // Made on the main thread, beside the running thread it serves.
    explicit TcpOutputMailbox(QThread *thread);
    ~TcpOutputMailbox();
    TcpOutputMailbox(const TcpOutputMailbox &) = delete;
    TcpOutputMailbox &operator=(const TcpOutputMailbox &) = delete;

    // Any thread. While a TcpOutputBatch is open on the calling thread the entry waits in the
    // batch, which hands it over when it ends.
    void postSend(TcpSocketWorker *worker, std::shared_ptr<const TcpOutgoingMessage> message);
    void postCloseAfterPendingOutput(TcpSocketWorker *worker);

    // Batches handed to the thread so far. For tests.
    qint64 batchCount() const;

    struct Entry
    {
        TcpSocketWorker *worker = nullptr;
        // Null: close after the pending output.
        std::shared_ptr<const TcpOutgoingMessage> message;
    };

    // Queues the entries, in order, with at most one posted event.
    void postAll(std::vector<Entry> &entries);

private:
    void post(Entry entry);
    // On the mailbox's thread.
    void deliverBatch();

    // Lives on the mailbox's thread; the batch events are posted to it.
    std::unique_ptr<QObject> m_receiver;
    mutable QMutex m_mutex;
    std::vector<Entry> m_entries;
    bool m_isBatchPosted = false;
    qint64 m_batchCount = 0;
    // The thread's own list, swapped with m_entries; keeps its capacity between batches.
    std::vector<Entry> m_delivering;
};

} // namespace tcp_connection_impl
