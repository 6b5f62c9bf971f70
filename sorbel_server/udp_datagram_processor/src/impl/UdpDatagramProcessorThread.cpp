#include "impl/UdpDatagramProcessorThread.h"

#include "impl/UdpDatagramProcessorImpl.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <openssl/crypto.h>

#include <pthread.h>

#include <utility>

namespace udp_datagram_processor_impl {

UdpDatagramProcessorThread::UdpDatagramProcessorThread()
    : m_impl(new UdpDatagramProcessorImpl())
{
    std::promise<QThread *> adopted;
    std::future<QThread *> qtThread = adopted.get_future();
    std::promise<void> moved;
    m_thread = std::thread(&UdpDatagramProcessorThread::run, this, std::move(adopted), moved.get_future());
    m_qtThread = qtThread.get();
    m_impl->moveToThread(m_qtThread);
    moved.set_value();
}

UdpDatagramProcessorThread::~UdpDatagramProcessorThread()
{
    // A quit that comes before the loop runs makes it return at once.
    m_qtThread->quit();
    m_thread.join();
}

void UdpDatagramProcessorThread::post(std::function<void(UdpDatagramProcessorImpl *)> call)
{
    UdpDatagramProcessorImpl *impl = m_impl;
    QMetaObject::invokeMethod(
        impl, [impl, call = std::move(call)] { call(impl); }, Qt::AutoConnection);
}

void UdpDatagramProcessorThread::run(std::promise<QThread *> adopted, std::future<void> moved)
{
    // Qt adopts the thread; the loop gives it the event dispatcher that the relay's socket
    // and timers need, before the relay comes.
    QEventLoop loop;
    const QString name = QStringLiteral("udp_datagram_processor_impl::UdpDatagramProcessorThread");
    QThread::currentThread()->setObjectName(name);
    // The system's name of the thread, as QThread gives its own threads (at most 15 bytes).
    pthread_setname_np(pthread_self(), name.left(15).toLatin1().constData());
    adopted.set_value(QThread::currentThread());
    moved.wait();
    // What the move to this thread posted comes first, the hand-over of the relay's running
    // timers among it: a quit that arrives before the loop runs makes exec() return at once,
    // and those events would otherwise be dropped with the data they carry.
    QCoreApplication::sendPostedEvents();
    loop.exec();
    // The socket, its notifiers and the records go on the thread they live on; calls still
    // queued for the relay go with it.
    delete std::exchange(m_impl, nullptr);
    // OpenSSL's state of this thread (its random generator among it) is freed with the work.
    OPENSSL_thread_stop();
}

} // namespace udp_datagram_processor_impl
