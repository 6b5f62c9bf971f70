#pragma once

#include "LoginThrottleSettings.h"
#include "PushNotificationSenderSettings.h"
#include "SslArgs.h"
#include "listener/TcpListenerSettings.h"
#include "prime/HostPort.h"

#include <QString>

// The server core's settings, taken from the command line by the application and copied into
// the server at its construction.
class SorbelServerConfig
{
public:
    SorbelServerConfig() = default;
    SorbelServerConfig(const HostPort &listenHostPort, const SslArgs &sslArgs, bool isCloud,
        const QString &attachmentsFolderPath, int webApiSessionTimeoutInSec, int mobileSessionTimeoutInSec)
        : listenHostPort(listenHostPort)
        , sslArgs(sslArgs)
        , isCloud(isCloud)
        , attachmentsFolderPath(attachmentsFolderPath)
        , webApiSessionTimeoutInSec(webApiSessionTimeoutInSec)
        , mobileSessionTimeoutInSec(mobileSessionTimeoutInSec)
    { }

    // The one TCP and UDP listen address.
    HostPort listenHostPort;
    // The configured certificate files; null for the server's own certificate.
    SslArgs sslArgs;
    // Managed mode.
    bool isCloud = false;
    QString attachmentsFolderPath;
    int webApiSessionTimeoutInSec = 1800;
    int mobileSessionTimeoutInSec = 604800;
    // Where pushes and push-service access tokens go; the production services unless a test
    // points them elsewhere.
    PushNotificationSenderSettings pushNotificationSenderSettings;
    // Protocol detection and the limits before login; tests that open many connections from
    // one address raise them.
    TcpListenerSettings listenerSettings;
    // The thresholds of the login throttle (frame and REST logins, Basic credentials).
    LoginThrottleSettings loginThrottleSettings;
};
