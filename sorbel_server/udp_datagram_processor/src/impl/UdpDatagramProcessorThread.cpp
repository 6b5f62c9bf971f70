#include "impl/UdpDatagramProcessorThread.h"

#include "impl/UdpDatagramProcessorImpl.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <openssl/crypto.h>

#include <utility>

namespace udp_datagram_processor_impl {

UdpDatagramProcessorThread::UdpDatagramProcessorThread(QObject *parent)
    : QThread(parent)
    , m_impl(new UdpDatagramProcessorImpl())
{
    setObjectName(QStringLiteral("udp_datagram_processor_impl::UdpDatagramProcessorThread"));
    m_impl->moveToThread(this);
    start(QThread::InheritPriority);
}

UdpDatagramProcessorThread::~UdpDatagramProcessorThread()
{
    quit();
    wait();
}

void UdpDatagramProcessorThread::post(std::function<void(UdpDatagramProcessorImpl *)> call)
{
    UdpDatagramProcessorImpl *impl = m_impl;
    QMetaObject::invokeMethod(
        impl, [impl, call = std::move(call)] { call(impl); }, Qt::AutoConnection);
}

void UdpDatagramProcessorThread::run()
{
    // What the move to this thread posted comes first, the hand-over of the relay's running
    // timers among it: a quit that arrives before the loop runs makes exec() return at once,
    // and those events would otherwise be dropped with the data they carry.
    QCoreApplication::sendPostedEvents();
    exec();
    // The socket, its notifiers and the records go on the thread they live on.
    delete std::exchange(m_impl, nullptr);
    // OpenSSL frees this thread's state (its random generator among it) when the thread ends,
    // which may be after wait() has returned to the main thread: freed here, nothing of it
    // outlives the thread's work.
    OPENSSL_thread_stop();
}

} // namespace udp_datagram_processor_impl
