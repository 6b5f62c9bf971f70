// The message classes of server options, push settings, telemetry and protocol-level events.
// One line per class: a request whose refusal is answered by its response is entered with
// addAnsweredByOnRefusal, a broadcast, command or event that clients send with addSentByClient,
// every other class with add.

#include "impl/MessageClassTable.h"
#include "impl/registration/MessageFamilyRegistration.h"

#include "TypingStateBroadcast.h"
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

namespace client_server_protocol_impl {

// Enters this family's classes in the caller's table. The class is given as a template argument,
// so each one must be a complete, included type, and the way it is entered is decided here line by
// line rather than by the class's name. A new message of this family needs its include above and a
// line in the matching group; its response needs a line of its own too.
void registerAdministrationMessageClasses(MessageClassTable &table)
{
    using namespace client_server_protocol;
    // Protocol-level events
    table.addSentByClient<TypingStateBroadcast>();
    // Server options, test mails and pushes, the server id
    table.add<DirectoryServerOptionsChangedEvent>();
    // An option set that clients can read has three classes: the changed event, the request and
    // the response. The directory server, push, SMTP, self-registration and web client options all
    // follow this pattern, and the matching Set request and response stand further down.
    table.add<DirectoryServerOptionsRequest>();
    table.add<DirectoryServerOptionsResponse>();
    table.add<ResetServerIdRequest>();
    // This response has no include of its own; it comes in through another included header. The
    // same holds for the responses of the Set requests and of the test push.
    table.add<ResetServerIdResponse>();
    table.add<SendTestEmailRequest>();
    table.add<SendTestEmailResponse>();
    table.add<ServerPushNotificationOptionsChangedEvent>();
    table.add<ServerPushNotificationOptionsRequest>();
    table.add<ServerPushNotificationOptionsResponse>();
    // The Set requests for server options are entered with plain add, so the table learns of no
    // response that would answer their refusal. Changing one to addAnsweredByOnRefusal changes how
    // its refusal is reported, not just how it is listed.
    table.add<SetDirectoryServerOptionsRequest>();
    table.add<SetDirectoryServerOptionsResponse>();
    table.add<SetServerPushNotificationOptionsRequest>();
    table.add<SetServerPushNotificationOptionsResponse>();
    table.add<SetSmtpServerOptionsRequest>();
    table.add<SetSmtpServerOptionsResponse>();
    table.add<SetUserSelfRegistrationOptionsRequest>();
    table.add<SetUserSelfRegistrationOptionsResponse>();
    table.add<SetWebClientOptionsRequest>();
    table.add<SetWebClientOptionsResponse>();
    table.add<SmtpServerOptionsChangedEvent>();
    table.add<SmtpServerOptionsRequest>();
    table.add<SmtpServerOptionsResponse>();
    // Unlike the test mail, whose response has a header of its own, the test push has only the
    // request's header in the includes.
    table.add<TestPushNotificationRequest>();
    table.add<TestPushNotificationResponse>();
    table.add<UserSelfRegistrationOptionsChangedEvent>();
    table.add<UserSelfRegistrationOptionsRequest>();
    table.add<UserSelfRegistrationOptionsResponse>();
    table.add<WebClientOptionsChangedEvent>();
    table.add<WebClientOptionsRequest>();
    table.add<WebClientOptionsResponse>();
    // Push notification settings
    table.add<FirebaseOptionsChangedEvent>();
    table.add<FirebaseOptionsRequest>();
    table.add<FirebaseOptionsResponse>();
    table.add<SetClientDeviceTokenRequest>();
    table.add<SetClientDeviceTokenResponse>();
    // The first argument is the request, the second the response that answers its refusal. It is
    // the only pair of this kind in this function.
    table.addAnsweredByOnRefusal<SetPushNotificationEncryptionKeyRequest,
        SetPushNotificationEncryptionKeyResponse>();
    // The pairing above does not replace the response's own entry; the attachment classes are
    // entered in the same way, with the pair first and the response after it.
    table.add<SetPushNotificationEncryptionKeyResponse>();
    // Plain add again, although the request just above is paired with its response: neighbours in
    // a group need not be entered alike.
    table.add<SetUserPushNotificationOptionsRequest>();
    table.add<SetUserPushNotificationOptionsResponse>();
    // Telemetry
    table.add<SetTelemetryEventsEnabledRequest>();
    table.add<SetTelemetryEventsEnabledResponse>();
    // An event entered with plain add is not marked as sent by clients; in this function only
    // TypingStateBroadcast is.
    table.add<TelemetrySnapshotEvent>();
    table.add<TelemetrySnapshotsRequest>();
    table.add<TelemetrySnapshotsResponse>();
}

} // namespace client_server_protocol_impl
