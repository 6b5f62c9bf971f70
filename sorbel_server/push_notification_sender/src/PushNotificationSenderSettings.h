#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Where pushes and access tokens are fetched from and sent to, and the times of the token
// upkeep. The defaults are the production services; tests point the origins at a local server.
// An origin is "https://host[:port]" without a trailing slash.
struct PushNotificationSenderSettings
{
    // The push-token web service that hands out the FCM and APNs access tokens; the operator
    // names it (empty: none, so only an organisation's own Firebase project gets a token).
    QString pushTokenServiceOrigin;
    // The FCM HTTP v1 send interface.
    QString fcmOrigin = QStringLiteral("https://fcm.googleapis.com");
    // APNs, for clients signed with the production certificate and for all others.
    QString apnsProductionOrigin = QStringLiteral("https://api.push.apple.com");
    QString apnsDevelopmentOrigin = QStringLiteral("https://api.sandbox.push.apple.com");
    // The application identifier of the iOS client; VoIP pushes add ".voip".
    QString apnsTopic = QStringLiteral("com.sorbel.messenger");

    // How often the token manager checks whether a token is missing or about to expire.
    qint64 tokenServiceIntervalMillis = 60000;
    // How long one request to the push-token service (or to a custom FCM token endpoint) may
    // take before it is abandoned.
    qint64 pushTokensFetcherLifetimeMillis = 1500;
    // How long one push request may take until it is given up and logged.
    qint64 pushRequestTimeoutMillis = 30000;

    // How the time limits of the push-token service's fetches (their lifetime) and of the push
    // requests are kept: given the limit's milliseconds and the call that ends the fetch or
    // request, it makes that call when the limit has passed (a call for a fetch or request
    // that has ended does nothing). Unset, timers of the settings' milliseconds keep them (a
    // push request's: its transfer time-out, which starts anew whenever bytes move). Tests
    // set it to play the clock: to end a fetch or request when they choose, or never.
    using TimeLimitScheduler = std::function<void(qint64 limitMillis, std::function<void()> end)>;
    TimeLimitScheduler timeLimitScheduler;

    // How long a text-message push waits for the recipient to read the message before it leaves.
    qint64 textMessagePushDelayMillis = 5000;
    // How often the text-message push queue looks for pushes that are due.
    qint64 textMessagePushQueueIntervalMillis = 500;
    // How many due pushes the queue hands on in one turn of the event loop; the rest follow in
    // the next turns, so a message to a room of every account does not hold the loop.
    int textMessagePushSlicePushes = 250;
};
