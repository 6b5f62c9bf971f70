#pragma once

#include "FlatSet.h"
#include "UdpRelayRateLimits.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QtGlobal>

#include <future>
#include <memory>
#include <utility>

class HostPort;
class UserIntercomSummary;
class UserToRoomRelationSet;

namespace udp_datagram_processor_impl {
class UdpDatagramProcessorThread;
}

// The UDP audio relay as the main thread sees it. Its own thread owns one UDP socket bound
// beside the TCP listener, decrypts the datagrams of logged-in sessions, answers UDP pings
// and forwards every audio frame, encrypted once per recipient under the recipient's key,
// to each session that listens to the sender's rooms. The relay keeps its own copy of the
// sessions and of the room memberships; the calls below keep that copy current. Each call
// copies its arguments and is queued to the relay thread, where the calls run in the order
// they were made. The setters of a session do nothing when the relay has no such session.
//
// Main thread only. Deleting it quits and joins the relay thread.
class UdpDatagramProcessor : public QObject
{
public:
    explicit UdpDatagramProcessor(QObject *parent = nullptr);
    ~UdpDatagramProcessor() override;

    // Closes the socket and binds it again on the address and port, or takes over the UDP
    // socket already bound there when given its descriptor (owned from then on). A failure to
    // bind is logged at Critical and ends the application's event loop with exit code 1.
    void restartUdpListener(const HostPort &hostPort, qintptr boundDescriptor = -1);
    // Replaces the relay's room membership table, then applies the changes (whether the user,
    // first of the pair, is a member of the room, second) on the relay thread.
    void setUserToRoomRelations(
        const UserToRoomRelationSet &relations, const QHash<std::pair<qint64, qint64>, bool> &changes = {});
    // Changes of the table, each costing the relay what it changes: the users are members of
    // the room (those who already were stay as they are), the user is no member of the room.
    void addRoomMembers(qint64 roomId, const QList<qint64> &userIds);
    void removeRoomMember(qint64 roomId, qint64 userId);
    // The relay's membership table (room id to its members' ids, rooms without members left
    // out) once the calls made before this one have run, copied on the relay thread. A relay
    // that ends first leaves the future broken.
    std::future<QMap<qint64, FlatSet<qint64>>> roomMemberTable() const;
    void createUdpConnection(
        qint64 userId, const QByteArray &userSessionId, const QByteArray &userSessionIdHash);
    void deleteUdpConnectionByUserSessionId(const QByteArray &userSessionId);
    void setUdpCryptKey(const QByteArray &userSessionId, const QByteArray &udpCryptKey);
    void setUserIntercomSummary(const QByteArray &userSessionId, const UserIntercomSummary &summary);
    void setVoiceEchoEnabled(const QByteArray &userSessionId, bool enabled);
    // Replaces the rate bounds (the defaults of UdpRelayRateLimits until then).
    void setRateLimits(const UdpRelayRateLimits &limits);

private:
    std::unique_ptr<udp_datagram_processor_impl::UdpDatagramProcessorThread> m_thread;
};
