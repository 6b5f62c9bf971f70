#pragma once

#include <QThread>

#include <functional>

namespace udp_datagram_processor_impl {

class UdpDatagramProcessorImpl;

// The relay thread: runs a plain event loop for the relay object it owns. The relay object
// is made with the thread and deleted on the thread once its event loop has ended.
class UdpDatagramProcessorThread : public QThread
{
public:
    // Starts the thread with the inherited priority.
    explicit UdpDatagramProcessorThread(QObject *parent);
    // Quits the event loop, waits for the thread without a time limit; the relay object is
    // gone afterwards.
    ~UdpDatagramProcessorThread() override;

    // Queues the call to the relay object; calls run on the relay thread in posting order.
    void post(std::function<void(UdpDatagramProcessorImpl *)> call);

protected:
    void run() override;

private:
    UdpDatagramProcessorImpl *m_impl = nullptr;
};

} // namespace udp_datagram_processor_impl
