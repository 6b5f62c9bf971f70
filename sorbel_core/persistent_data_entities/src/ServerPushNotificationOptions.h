#pragma once

#include "CustomPushOptionsForAndroid.h"
#include "CustomPushOptionsForIOS.h"
#include "FirebaseOptions.h"

#include <QByteArray>
#include <QString>

// Whether the server sends push notifications to Android and iOS devices, and whether it uses
// the organisation's own push credentials instead of the shared push-token service.
class ServerPushNotificationOptions
{
public:
    // The null options: four flags false, no custom Android settings.
    ServerPushNotificationOptions();
    ServerPushNotificationOptions(bool isPushNotificationsEnabledForAndroid,
        bool isPushNotificationsEnabledForIOS, bool isUseCustomPushOptionsForAndroid,
        bool isUseCustomPushOptionsForIOS, const CustomPushOptionsForAndroid &customPushOptionsForAndroid,
        const CustomPushOptionsForIOS &customPushOptionsForIOS);

    // What the server uses while no push property is stored: pushes on for both platforms.
    static const ServerPushNotificationOptions &defaultOptions();

    // Pushes are sent to at least one platform (the null flag is not looked at).
    bool isPushNotificationsEnabled() const;

    // The custom Android project's public ids when they are in use, else three empty texts.
    FirebaseOptions firebaseOptions() const;

    // Puts privateKey into the custom Android settings of options, which are not null afterwards.
    static void replaceAndroidPrivateKey(const QString &privateKey, ServerPushNotificationOptions *options);

    // Reads the six-element form and the earlier one-flag form; anything else unreadable is
    // logged and gives the null options.
    static ServerPushNotificationOptions fromByteArray(const QByteArray &data);
    // Written for every object, the null options included.
    QByteArray toByteArray() const;

    QString toString() const;

    bool isNull() const { return m_isNull; }
    bool isPushNotificationsEnabledForAndroid() const { return m_isPushNotificationsEnabledForAndroid; }
    bool isPushNotificationsEnabledForIOS() const { return m_isPushNotificationsEnabledForIOS; }
    bool isUseCustomPushOptionsForAndroid() const { return m_isUseCustomPushOptionsForAndroid; }
    bool isUseCustomPushOptionsForIOS() const { return m_isUseCustomPushOptionsForIOS; }
    const CustomPushOptionsForAndroid &customPushOptionsForAndroid() const
    {
        return m_customPushOptionsForAndroid;
    }
    const CustomPushOptionsForIOS &customPushOptionsForIOS() const { return m_customPushOptionsForIOS; }

    friend bool operator==(const ServerPushNotificationOptions &, const ServerPushNotificationOptions &)
        = default;

private:
    bool m_isNull = true;
    bool m_isPushNotificationsEnabledForAndroid = false;
    bool m_isPushNotificationsEnabledForIOS = false;
    bool m_isUseCustomPushOptionsForAndroid = false;
    bool m_isUseCustomPushOptionsForIOS = false;
    CustomPushOptionsForAndroid m_customPushOptionsForAndroid;
    CustomPushOptionsForIOS m_customPushOptionsForIOS;
};
