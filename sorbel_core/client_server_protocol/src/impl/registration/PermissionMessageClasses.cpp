// The message classes of permissions, invitations and nudges.
// One line per class: a request whose refusal is answered by its response is entered with
// addAnsweredByOnRefusal, every other class with add.

#include "impl/MessageClassTable.h"
#include "impl/registration/MessageFamilyRegistration.h"

#include "invitations/AcceptInviteRequest.h"
#include "invitations/DeclineInviteRequest.h"
#include "invitations/InviteAcceptedEvent.h"
#include "invitations/InviteDeclinedEvent.h"
#include "invitations/InviteReceivedEvent.h"
#include "invitations/SendInviteRequest.h"
#include "nudge/NudgeEvent.h"
#include "nudge/SendNudgeRequest.h"
#include "permissions/SetPersonalGlobalPermissionsRequest.h"
#include "permissions/SetPersonalRoomPermissionsRequest.h"
#include "permissions/SetSpecificRoomPermissionsRequest.h"
#include "permissions/basic_global/BasicGlobalPermissionsChangedEvent.h"
#include "permissions/basic_global/BasicGlobalPermissionsRequest.h"
#include "permissions/basic_global/BasicGlobalPermissionsResponse.h"
#include "permissions/basic_global/SetBasicGlobalPermissionsRequest.h"
#include "permissions/private_room/BasicPrivateRoomPermissionsChangedEvent.h"
#include "permissions/private_room/BasicPrivateRoomPermissionsRequest.h"
#include "permissions/private_room/BasicPrivateRoomPermissionsResponse.h"
#include "permissions/private_room/SetBasicPrivateRoomPermissionsRequest.h"
#include "permissions/public_room/BasicPublicRoomPermissionsChangedEvent.h"
#include "permissions/public_room/BasicPublicRoomPermissionsRequest.h"
#include "permissions/public_room/BasicPublicRoomPermissionsResponse.h"
#include "permissions/public_room/SetBasicPublicRoomPermissionsRequest.h"

namespace client_server_protocol_impl {

// Enters the classes for permissions, nudges and invitations into the given table, from top to
// bottom without a branch. The three basic permission layers share one pattern: query and response
// as plain adds, a setter tied to its response for refusals, that response as an entry of its own,
// and a change event at the end. The specific room and personal layers have setters only.
// AcceptInviteResponse and DeclineInviteResponse are declared in the headers of their requests,
// which is why no include names them.
void registerPermissionMessageClasses(MessageClassTable &table)
{
    using namespace client_server_protocol;
    // The basic layers: global, public rooms, private rooms (a query has no error reply)
    table.add<BasicGlobalPermissionsRequest>();
    table.add<BasicGlobalPermissionsResponse>();
    // The first argument is the request that can be refused, the second the class that answers it.
    // The response then gets its own add, as after each such entry in this function.
    table.addAnsweredByOnRefusal<SetBasicGlobalPermissionsRequest, SetBasicGlobalPermissionsResponse>();
    table.add<SetBasicGlobalPermissionsResponse>();
    table.add<BasicGlobalPermissionsChangedEvent>();
    // The public room layer repeats the five entries of the global layer in the same order, and
    // the private room layer does so again.
    table.add<BasicPublicRoomPermissionsRequest>();
    table.add<BasicPublicRoomPermissionsResponse>();
    table.addAnsweredByOnRefusal<SetBasicPublicRoomPermissionsRequest,
        SetBasicPublicRoomPermissionsResponse>();
    table.add<SetBasicPublicRoomPermissionsResponse>();
    table.add<BasicPublicRoomPermissionsChangedEvent>();
    table.add<BasicPrivateRoomPermissionsRequest>();
    table.add<BasicPrivateRoomPermissionsResponse>();
    table.addAnsweredByOnRefusal<SetBasicPrivateRoomPermissionsRequest,
        SetBasicPrivateRoomPermissionsResponse>();
    table.add<SetBasicPrivateRoomPermissionsResponse>();
    table.add<BasicPrivateRoomPermissionsChangedEvent>();
    // The specific room layer and the personal layers
    table.addAnsweredByOnRefusal<SetSpecificRoomPermissionsRequest, SetSpecificRoomPermissionsResponse>();
    // No query and no change event is entered for this layer or for the two personal ones, only
    // the setters and their responses.
    table.add<SetSpecificRoomPermissionsResponse>();
    table.addAnsweredByOnRefusal<SetPersonalGlobalPermissionsRequest, SetPersonalGlobalPermissionsResponse>();
    table.add<SetPersonalGlobalPermissionsResponse>();
    table.addAnsweredByOnRefusal<SetPersonalRoomPermissionsRequest, SetPersonalRoomPermissionsResponse>();
    table.add<SetPersonalRoomPermissionsResponse>();
    // Nudges
    table.addAnsweredByOnRefusal<SendNudgeRequest, SendNudgeResponse>();
    table.add<SendNudgeResponse>();
    table.add<NudgeEvent>();
    // Invitations (decoded, copied and printed only)
    table.addAnsweredByOnRefusal<SendInviteRequest, SendInviteResponse>();
    table.add<SendInviteResponse>();
    // Events derived from InvitationEvent are decoded by index: [7, 12] gives room 7 and user 12.
    // If either Int64 cannot be read, the arguments are logged and the null event with both ids 0
    // is returned.
    table.add<InviteReceivedEvent>();
    // The user id in this request is that of the user who invited, read through senderUserId(),
    // not that of the user who accepts.
    table.addAnsweredByOnRefusal<AcceptInviteRequest, AcceptInviteResponse>();
    table.add<AcceptInviteResponse>();
    table.add<InviteAcceptedEvent>();
    // Declining has the same arguments as accepting, so the message type is what tells the two
    // requests apart.
    table.addAnsweredByOnRefusal<DeclineInviteRequest, DeclineInviteResponse>();
    table.add<DeclineInviteResponse>();
    table.add<InviteDeclinedEvent>();
}

} // namespace client_server_protocol_impl
