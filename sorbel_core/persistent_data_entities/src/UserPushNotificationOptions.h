#pragma once

#include "FlatSet.h"
#include "PresenceStatus.h"

#include <QByteArray>
#include <QString>

// Per session: whether push notifications are wanted, and in which presence statuses of the
// user they are sent.
class UserPushNotificationOptions
{
public:
    // Pushes on in Available, Away, BusyWorking, Sleeping and BusyMeeting.
    UserPushNotificationOptions();
    UserPushNotificationOptions(
        bool isPushNotificationsEnabled, const FlatSet<PresenceStatus> &presenceStatusesWithPushEnabled);

    // Empty bytes give the defaults silently; unreadable bytes are logged and give them too.
    static UserPushNotificationOptions fromByteArray(const QByteArray &data);
    // Bool, then Int8List of the statuses ascending.
    QByteArray toByteArray() const;

    QString toString() const;

    bool isPushNotificationsEnabled() const { return m_isPushNotificationsEnabled; }
    const FlatSet<PresenceStatus> &presenceStatusesWithPushEnabled() const
    {
        return m_presenceStatusesWithPushEnabled;
    }

    friend bool operator==(const UserPushNotificationOptions &, const UserPushNotificationOptions &)
        = default;

private:
    bool m_isPushNotificationsEnabled = true;
    FlatSet<PresenceStatus> m_presenceStatusesWithPushEnabled;
};
