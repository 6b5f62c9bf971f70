#pragma once

namespace client_server_protocol_impl {

class MessageClassTable;

// One function per message family, each in a file of its own in this folder: a new class of
// a family is one line there.
void registerTextMessageMessageClasses(MessageClassTable
        &table); // text messages: writing, updating, deleting, read times, synchronisation and paging
void registerAttachmentMessageClasses(MessageClassTable
        &table); // attachments: transfer, synchronisation, state, names, checksums, thumbnails and moves
void registerRoomMessageClasses(MessageClassTable &table); // rooms, room memberships and room pictures
void registerPermissionMessageClasses(MessageClassTable &table); // permissions, invitations and nudges
void registerUserMessageClasses(MessageClassTable &table); // users, user pictures and self-registration
void registerSessionMessageClasses(MessageClassTable &table); // user sessions, presence and diagnostics
void registerMediaMessageClasses(
    MessageClassTable &table); // calls, voice, video, screen sharing and remote control, intercom
void registerAdministrationMessageClasses(
    MessageClassTable &table); // server options, push settings, telemetry and protocol-level events

} // namespace client_server_protocol_impl
