/*
 * Builds the sample messages from one text and one byte array chosen by the caller, whose size
 * decides whether the messages are small or large. The text first goes into the option objects,
 * with secrets given their mark on the way, and those objects are then shared by the messages that
 * carry them. AdministrationSecretsTest runs the whole list with a short and a 300-character text
 * and expects exactly 11 messages with a marked secret each time, so adding or removing such a
 * message means changing its count.
 */
#pragma once

// Samples of the administration message family (server options, push settings, telemetry and
// the typing broadcast) for the tests that walk every class: round trips, cloning, random
// inputs, concurrent decoding and the fuzzer's seeds. Header-only, so that the fuzz seed writer,
// which compiles SampleMessages.cpp alone, needs no list of sample files.

#include "CustomPushOptionsForAndroid.h"
#include "CustomPushOptionsForIOS.h"
#include "DirectoryFieldMapping.h"
#include "DirectoryServerOptions.h"
#include "FirebaseOptions.h"
#include "FlatSet.h"
#include "PresenceStatus.h"
#include "ServerPushNotificationOptions.h"
#include "SmtpServerOptions.h"
#include "TelemetrySnapshot.h"
#include "TypingStateBroadcast.h"
#include "UserPushNotificationOptions.h"
#include "UserSelfRegistrationOptions.h"
#include "WebClientOptions.h"
#include "core/NetworkMessage.h"
#include "core/ResponseError.h"
#include "prime/HostPort.h"
#include "push_notifications/FirebaseOptionsChangedEvent.h"
#include "push_notifications/FirebaseOptionsRequest.h"
#include "push_notifications/FirebaseOptionsResponse.h"
#include "push_notifications/SetClientDeviceTokenRequest.h"
#include "push_notifications/SetPushNotificationEncryptionKeyRequest.h"
#include "push_notifications/SetUserPushNotificationOptionsRequest.h"
#include "server_property/DirectoryServerOptionsChangedEvent.h"
#include "server_property/DirectoryServerOptionsRequest.h"
#include "server_property/DirectoryServerOptionsResponse.h"
#include "server_property/ResetServerIdRequest.h"
#include "server_property/SendTestEmailRequest.h"
#include "server_property/SendTestEmailResponse.h"
#include "server_property/ServerPushNotificationOptionsChangedEvent.h"
#include "server_property/ServerPushNotificationOptionsRequest.h"
#include "server_property/ServerPushNotificationOptionsResponse.h"
#include "server_property/SetDirectoryServerOptionsRequest.h"
#include "server_property/SetServerPushNotificationOptionsRequest.h"
#include "server_property/SetSmtpServerOptionsRequest.h"
#include "server_property/SetUserSelfRegistrationOptionsRequest.h"
#include "server_property/SetWebClientOptionsRequest.h"
#include "server_property/SmtpServerOptionsChangedEvent.h"
#include "server_property/SmtpServerOptionsRequest.h"
#include "server_property/SmtpServerOptionsResponse.h"
#include "server_property/TestPushNotificationRequest.h"
#include "server_property/UserSelfRegistrationOptionsChangedEvent.h"
#include "server_property/UserSelfRegistrationOptionsRequest.h"
#include "server_property/UserSelfRegistrationOptionsResponse.h"
#include "server_property/WebClientOptionsChangedEvent.h"
#include "server_property/WebClientOptionsRequest.h"
#include "server_property/WebClientOptionsResponse.h"
#include "telemetry/SetTelemetryEventsEnabledRequest.h"
#include "telemetry/TelemetrySnapshotEvent.h"
#include "telemetry/TelemetrySnapshotsRequest.h"
#include "telemetry/TelemetrySnapshotsResponse.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>

