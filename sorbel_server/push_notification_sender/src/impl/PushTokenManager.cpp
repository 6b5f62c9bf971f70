/*
 * Keeps the FCM and APNs access tokens fresh for the push client. A repeating timer, running only
 * while pushes are enabled, calls serviceTokens, which starts fetchers when a token is due; their
 * results pass through keptToken into m_pushTokens. FCM tokens come from the push-token service
 * or, with custom Android options, from a local fetch. A change of the push options raises a
 * generation number, discards fetchers and tokens, and starts again.
 */
#include "impl/PushTokenManager.h"

#include "Engine.h"
#include "FcmPushTokenFetcher.h"
#include "FcmServiceAccount.h"
#include "ServerProperty.h"
#include "ServerPropertyChangedEngineEvent.h"
#include "ServerPropertyEngine.h"
#include "ServerPropertyWatcher.h"
#include "ServerPushNotificationOptions.h"
#include "impl/PushTokensFetcher.h"
#include "timers/GreenTimer.h"

#include <QDebug>
#include <QUrl>

#include <utility>

namespace push_notification_sender_impl {

PushTokenManager::PushTokenManager(
    Engine *engine, const PushNotificationSenderSettings &settings, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_settings(settings)
    , m_serviceTimer(new GreenTimer(this))
{
    connect(m_serviceTimer, &GreenTimer::timeout, this, &PushTokenManager::serviceTokens);
    auto *watcher
        = new ServerPropertyWatcher(ServerPropertyType::ServerPushNotificationOptions, engine, this);
    connect(watcher, &ServerPropertyWatcher::serverPropertyChanged, this,
        &PushTokenManager::onPushNotificationOptionsChanged);
    // Called here so that the upkeep starts with the present options, without waiting for a change
    // to them.
    adjustServiceTimer();
}

PushTokenManager::~PushTokenManager() = default;

// An invalid time counts as no time left, which makes the token due. An expired token gives a
// negative number, or 0 within the first second after its expiry.
qint64 PushTokenManager::secondsLeft(const PushToken &token, const QDateTime &now)
{
    if (!token.expiresAt().isValid() || !now.isValid())
        return 0;
    return now.msecsTo(token.expiresAt()) / 1000;
}

// With 599,999 ms left, the division gives 599, below 600, and the token is due; with exactly
// 600,000 ms it is not.
bool PushTokenManager::needsRenewal(const PushToken &token, const QDateTime &now)
{
    return token.isNull() || secondsLeft(token, now) < renewalSeconds;
}

// A failed fetch thus does not cost a token that still works: with 300 seconds left it is due for
// renewal, yet it stays if the fetch brings a null token. With less than a second left,
// secondsLeft gives 0 and the null token replaces it. A received token that is not null wins,
// whatever its expiry.
PushToken PushTokenManager::keptToken(
    const PushToken &current, const PushToken &received, const QDateTime &now)
{
    if (received.isNull() && !current.isNull() && secondsLeft(current, now) > 0)
        return current;
    return received;
}

void PushTokenManager::adjustServiceTimer()
{
    const ServerPushNotificationOptions options
        = m_engine->serverPropertyEngine()->serverPushNotificationOptions();
    if (options.isPushNotificationsEnabled()) {
        m_serviceTimer->setSingleShot(false);
        m_serviceTimer->start(m_settings.tokenServiceIntervalMillis);
        // The repeating timer first fires after a whole interval; without this extra shot, no
        // token would be there until then.
        GreenTimer::singleShot(0, this, &PushTokenManager::serviceTokens);
        qDebug() << "Push notifications ENABLED for Android and/or for IOS.";
    } else {
        m_serviceTimer->stop();
        qDebug() << "Push notifications DISABLED for both Android and IOS.";
    }
}

// Runs on each tick and once after each start of the timer. The results come later through the
// done signals, so a token that is still due at the next tick, because a fetch failed or is still
// under way, is requested again.
void PushTokenManager::serviceTokens()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ServerPushNotificationOptions options = m_engine->serverPropertyEngine()->serverPushNotificationOptions();
    // A platform that is switched off is not due, even though its token is null. One due token is
    // enough to go on and fetch for both platforms: an APNs token with 5 minutes left also renews
    // an FCM token with 50.
    const bool isApnsDue
        = options.isPushNotificationsEnabledForIOS() && needsRenewal(m_pushTokens.apnsPushToken(), now);
    const bool isFcmDue
        = options.isPushNotificationsEnabledForAndroid() && needsRenewal(m_pushTokens.fcmPushToken(), now);
    if (!isApnsDue && !isFcmDue)
        return;

    options = m_engine->serverPropertyEngine()->serverPushNotificationOptions();
    const bool isAndroid = options.isPushNotificationsEnabledForAndroid();
    const bool isCustomAndroid = options.isUseCustomPushOptionsForAndroid();
    if (isAndroid && isCustomAndroid)
        startLocalFcmFetch();
    // With custom Android options the service is needed for iOS only; if iOS is on as well, both
    // fetches run side by side.
    if ((isAndroid && !isCustomAndroid) || options.isPushNotificationsEnabledForIOS()) {
        if (m_settings.pushTokenServiceOrigin.isEmpty()) {
            // The exchange sets the flag and returns its old value, so the line is logged at the
            // first check only and not at each tick.
            if (!std::exchange(m_isMissingServiceReported, true))
                qInfo() << "No push-token service is configured: pushes through the shared FCM project and "
                           "through APNs are not sent";
            return;
        }
        auto *fetcher = new PushTokensFetcher(m_settings, this);
        connect(fetcher, &PushTokensFetcher::done, this,
            [this, generation = m_optionsGeneration](const PushTokens &tokens) {
                if (generation == m_optionsGeneration)
                    onPushTokensFetcherDone(tokens);
            });
        fetcher->start();
    }
}

void PushTokenManager::startLocalFcmFetch()
{
    const CustomPushOptionsForAndroid custom
        = m_engine->serverPropertyEngine()->serverPushNotificationOptions().customPushOptionsForAndroid();
    const QUrl tokenUri(custom.tokenUri(), QUrl::TolerantMode);
    // The request carries a signed grant and the answer an access token: never in clear.
    if (tokenUri.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        qCritical().noquote() << "The token URI of the custom Android push options must be an https:// URL,"
                              << "the FCM access token is not fetched from:"
                              << tokenUri.toDisplayString(QUrl::RemoveQuery);
        // Handled like a fetch that brought nothing: keptToken decides whether the present token
        // stays.
        onFcmPushTokenFetcherDone(PushToken());
        return;
    }
    const FcmServiceAccount account(
        custom.projectId(), custom.privateKeyId(), custom.privateKey(), custom.clientEmail(), tokenUri);
    auto *fetcher = new FcmPushTokenFetcher(account, this);
    fetcher->setTimeoutMillis(m_settings.pushTokensFetcherLifetimeMillis);
    connect(fetcher, &FcmPushTokenFetcher::done, this,
        [this, generation = m_optionsGeneration](const PushToken &fcmPushToken) {
            if (generation == m_optionsGeneration)
                onFcmPushTokenFetcherDone(fcmPushToken);
        });
    fetcher->start();
}

void PushTokenManager::onPushTokensFetcherDone(const PushTokens &tokens)
{
    qDebug().noquote() << tokens.toString();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const ServerPushNotificationOptions options
        = m_engine->serverPropertyEngine()->serverPushNotificationOptions();
    // Each platform is judged alone, so a reply that carries just one of the tokens renews that
    // one and leaves the other while it is unexpired.
    const PushToken apnsToken = keptToken(m_pushTokens.apnsPushToken(), tokens.apnsPushToken(), now);
    // The organisation's own FCM token is not the service's to replace.
    const PushToken fcmToken = options.isUseCustomPushOptionsForAndroid()
        ? m_pushTokens.fcmPushToken()
        : keptToken(m_pushTokens.fcmPushToken(), tokens.fcmPushToken(), now);
    m_pushTokens = PushTokens(apnsToken, fcmToken);
}

// Replaces the FCM half only; the APNs token is carried over as it is, since the service's fetch
// may have set it meanwhile.
void PushTokenManager::onFcmPushTokenFetcherDone(const PushToken &fcmPushToken)
{
    qDebug().noquote() << fcmPushToken.toString();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_pushTokens
        = PushTokens(m_pushTokens.apnsPushToken(), keptToken(m_pushTokens.fcmPushToken(), fcmPushToken, now));
}

void PushTokenManager::onPushNotificationOptionsChanged(const ServerPropertyChangedEngineEvent &event)
{
    qDebug().noquote() << event.serverProperty().toServerPushNotificationOptions().toString();
    // A fetch under way was started for the old options (another Firebase project, another
    // token endpoint): it is cut off, and whatever it still delivers is ignored.
    ++m_optionsGeneration;
    // Fetchers are made as direct children of this object, which is how they are found here. Their
    // deletion is deferred to the event loop, so the connections are cut first.
    for (PushTokensFetcher *fetcher : findChildren<PushTokensFetcher *>(Qt::FindDirectChildrenOnly)) {
        fetcher->disconnect(this);
        fetcher->deleteLater();
    }
    for (FcmPushTokenFetcher *fetcher : findChildren<FcmPushTokenFetcher *>(Qt::FindDirectChildrenOnly)) {
        fetcher->disconnect(this);
        fetcher->deleteLater();
    }
    // Emptied, not kept until replaced: keptToken would otherwise hold on to a token of the old
    // options when the first fetch under the new ones brings none. Null tokens also make the next
    // check fetch at once.
    m_pushTokens = PushTokens();
    adjustServiceTimer();
}

} // namespace push_notification_sender_impl
