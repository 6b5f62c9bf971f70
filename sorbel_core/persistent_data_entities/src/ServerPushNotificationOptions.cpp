/*
 * Holds the push switches for Android and iOS with optional custom settings for each, and converts
 * them to and from bytes. fromByteArray tells two stored forms apart by their number of elements,
 * while toByteArray writes only the six-element form, so older data changes form when it is next
 * written. Reading and writing go through the fields in the same order, and a change to one must
 * be made in the other. Options built from arguments are not null, even with the four flags false.
 */
#include "ServerPushNotificationOptions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

ServerPushNotificationOptions::ServerPushNotificationOptions() = default;

ServerPushNotificationOptions::ServerPushNotificationOptions(bool isPushNotificationsEnabledForAndroid,
    bool isPushNotificationsEnabledForIOS, bool isUseCustomPushOptionsForAndroid,
    bool isUseCustomPushOptionsForIOS, const CustomPushOptionsForAndroid &customPushOptionsForAndroid,
    const CustomPushOptionsForIOS &customPushOptionsForIOS)
    : m_isNull(false)
    , m_isPushNotificationsEnabledForAndroid(isPushNotificationsEnabledForAndroid)
    , m_isPushNotificationsEnabledForIOS(isPushNotificationsEnabledForIOS)
    , m_isUseCustomPushOptionsForAndroid(isUseCustomPushOptionsForAndroid)
    , m_isUseCustomPushOptionsForIOS(isUseCustomPushOptionsForIOS)
    , m_customPushOptionsForAndroid(customPushOptionsForAndroid)
    , m_customPushOptionsForIOS(customPushOptionsForIOS)
{ }

// Differs from default-constructed options, which are null with both platforms off. The object is
// built on the first call and shared by later callers.
const ServerPushNotificationOptions &ServerPushNotificationOptions::defaultOptions()
{
    static const ServerPushNotificationOptions options(
        true, true, false, false, CustomPushOptionsForAndroid(), CustomPushOptionsForIOS());
    return options;
}

bool ServerPushNotificationOptions::isPushNotificationsEnabled() const
{
    return m_isPushNotificationsEnabledForAndroid || m_isPushNotificationsEnabledForIOS;
}

FirebaseOptions ServerPushNotificationOptions::firebaseOptions() const
{
    // The custom settings can be filled in while their flag is off. The flag decides, so in that
    // case the ids kept in them are not handed out.
    if (!m_isUseCustomPushOptionsForAndroid) {
        return FirebaseOptions();
    }
    return FirebaseOptions(m_customPushOptionsForAndroid.projectId(),
        m_customPushOptionsForAndroid.applicationId(), m_customPushOptionsForAndroid.apiKey());
}

void ServerPushNotificationOptions::replaceAndroidPrivateKey(
    const QString &privateKey, ServerPushNotificationOptions *options)
{
    // The settings are rebuilt with the new key and the six other values taken over. old refers to
    // the very member that is replaced, so it must be read before the assignment and no longer
    // stands for the previous settings after it. The flags and m_isNull of options stay as they
    // are, so this does not switch the custom settings on. options must not be a null pointer.
    const CustomPushOptionsForAndroid &old = options->m_customPushOptionsForAndroid;
    options->m_customPushOptionsForAndroid = CustomPushOptionsForAndroid(old.projectId(), old.applicationId(),
        old.apiKey(), old.privateKeyId(), privateKey, old.clientEmail(), old.tokenUri());
}

ServerPushNotificationOptions ServerPushNotificationOptions::fromByteArray(const QByteArray &data)
{
    ArgList args;
    // The data is parsed once just to count its elements. Exactly one element means the earlier
    // form: a single true gives both platforms on, with no custom settings in use. Bytes that
    // cannot be parsed as a list also go on to the six-element reader, whose error is the one
    // logged.
    if (ArgList::fromByteArray(data, &args) && args.size() == 1) {
        // The earlier form: one flag for both platforms.
        ArgReader reader(args);
        const bool isPushNotificationsEnabled = reader.readBool();
        if (reader.hasError()) {
            qCritical() << reader.errorText();
            return ServerPushNotificationOptions();
        }
        return ServerPushNotificationOptions(isPushNotificationsEnabled, isPushNotificationsEnabled, false,
            false, CustomPushOptionsForAndroid(), CustomPushOptionsForIOS());
    }

    ArgReader reader(data);
    const bool isPushNotificationsEnabledForAndroid = reader.readBool();
    const bool isPushNotificationsEnabledForIOS = reader.readBool();
    const bool isUseCustomPushOptionsForAndroid = reader.readBool();
    const bool isUseCustomPushOptionsForIOS = reader.readBool();
    const QByteArray customPushOptionsForAndroidBytes = reader.readByteArray();
    const QByteArray customPushOptionsForIOSBytes = reader.readByteArray();
    // This covers the six outer elements only. The two nested blocks are decoded after it by their
    // own classes, and their outcome is not checked here.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return ServerPushNotificationOptions();
    }
    return ServerPushNotificationOptions(isPushNotificationsEnabledForAndroid,
        isPushNotificationsEnabledForIOS, isUseCustomPushOptionsForAndroid, isUseCustomPushOptionsForIOS,
        CustomPushOptionsForAndroid::fromByteArray(customPushOptionsForAndroidBytes),
        CustomPushOptionsForIOS::fromByteArray(customPushOptionsForIOSBytes));
}

QByteArray ServerPushNotificationOptions::toByteArray() const
{
    // m_isNull is not among the elements, so null options that are written and read back are no
    // longer null, but still have the four flags false.
    ArgList args;
    args.appendBool(m_isPushNotificationsEnabledForAndroid);
    args.appendBool(m_isPushNotificationsEnabledForIOS);
    args.appendBool(m_isUseCustomPushOptionsForAndroid);
    args.appendBool(m_isUseCustomPushOptionsForIOS);
    args.appendByteArray(m_customPushOptionsForAndroid.toByteArray());
    args.appendByteArray(m_customPushOptionsForIOS.toByteArray());
    return args.toByteArray();
}

QString ServerPushNotificationOptions::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("ServerPushNotificationOptions::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.addBool(
        QStringLiteral("m_isPushNotificationsEnabledForAndroid"), m_isPushNotificationsEnabledForAndroid);
    builder.addBool(QStringLiteral("m_isPushNotificationsEnabledForIOS"), m_isPushNotificationsEnabledForIOS);
    builder.addBool(QStringLiteral("m_isUseCustomPushOptionsForAndroid"), m_isUseCustomPushOptionsForAndroid);
    builder.addBool(QStringLiteral("m_isUseCustomPushOptionsForIOS"), m_isUseCustomPushOptionsForIOS);
    builder.add(
        QStringLiteral("m_customPushOptionsForAndroid.toString()"), m_customPushOptionsForAndroid.toString());
    builder.add(QStringLiteral("m_customPushOptionsForIOS.toString()"), m_customPushOptionsForIOS.toString());
    return builder.toString();
}
