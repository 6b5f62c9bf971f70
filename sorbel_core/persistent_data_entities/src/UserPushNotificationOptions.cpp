/*
 * Holds a session's push switch and set of presence statuses, and moves them to and from a
 * positional byte form. The form carries no keys, so fromByteArray must read the fields in the
 * order in which toByteArray appends them. Input that cannot be read as a whole is replaced by the
 * default options, never by a half-read object.
 */
#include "UserPushNotificationOptions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>
#include <QStringList>

UserPushNotificationOptions::UserPushNotificationOptions()
    : m_isPushNotificationsEnabled(true)
    , m_presenceStatusesWithPushEnabled({PresenceStatus::Available, PresenceStatus::Away,
          PresenceStatus::BusyWorking, PresenceStatus::Sleeping, PresenceStatus::BusyMeeting})
{ }

UserPushNotificationOptions::UserPushNotificationOptions(
    bool isPushNotificationsEnabled, const FlatSet<PresenceStatus> &presenceStatusesWithPushEnabled)
    : m_isPushNotificationsEnabled(isPushNotificationsEnabled)
    , m_presenceStatusesWithPushEnabled(presenceStatusesWithPushEnabled)
{ }

UserPushNotificationOptions UserPushNotificationOptions::fromByteArray(const QByteArray &data)
{
    // Handled ahead of the reader so that it is not logged as an error: session properties without
    // stored options pass an empty array here.
    if (data.isEmpty()) {
        return UserPushNotificationOptions();
    }
    ArgReader reader(data);
    const bool isPushNotificationsEnabled = reader.readBool();
    const QList<qint8> statusBytes = reader.readInt8List();
    // One check after both reads covers either of them; the values read above are used only once
    // it has passed.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return UserPushNotificationOptions();
    }
    QList<PresenceStatus> statuses;
    statuses.reserve(statusBytes.size());
    for (const qint8 statusByte : statusBytes) {
        // Statuses are written as signed bytes, and the way back through quint8 restores numbers
        // above 127: 200 is stored as -56 and read as 200 again.
        statuses.append(PresenceStatus::fromRawValue(static_cast<quint8>(statusByte)));
    }
    return UserPushNotificationOptions(isPushNotificationsEnabled, FlatSet<PresenceStatus>(statuses));
}

QByteArray UserPushNotificationOptions::toByteArray() const
{
    QList<qint8> statusBytes;
    statusBytes.reserve(m_presenceStatusesWithPushEnabled.size());
    for (const PresenceStatus &status : m_presenceStatusesWithPushEnabled) {
        statusBytes.append(static_cast<qint8>(status.intValue()));
    }
    ArgList args;
    args.appendBool(m_isPushNotificationsEnabled);
    args.appendInt8List(statusBytes);
    return args.toByteArray();
}

QString UserPushNotificationOptions::toString() const
{
    QStringList numbers;
    // The statuses appear as numbers, not names, and an empty set shows as {}.
    for (const PresenceStatus &status : m_presenceStatusesWithPushEnabled) {
        numbers.append(QString::number(status.intValue()));
    }
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("UserPushNotificationOptions::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isPushNotificationsEnabled"), m_isPushNotificationsEnabled);
    builder.add(QStringLiteral("m_presenceStatusesWithPushEnabled"),
        QLatin1Char('{') + numbers.join(QLatin1Char(',')) + QLatin1Char('}'));
    return builder.toString();
}
