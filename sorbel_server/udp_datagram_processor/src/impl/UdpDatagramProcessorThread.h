#pragma once

#include <QtGlobal>

#include <functional>
#include <future>
#include <thread>

class QThread;

namespace udp_datagram_processor_impl {

class UdpDatagramProcessorImpl;

// The relay thread: runs a plain event loop for the relay object it owns. The relay object
// is made with the thread and deleted on the thread once its event loop has ended.
//
// The thread is joined, not only waited for. Qt frees what it keeps for a thread (its stack of
// event loops, its posted-event list) in the thread's own clean-up, after its work has
// returned, and QThread::wait() returns before that clean-up has run: in a process that exits
// right after the wait, QtCore can drop its per-thread key first, and that clean-up, with what
// it would free, is lost. A joined thread has done its clean-up.
class UdpDatagramProcessorThread
{
public:
    // Starts the thread, which inherits the caller's priority, and moves the relay object to it.
    UdpDatagramProcessorThread();
    // Quits the event loop and joins the thread without a time limit: the relay object, and
    // everything the thread held, are gone afterwards.
    ~UdpDatagramProcessorThread();

    Q_DISABLE_COPY_MOVE(UdpDatagramProcessorThread)

    // Queues the call to the relay object; calls run on the relay thread in posting order.
    void post(std::function<void(UdpDatagramProcessorImpl *)> call);

private:
    void run(std::promise<QThread *> adopted, std::future<void> moved);

    UdpDatagramProcessorImpl *m_impl = nullptr;
    // Qt's thread object for the relay thread; it lives until the thread ends.
    QThread *m_qtThread = nullptr;
    std::thread m_thread;
};

} // namespace udp_datagram_processor_impl
