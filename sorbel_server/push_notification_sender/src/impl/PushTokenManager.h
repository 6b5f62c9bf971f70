#pragma once

#include "PushNotificationSenderSettings.h"
#include "push_token/PushTokens.h"

#include <QDateTime>
#include <QObject>

class Engine;
class GreenTimer;
class ServerPropertyChangedEngineEvent;

namespace push_notification_sender_impl {

// Keeps the current access tokens of FCM and APNs. While pushes are enabled it checks once per
// service interval whether the token of an enabled platform is missing or about to expire and
// then fetches both: from the push-token service, and the FCM token from the organisation's own
// token endpoint when custom Android options are in use. The tokens live in memory only.
class PushTokenManager : public QObject
{
    Q_OBJECT

public:
    // A token with fewer seconds left than this is fetched anew.
    static constexpr qint64 renewalSeconds = 600;

    // Starts the upkeep at once: with pushes enabled, the first check runs at the next tick of
    // the thread's timer context.
    PushTokenManager(Engine *engine, const PushNotificationSenderSettings &settings, QObject *parent);
    ~PushTokenManager() override;

    const PushTokens &pushTokens() const { return m_pushTokens; }
    Engine *engine() const { return m_engine; }
    const PushNotificationSenderSettings &settings() const { return m_settings; }

    // The whole seconds from now to the token's expiry, truncated toward zero; 0 when either
    // time is invalid.
    static qint64 secondsLeft(const PushToken &token, const QDateTime &now);
    // Null, or fewer than renewalSeconds left.
    static bool needsRenewal(const PushToken &token, const QDateTime &now);
    // What a received token leaves in place of the current one: a null token never replaces a
    // token that has not expired yet.
    static PushToken keptToken(const PushToken &current, const PushToken &received, const QDateTime &now);

private:
    void adjustServiceTimer();
    void serviceTokens();
    void startLocalFcmFetch();
    void onPushTokensFetcherDone(const PushTokens &tokens);
    void onFcmPushTokenFetcherDone(const PushToken &fcmPushToken);
    void onPushNotificationOptionsChanged(const ServerPropertyChangedEngineEvent &event);

    Engine *m_engine = nullptr;
    PushNotificationSenderSettings m_settings;
    GreenTimer *m_serviceTimer = nullptr;
    PushTokens m_pushTokens;
    // Counts the changes of the push options; a fetch delivers only within its own.
    quint64 m_optionsGeneration = 0;
    // Whether the missing push-token service has been logged; once per process.
    bool m_isMissingServiceReported = false;
};

} // namespace push_notification_sender_impl
