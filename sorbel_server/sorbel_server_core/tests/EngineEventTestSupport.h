#pragma once

#include "ClientType.h"
#include "PushDeliveryContext.h"
#include "PushNotificationSender.h"
#include "PushNotificationSenderSettings.h"
#include "UserSessionTestSupport.h"
#include "core/NetworkMessage.h"
#include "test_support/TemporaryFolder.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <memory>
#include <vector>

class EngineEventHandler;
class UserSession;

namespace engine_event_test {

// Records every hand-off instead of pushing.
class RecordingPushNotificationSender : public PushNotificationSender
{
public:
    struct Push
    {
        qint64 textMessageId = 0;
        PushDeliveryContext target;
    };

    RecordingPushNotificationSender();

    void sendTextMessagePushNotification(
        const TextMessage &textMessage, const PushDeliveryContext &context) override;
    void sendNudgePushNotification(qint64, qint64, const PushDeliveryContext &) override { }
    void sendVoIpPushNotification(qint64, qint64, const PushDeliveryContext &) override { }
    void sendTestPushNotification(const PushDeliveryContext &) override { }

    QList<Push> m_pushes;
};

// A listening server core over a real engine with frame-protocol clients over TLS, each bound
// to a session of a user as a login binds it. Counts what each client received since the last
// mark.
class EventTestBed
{
public:
    explicit EventTestBed(
        const PushNotificationSenderSettings &pushSettings = PushNotificationSenderSettings());
    ~EventTestBed();

    user_session_test::SessionTestServer *server() const { return m_server.get(); }
    Engine *engine() const;
    EngineEventHandler *handler() const;

    // A new session of the user with a connected, bound client.
    user_session_test::SessionTestClient *connectUser(
        qint64 userId, const ClientType &clientType = ClientType::Windows, const QString &deviceToken = {});
    UserSession *sessionOf(const user_session_test::SessionTestClient *client) const;

    // Lets pending work (data sync, presence, UDP keys) settle and waits until every connected
    // client has received what its connection was given so far. The wait ends on a marker each
    // connection sends behind its messages: a ping response with a request id from
    // SettleMarkerRequestId up, which no client asks for.
    void settle(int millis = 400);
    // Settles, then starts counting afresh.
    void settleAndMark(int millis = 400);
    void mark();
    // Messages of the type that the client received since the mark.
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> receivedSinceMark(
        const user_session_test::SessionTestClient *client,
        client_server_protocol::NetworkMessageType type) const;
    // Messages of the type that any client received since the mark.
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> allReceivedSinceMark(
        client_server_protocol::NetworkMessageType type) const;
    // The users whose clients received at least one message of the type since the mark.
    QSet<qint64> recipientsSinceMark(client_server_protocol::NetworkMessageType type) const;
    // Messages of the type received since the mark by all clients together.
    int countSinceMark(client_server_protocol::NetworkMessageType type) const;

    static constexpr qint32 SettleMarkerRequestId = 1000000000;

private:
    struct Client
    {
        qint64 userId = 0;
        UserSession *session = nullptr;
        std::unique_ptr<user_session_test::SessionTestClient> client;
        qsizetype mark = 0;
    };

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<user_session_test::SessionTestServer> m_server;
    std::vector<Client> m_clients;
    qint32 m_settleCount = 0;
};

} // namespace engine_event_test