namespace administration_samples {

// Every password, private key, key and token of the samples starts with this, which no other
// field holds, so that a test can look for secrets in print forms and log lines.
inline const QString administrationSecretMark = QStringLiteral("Secret-");

// Puts the mark in front of the text, so "text" becomes "Secret-text". A new secret field has to
// be filled through this function, because the tests find secrets by searching for the mark and
// would not notice one without it.
inline QString administrationSecret(const QString &text)
{
    return administrationSecretMark + text;
}

// Spreads the text over the host, the names and the mapping, and passes it through
// administrationSecret for the one secret field. Different prefixes keep fields that share the
// text distinct, so a swap of two of them can be seen.
inline DirectoryServerOptions directoryServerOptionsSample(const QString &text)
{
    // Only one attribute is set, for the first known property key. constFirst needs allValues to
    // be non-empty.
    DirectoryFieldMapping mapping;
    mapping.setAttributeName(UserPropertyKey::allValues().constFirst(), text);
    return DirectoryServerOptions(true, HostPort(text, 636), true, QStringLiteral("cn=admin,") + text,
        administrationSecret(text), QStringLiteral("ou=people,") + text, QStringLiteral("uid"), true, 3600000,
        mapping);
}

// The secret is the fourth argument. The fixed strings around it do not grow with the text, but
// the host and the field after the sender address do.
inline SmtpServerOptions smtpServerOptionsSample(const QString &text)
{
    return SmtpServerOptions(text, 587, QStringLiteral("mailer"), administrationSecret(text),
        QStringLiteral("noreply@example.org"), text, false, true);
}

// The marked secret sits in the Android half only. The iOS options are default-constructed and so
// add no text and no mark.
inline ServerPushNotificationOptions serverPushNotificationOptionsSample(const QString &text)
{
    return ServerPushNotificationOptions(true, false, true, false,
        CustomPushOptionsForAndroid(QStringLiteral("project-") + text, QStringLiteral("1:42:android:7"),
            QStringLiteral("api-key-") + text, QStringLiteral("key-id"), administrationSecret(text),
            QStringLiteral("pusher@example.org"), QStringLiteral("https://oauth.example.org/token")),
        CustomPushOptionsForIOS());
}

// One valid message of every class of the family; the text and bytes go into every field
// that holds them, so that large ones make the argument bytes exceed 256 bytes.
inline QList<QSharedPointer<client_server_protocol::NetworkMessage>> administrationSampleMessages(
    const QString &text, const QByteArray &bytes)
{
    using namespace client_server_protocol;
    // This error goes into many responses, so even one that has no other text, such as
    // SetSmtpServerOptionsResponse, grows with the text.
    const ResponseError error(text);
    // Each options object is built once and passed to the response, the set request and the
    // changed event, so those three messages carry equal options.
    const DirectoryServerOptions directoryOptions = directoryServerOptionsSample(text);
    const SmtpServerOptions smtpOptions = smtpServerOptionsSample(text);
    const ServerPushNotificationOptions pushOptions = serverPushNotificationOptionsSample(text);
    const UserSelfRegistrationOptions selfRegistrationOptions(true, true);
    // The two flags differ, so exchanging them would be visible.
    const WebClientOptions webClientOptions(true, false);
    // These are the same three strings that open the Android push options. None of them carries
    // the mark, so the Firebase messages do not count among those with a secret.
    const FirebaseOptions firebaseOptions(QStringLiteral("project-") + text, QStringLiteral("1:42:android:7"),
        QStringLiteral("api-key-") + text);

    QList<QSharedPointer<NetworkMessage>> messages;
    // The shared pointer takes ownership of the raw pointer at once. Every call needs a newly
    // created message, since two shared pointers made from one raw pointer would delete it twice.
    const auto add
        = [&messages](NetworkMessage *message) { messages << QSharedPointer<NetworkMessage>(message); };
    // The typing broadcast
    add(new TypingStateBroadcast(7, 41, true, 902, 77));
    // Directory server and SMTP options
    add(new DirectoryServerOptionsRequest(201));
    // Request ids count up from 201 to 238 without a gap, one for each request and response, so a
    // message can be recognised by its id. Events take no id.
    add(new DirectoryServerOptionsResponse(202, error, directoryOptions));
    add(new SetDirectoryServerOptionsRequest(203, directoryOptions, true));
    add(new SetDirectoryServerOptionsResponse(204, error));
    add(new DirectoryServerOptionsChangedEvent(directoryOptions));
    add(new SmtpServerOptionsRequest(205));
    add(new SmtpServerOptionsResponse(206, error, smtpOptions));
    add(new SetSmtpServerOptionsRequest(207, smtpOptions));
    add(new SetSmtpServerOptionsResponse(208, error));
    add(new SmtpServerOptionsChangedEvent(smtpOptions));
    add(new SendTestEmailRequest(209, text));
    // This response takes the text directly and not the shared ResponseError that most responses
    // here use.
    add(new SendTestEmailResponse(210, text));
    // Push, self-registration and web-client options, the server id
    add(new ServerPushNotificationOptionsRequest(211));
    add(new ServerPushNotificationOptionsResponse(212, error, pushOptions));
    add(new SetServerPushNotificationOptionsRequest(213, pushOptions));
    add(new SetServerPushNotificationOptionsResponse(214, error));
    add(new ServerPushNotificationOptionsChangedEvent(pushOptions));
    add(new TestPushNotificationRequest(215, TestPushNotificationRequest::AllUsers));
    add(new TestPushNotificationResponse(216, error));
    add(new UserSelfRegistrationOptionsRequest(217));
    add(new UserSelfRegistrationOptionsResponse(218, error, selfRegistrationOptions));
    add(new SetUserSelfRegistrationOptionsRequest(219, selfRegistrationOptions));
    add(new SetUserSelfRegistrationOptionsResponse(220, error));
    add(new UserSelfRegistrationOptionsChangedEvent(selfRegistrationOptions));
    add(new WebClientOptionsRequest(221));
    add(new WebClientOptionsResponse(222, error, webClientOptions));
    add(new SetWebClientOptionsRequest(223, webClientOptions));
    add(new SetWebClientOptionsResponse(224, error));
    add(new WebClientOptionsChangedEvent(webClientOptions));
    // Nothing but the id is passed, so this message is the same for small and large samples.
    add(new ResetServerIdRequest(225));
    add(new ResetServerIdResponse(226, error));
    // Push notification settings
    add(new SetPushNotificationEncryptionKeyRequest(227, administrationSecret(text).toUtf8() + bytes));
    add(new SetPushNotificationEncryptionKeyResponse(228, error));
    add(new SetUserPushNotificationOptionsRequest(
        229, UserPushNotificationOptions(false, FlatSet<PresenceStatus> {PresenceStatus::Away})));
    add(new SetUserPushNotificationOptionsResponse(230, error));
    // The token is nothing but a marked secret, which makes this one of the 11 messages counted by
    // AdministrationSecretsTest.
    add(new SetClientDeviceTokenRequest(231, administrationSecret(text)));
    add(new SetClientDeviceTokenResponse(232, error));
    add(new FirebaseOptionsRequest(233));
    // The options follow the id directly, with no error between them as in the other option
    // responses.
    add(new FirebaseOptionsResponse(234, firebaseOptions));
    add(new FirebaseOptionsChangedEvent(firebaseOptions));
    // Telemetry
    add(new TelemetrySnapshotsRequest(235, 100));
    // Only the id is given, so no snapshot is passed in here. The event on the next line is the
    // message built with one.
    add(new TelemetrySnapshotsResponse(236));
    add(new TelemetrySnapshotEvent(TelemetrySnapshot(12)));
    add(new SetTelemetryEventsEnabledRequest(237, true));
    add(new SetTelemetryEventsEnabledResponse(238, error));
    // Each call creates new messages, so a caller may change or keep its list without affecting
    // another caller's.
    return messages;
}

} // namespace administration_samples
