/*
 * Hands the main thread's calls to the relay thread: the methods pack copies of their arguments
 * into a function object and post it, and the relay thread later runs it on its
 * UdpDatagramProcessorImpl. No relay state is kept here, so a setter returns before its effect and
 * reports no result. The one answer that comes back, the membership table, travels through a
 * promise and a future. As the calls run in order, a session must be created before its key,
 * summary or echo setting is sent.
 */
#include "UdpDatagramProcessor.h"

#include "UserIntercomSummary.h"
#include "UserToRoomRelationSet.h"
#include "impl/UdpDatagramProcessorImpl.h"
#include "impl/UdpDatagramProcessorThread.h"
#include "prime/HostPort.h"

#include <memory>

// The constructor and destructor stay here, where the thread type is complete: the header only
// declares it, which is not enough for the unique_ptr to delete it.
UdpDatagramProcessor::UdpDatagramProcessor(QObject *parent)
    : QObject(parent)
    , m_thread(std::make_unique<udp_datagram_processor_impl::UdpDatagramProcessorThread>())
{ }

UdpDatagramProcessor::~UdpDatagramProcessor()
{
    // Quits and joins the relay thread; the relay object goes on its own thread.
    m_thread.reset();
}

void UdpDatagramProcessor::restartUdpListener(const HostPort &hostPort, qintptr boundDescriptor)
{
    m_thread->post([hostPort, boundDescriptor](udp_datagram_processor_impl::UdpDatagramProcessorImpl *impl) {
        impl->restartUdpListener(hostPort, boundDescriptor);
    });
}

void UdpDatagramProcessor::setUserToRoomRelations(
    const UserToRoomRelationSet &relations, const QHash<std::pair<qint64, qint64>, bool> &changes)
{
    // One post for both steps, so no other queued call runs between them. The changes come second
    // because the replacement drops the whole table: the change (7, 3) to false takes user 7 out
    // of room 3 even when the relations list them there.
    m_thread->post([relations, changes](udp_datagram_processor_impl::UdpDatagramProcessorImpl *impl) {
        impl->setUserToRoomRelations(relations);
        impl->applyRoomMemberChanges(changes);
    });
}

void UdpDatagramProcessor::addRoomMembers(qint64 roomId, const QList<qint64> &userIds)
{
    m_thread->post([roomId, userIds](udp_datagram_processor_impl::UdpDatagramProcessorImpl *impl) {
        impl->addRoomMembers(roomId, userIds);
    });
}

void UdpDatagramProcessor::removeRoomMember(qint64 roomId, qint64 userId)
{
    m_thread->post([roomId, userId](udp_datagram_processor_impl::UdpDatagramProcessorImpl *impl) {
        impl->removeRoomMember(roomId, userId);
    });
}

std::future<QMap<qint64, FlatSet<qint64>>> UdpDatagramProcessor::roomMemberTable() const
{
    // Shared with the call, which a function object must be able to copy.
    auto promise = std::make_shared<std::promise<QMap<qint64, FlatSet<qint64>>>>();
    std::future<QMap<qint64, FlatSet<qint64>>> future = promise->get_future();
    // The function object keeps the promise alive after this method returns; destroyed without
    // having run, it makes get() on the future throw std::future_error.
    m_thread->post([promise](udp_datagram_processor_impl::UdpDatagramProcessorImpl *impl) {
        promise->set_value(impl->roomMemberTable());
    });
    return future;
}

void UdpDatagramProcessor::createUdpConnection(
    qint64 userId, const QByteArray &userSessionId, const QByteArray &userSessionIdHash)
{
    m_thread->post([userId, userSessionId, userSessionIdHash](
                       udp_datagram_processor_impl::UdpDatagramProcessorImpl *impl) {
        impl->createUdpConnection(userId, userSessionId, userSessionIdHash);
    });
}

void UdpDatagramProcessor::deleteUdpConnectionByUserSessionId(const QByteArray &userSessionId)
{
    // The user's room memberships stay: they are kept by user id, not by session.
    m_thread->post([userSessionId](udp_datagram_processor_impl::UdpDatagramProcessorImpl *impl) {
        impl->deleteUdpConnectionByUserSessionId(userSessionId);
    });
}

void UdpDatagramProcessor::setUdpCryptKey(const QByteArray &userSessionId, const QByteArray &udpCryptKey)
{
    m_thread->post([userSessionId, udpCryptKey](udp_datagram_processor_impl::UdpDatagramProcessorImpl *impl) {
        impl->setUdpCryptKey(userSessionId, udpCryptKey);
    });
}

void UdpDatagramProcessor::setUserIntercomSummary(
    const QByteArray &userSessionId, const UserIntercomSummary &summary)
{
    m_thread->post([userSessionId, summary](udp_datagram_processor_impl::UdpDatagramProcessorImpl *impl) {
        impl->setUserIntercomSummary(userSessionId, summary);
    });
}

void UdpDatagramProcessor::setVoiceEchoEnabled(const QByteArray &userSessionId, bool enabled)
{
    m_thread->post([userSessionId, enabled](udp_datagram_processor_impl::UdpDatagramProcessorImpl *impl) {
        impl->setVoiceEchoEnabled(userSessionId, enabled);
    });
}

void UdpDatagramProcessor::setRateLimits(const UdpRelayRateLimits &limits)
{
    // One set of bounds serves all sessions and is read at each datagram, so sessions that already
    // exist follow it too.
    m_thread->post([limits](udp_datagram_processor_impl::UdpDatagramProcessorImpl *impl) {
        impl->setRateLimits(limits);
    });
}
