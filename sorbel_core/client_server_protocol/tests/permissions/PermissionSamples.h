#pragma once

// Samples of the permission message family (with invitations and nudges) for the tests that
// walk every class: round trips, cloning, random inputs, concurrent decoding and the fuzzer's
// seeds. Header-only, so that the fuzz seed writer, which compiles SampleMessages.cpp alone,
// needs no list of sample files.

#include "GlobalPermissions.h"
#include "RoomPermissions.h"
#include "core/NetworkMessage.h"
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

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>

namespace permission_samples {

// Records whose items cycle through the three states from the given one, so that no two
// neighbouring items are equal.
inline GlobalPermissions sampleGlobalPermissions(int first)
{
    GlobalPermissions permissions;
    for (int index = 0; index < GlobalPermissions::ItemCount; ++index) {
        permissions.item(index) = PermissionState::allValues().at((first + index) % 3);
    }
    return permissions;
}

inline RoomPermissions sampleRoomPermissions(int first)
{
    RoomPermissions permissions;
    for (int index = 0; index < RoomPermissions::ItemCount; ++index) {
        permissions.item(index) = PermissionState::allValues().at((first + index) % 3);
    }
    return permissions;
}

// One valid message of every class of the family; the text goes into the responses' errors
// (no other field holds text or bytes).
inline QList<QSharedPointer<client_server_protocol::NetworkMessage>> permissionSampleMessages(
    const QString &text, const QByteArray &bytes)
{
    using namespace client_server_protocol;
    Q_UNUSED(bytes);
    const ResponseError error(text);

    QList<QSharedPointer<NetworkMessage>> messages;
    const auto add
        = [&messages](NetworkMessage *message) { messages << QSharedPointer<NetworkMessage>(message); };
    // The basic layers
    add(new BasicGlobalPermissionsRequest(201));
    add(new BasicGlobalPermissionsResponse(202, sampleGlobalPermissions(0)));
    add(new SetBasicGlobalPermissionsRequest(203, sampleGlobalPermissions(1)));
    add(new SetBasicGlobalPermissionsResponse(204, error));
    add(new BasicGlobalPermissionsChangedEvent(sampleGlobalPermissions(2)));
    add(new BasicPublicRoomPermissionsRequest(205));
    add(new BasicPublicRoomPermissionsResponse(206, sampleRoomPermissions(0)));
    add(new SetBasicPublicRoomPermissionsRequest(207, sampleRoomPermissions(1)));
    add(new SetBasicPublicRoomPermissionsResponse(208, error));
    add(new BasicPublicRoomPermissionsChangedEvent(sampleRoomPermissions(2)));
    add(new BasicPrivateRoomPermissionsRequest(209));
    add(new BasicPrivateRoomPermissionsResponse(210, sampleRoomPermissions(2)));
    add(new SetBasicPrivateRoomPermissionsRequest(211, sampleRoomPermissions(0)));
    add(new SetBasicPrivateRoomPermissionsResponse(212, error));
    add(new BasicPrivateRoomPermissionsChangedEvent(sampleRoomPermissions(1)));
    // The specific room layer and the personal layers
    add(new SetSpecificRoomPermissionsRequest(213, 41, sampleRoomPermissions(1)));
    add(new SetSpecificRoomPermissionsResponse(214, error));
    add(new SetPersonalGlobalPermissionsRequest(215, 42, sampleGlobalPermissions(2)));
    add(new SetPersonalGlobalPermissionsResponse(216, error));
    add(new SetPersonalRoomPermissionsRequest(217, 43, 44, sampleRoomPermissions(0)));
    add(new SetPersonalRoomPermissionsResponse(218, error));
    // Nudges and invitations
    add(new SendNudgeRequest(219, 45, FlatSet<qint64> {9, 4, 7}));
    add(new SendNudgeResponse(220, error));
    add(new NudgeEvent(45, 46));
    add(new SendInviteRequest(221, 47, 48));
    add(new SendInviteResponse(222, error));
    add(new InviteReceivedEvent(47, 49));
    add(new AcceptInviteRequest(223, 47, 49));
    add(new AcceptInviteResponse(224, error));
    add(new InviteAcceptedEvent(47, 48));
    add(new DeclineInviteRequest(225, 50, 51));
    add(new DeclineInviteResponse(226, error));
    add(new InviteDeclinedEvent(50, 52));
    return messages;
}

} // namespace permission_samples
