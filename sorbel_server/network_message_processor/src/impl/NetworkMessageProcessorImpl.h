#pragma once

#include "Permission.h"
#include "impl/PermissionChecker.h"

#include <QObject>
#include <QtGlobal>

class NetworkMessageStatistician;
class SorbelServer;
class TcpConnection;
class UserSession;

namespace client_server_protocol {
class NetworkMessage;
}

namespace network_message_processor_impl {

// The work behind NetworkMessageProcessor: for each message of a frame connection it runs the
// pre-login factory, or finds the connection's session, touches its expiry, asks the
// permission check and runs the logged-in factory; client messages that are not requests are
// relayed here. Every message is timed per type by its statistician. Keeps no per-message
// state. Main thread only.
class NetworkMessageProcessorImpl : public QObject
{
    Q_OBJECT

public:
    NetworkMessageProcessorImpl(SorbelServer *server, QObject *parent);
    ~NetworkMessageProcessorImpl() override;

    void onNetworkMessage(const client_server_protocol::NetworkMessage &message, TcpConnection *connection);
    // Asks the checker and logs a denial at Warning.
    Permission checkPermission(const client_server_protocol::NetworkMessage &message, qint64 userId) const;

    NetworkMessageStatistician *statistician() const { return m_statistician; }
    // The clock of the permission rules that depend on time (the system clock by default).
    void setUtcClock(PermissionChecker::UtcClock clock) { m_clock = std::move(clock); }

private:
    void process(const client_server_protocol::NetworkMessage &message, TcpConnection *connection);
    void processNonRequest(const client_server_protocol::NetworkMessage &message, UserSession *session,
        TcpConnection *connection);
    void sendDenial(const client_server_protocol::NetworkMessage &message, const Permission &permission,
        TcpConnection *connection);

    SorbelServer *m_server = nullptr;
    NetworkMessageStatistician *m_statistician = nullptr;
    PermissionChecker::UtcClock m_clock;
};

} // namespace network_message_processor_impl
