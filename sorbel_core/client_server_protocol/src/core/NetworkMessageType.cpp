/*
 * Maps the numeric type codes of the protocol to names and decides which numbers count as types at
 * all. One constant table, indexed by code, is the source for validation, naming and the list of
 * all values; the compression mark lies outside the table and is added by hand in the lookup and
 * in that list. Numbers from the wire enter through fromInt, which lets through only values that
 * have a name. Whether a type may be compressed is a separate, hand-kept list of codes, so a
 * change to the table does not reach it.
 */
#include "core/NetworkMessageType.h"

#include <QDebug>

#include <algorithm>
#include <array>

namespace client_server_protocol {

namespace {

// Names indexed by code; a null entry is a gap of the table.
constexpr std::array<const char *, NetworkMessageType::MaxMessageTypeCode + 1> Names = {
    "Unknown", // 0
    "HandshakeRequest", // 1
    "HandshakeResponse", // 2
    "TcpPingRequest", // 3
    "TcpPingResponse", // 4
    nullptr, // 5
    "InitConnectionResponse", // 6
    "LoginRequest", // 7
    "LoginResponse", // 8
    "SetUserSessionDiagnosticSettingsRequest", // 9
    "SetUserSessionDiagnosticSettingsResponse", // 10
    nullptr, // 11
    nullptr, // 12
    nullptr, // 13
    "PresenceStatusesRequest", // 14
    "PresenceStatusesResponse", // 15
    "PresenceStatusChangedEvent", // 16
    "UserPicturesChecksumRequest", // 17
    "UserPicturesChecksumResponse", // 18
    "UserPictureRequest", // 19
    "UserPictureResponse", // 20
    nullptr, // 21
    nullptr, // 22
    nullptr, // 23
    nullptr, // 24
    nullptr, // 25
    nullptr, // 26
    nullptr, // 27
    nullptr, // 28
    "TextMessageDeletedEvent", // 29
    nullptr, // 30
    nullptr, // 31
    nullptr, // 32
    nullptr, // 33
    nullptr, // 34
    nullptr, // 35
    "AttachmentDeletedEvent", // 36
    nullptr, // 37
    nullptr, // 38
    "AppendAttachmentChunkRequest", // 39
    "AppendAttachmentChunkResponse", // 40
    "AttachmentUploadProgressEvent", // 41
    "AttachmentChunkRequest", // 42
    "AttachmentChunkResponse", // 43
    nullptr, // 44
    nullptr, // 45
    "AttachmentChecksumCalculationProgressBroadcast", // 46
    nullptr, // 47
    nullptr, // 48
    nullptr, // 49
    nullptr, // 50
    "CameraSnapshotBroadcast", // 51
    "TypingStateBroadcast", // 52
    nullptr, // 53
    nullptr, // 54
    "TextMessageSummaryChecksumsRequest", // 55
    "TextMessageSummaryChecksumsResponse", // 56
    "TextMessagePagesRequest", // 57
    "TextMessagePagesResponse", // 58
    "TextMessageIdToLastModifiedRequest", // 59
    "TextMessageIdToLastModifiedResponse", // 60
    "AttachmentSummaryChecksumsRequest", // 61
    "AttachmentSummaryChecksumsResponse", // 62
    "AttachmentPagesRequest", // 63
    "AttachmentPagesResponse", // 64
    "AttachmentIdToLastModifiedRequest", // 65
    "AttachmentIdToLastModifiedResponse", // 66
    nullptr, // 67
    nullptr, // 68
    "DataSyncRequiredEvent", // 69
    "ServerErrorEvent", // 70
    nullptr, // 71
    nullptr, // 72
    nullptr, // 73
    "UpdateAttachmentStateRequest", // 74
    "UpdateAttachmentStateResponse", // 75
    "AttachmentFileInfoRequest", // 76
    "AttachmentFileInfoResponse", // 77
    "InitConnectionRequest", // 78
    nullptr, // 79
    nullptr, // 80
    nullptr, // 81
    nullptr, // 82
    nullptr, // 83
    nullptr, // 84
    nullptr, // 85
    nullptr, // 86
    nullptr, // 87
    nullptr, // 88
    nullptr, // 89
    "CreateUserRequest", // 90
    "CreateUserResponse", // 91
    "UsersToRoomsChartRequest", // 92
    "UsersToRoomsChartResponse", // 93
    nullptr, // 94
    nullptr, // 95
    "RoomsByRoomIdsRequest", // 96
    "RoomsByRoomIdsResponse", // 97
    nullptr, // 98
    "UsersByUserIdsRequest", // 99
    "UsersByUserIdsResponse", // 100
    nullptr, // 101
    nullptr, // 102
    nullptr, // 103
    nullptr, // 104
    "SetUserNameRequest", // 105
    "SetUserNameResponse", // 106
    "SetUserPasswordRequest", // 107
    "SetUserPasswordResponse", // 108
    nullptr, // 109
    "AttachmentThumbnailRequest", // 110
    "AttachmentThumbnailResponse", // 111
    "CreateAttachmentRequest", // 112
    "CreateAttachmentResponse", // 113
    "AttachmentsRequest", // 114
    "AttachmentsResponse", // 115
    "AttachmentCreatedEvent", // 116
    "AttachmentChangedEvent", // 117
    nullptr, // 118
    "TextMessageCreatedEvent", // 119
    "TextMessagesRequest", // 120
    "TextMessagesResponse", // 121
    "TextMessageChangedEvent", // 122
    nullptr, // 123
    nullptr, // 124
    nullptr, // 125
    nullptr, // 126
    nullptr, // 127
    nullptr, // 128
    nullptr, // 129
    nullptr, // 130
    nullptr, // 131
    "UserPictureChangedEvent", // 132
    nullptr, // 133
    nullptr, // 134
    "NotifyScreenSharingFinishedCommand", // 135
    "ScreenSharingFinishedEvent", // 136
    "SetAttachmentThumbnailRequest", // 137
    "SetAttachmentThumbnailResponse", // 138
    nullptr, // 139
    nullptr, // 140
    nullptr, // 141
    nullptr, // 142
    "ServerHealthRequest", // 143
    "ServerHealthResponse", // 144
    nullptr, // 145
    "UserIntercomSummaryChangedEvent", // 146
    "UserIntercomSummariesRequest", // 147
    "UserIntercomSummariesResponse", // 148
    "PingScoresRequest", // 149
    "PingScoresResponse", // 150
    "PingTimesRequest", // 151
    "PingTimesResponse", // 152
    "UdpCryptKeyChangedEvent", // 153
    nullptr, // 154
    nullptr, // 155
    nullptr, // 156
    "SimulateServerCrashRequest", // 157
    "SimulateServerCrashResponse", // 158
    "LogoutRequest", // 159
    "LogoutResponse", // 160
    "TransmitAudioFrameCommand", // 161
    "AudioFrameEvent", // 162
    "TransmitSvcVideoFrameRequest", // 163
    "TransmitSvcVideoFrameResponse", // 164
    "SvcVideoFrameEvent", // 165
    "SvcVideoFrameEventConfirmationCommand", // 166
    "LatestTextMessagesInRoomRequest", // 167
    "LatestTextMessagesInRoomResponse", // 168
    nullptr, // 169
    nullptr, // 170
    "RemoteUserInputEvent", // 171
    "SetUserProfileFieldsRequest", // 172
    "SetUserProfileFieldsResponse", // 173
    "SetUserAdminRoleRequest", // 174
    "SetUserAdminRoleResponse", // 175
    "SetUserPictureRequest", // 176
    "SetUserPictureResponse", // 177
    "SetUserStatusRequest", // 178
    "SetUserStatusResponse", // 179
    "CreatePublicRoomRequest", // 180
    "CreatePublicRoomResponse", // 181
    "DeleteRoomRequest", // 182
    "DeleteRoomResponse", // 183
    "RenamePublicRoomRequest", // 184
    "RenamePublicRoomResponse", // 185
    "CreatePrivateRoomRequest", // 186
    "CreatePrivateRoomResponse", // 187
    "SetRoomArchivedRequest", // 188
    "SetRoomArchivedResponse", // 189
    "RenameAttachmentRequest", // 190
    "RenameAttachmentResponse", // 191
    "DeleteAttachmentRequest", // 192
    "DeleteAttachmentResponse", // 193
    "SetPublicRoomModeratorRequest", // 194
    "SetPublicRoomModeratorResponse", // 195
    nullptr, // 196
    nullptr, // 197
    "CreateTextMessageRequest", // 198
    "CreateTextMessageResponse", // 199
    "UpdateTextMessageRequest", // 200
    "UpdateTextMessageResponse", // 201
    "DeleteTextMessageRequest", // 202
    "DeleteTextMessageResponse", // 203
    nullptr, // 204
    nullptr, // 205
    "SearchUserRequest", // 206
    "SearchUserResponse", // 207
    "UserThumbnailsRequest", // 208
    "UserThumbnailsResponse", // 209
    "SetRoomPinnedRequest", // 210
    "SetRoomPinnedResponse", // 211
    "IsUserNameAvailableRequest", // 212
    "IsUserNameAvailableResponse", // 213
    nullptr, // 214
    nullptr, // 215
    nullptr, // 216
    nullptr, // 217
    nullptr, // 218
    nullptr, // 219
    nullptr, // 220
    nullptr, // 221
    nullptr, // 222
    "SetVoIPDeviceTokenRequest", // 223
    "SetVoIPDeviceTokenResponse", // 224
    "AddUserToPublicRoomRequest", // 225
    "AddUserToPublicRoomResponse", // 226
    "RemoveUserFromPublicRoomRequest", // 227
    "RemoveUserFromPublicRoomResponse", // 228
    "SendNudgeRequest", // 229
    "SendNudgeResponse", // 230
    "NudgeEvent", // 231
    "SetTextMessagesReadTimestampsRequest", // 232
    "SetTextMessagesReadTimestampsResponse", // 233
    "SetPushNotificationEncryptionKeyRequest", // 234
    "SetPushNotificationEncryptionKeyResponse", // 235
    "BasicGlobalPermissionsRequest", // 236
    "BasicGlobalPermissionsResponse", // 237
    "SetBasicGlobalPermissionsRequest", // 238
    "SetBasicGlobalPermissionsResponse", // 239
    "BasicGlobalPermissionsChangedEvent", // 240
    "SetRoomNotificationsMutedRequest", // 241
    "SetRoomNotificationsMutedResponse", // 242
    "RenewWebApiAccessTokenRequest", // 243
    "RenewWebApiAccessTokenResponse", // 244
    "SendScreenVideoFrameRequest", // 245
    "SendScreenVideoFrameResponse", // 246
    "ScreenVideoFrameEvent", // 247
    "SendInviteRequest", // 248
    "SendInviteResponse", // 249
    "InviteReceivedEvent", // 250
    "AcceptInviteRequest", // 251
    "AcceptInviteResponse", // 252
    "InviteAcceptedEvent", // 253
    "DeclineInviteRequest", // 254
    "DeclineInviteResponse", // 255
    "InviteDeclinedEvent", // 256
    "ServerCrashReportsRequest", // 257
    "ServerCrashReportsResponse", // 258
    "DeleteServerCrashReportsRequest", // 259
    "DeleteServerCrashReportsResponse", // 260
    "SetRemoteControlEnabledRequest", // 261
    "SetRemoteControlEnabledResponse", // 262
    "RemoteControlEnabledEvent", // 263
    "SetIssueAssigneesRequest", // 264
    "SetIssueAssigneesResponse", // 265
    "SetAttachmentFileChecksumRequest", // 266
    "SetAttachmentFileChecksumResponse", // 267
    "SetIdleStateRequest", // 268
    "SetIdleStateResponse", // 269
    "SetPresenceStatusRequest", // 270
    "SetPresenceStatusResponse", // 271
    "SetUserIntercomSummaryRequest", // 272
    "SetUserIntercomSummaryResponse", // 273
    "SetTextMessageUserReactionRequest", // 274
    "SetTextMessageUserReactionResponse", // 275
    "SetTextMessageTypeRequest", // 276
    "SetTextMessageTypeResponse", // 277
    "SetTextMessagePriorityRequest", // 278
    "SetTextMessagePriorityResponse", // 279
    "SetIssueTypeRequest", // 280
    "SetIssueTypeResponse", // 281
    "SetIssueStatusRequest", // 282
    "SetIssueStatusResponse", // 283
    "SetMeetingDateTimeDurationRequest", // 284
    "SetMeetingDateTimeDurationResponse", // 285
    "UserSessionInfosRequest", // 286
    "UserSessionInfosResponse", // 287
    "DeleteUserSessionRequest", // 288
    "DeleteUserSessionResponse", // 289
    "UserSessionCreatedEvent", // 290
    "UserSessionDeletedEvent", // 291
    "UserSessionInfoChangedEvent", // 292
    "BasicPublicRoomPermissionsRequest", // 293
    "BasicPublicRoomPermissionsResponse", // 294
    "SetBasicPublicRoomPermissionsRequest", // 295
    "SetBasicPublicRoomPermissionsResponse", // 296
    "BasicPublicRoomPermissionsChangedEvent", // 297
    "SetSpecificRoomPermissionsRequest", // 298
    "SetSpecificRoomPermissionsResponse", // 299
    "SetPersonalGlobalPermissionsRequest", // 300
    "SetPersonalGlobalPermissionsResponse", // 301
    "SetPersonalRoomPermissionsRequest", // 302
    "SetPersonalRoomPermissionsResponse", // 303
    "ForceUserToChangeItsPasswordRequest", // 304
    "ForceUserToChangeItsPasswordResponse", // 305
    "BasicPrivateRoomPermissionsRequest", // 306
    "BasicPrivateRoomPermissionsResponse", // 307
    "SetBasicPrivateRoomPermissionsRequest", // 308
    "SetBasicPrivateRoomPermissionsResponse", // 309
    "BasicPrivateRoomPermissionsChangedEvent", // 310
    "KeyFrameForScreenSharingRequiredRequest", // 311
    "KeyFrameForScreenSharingRequiredResponse", // 312
    "KeyFrameForScreenSharingRequiredEvent", // 313
    nullptr, // 314
    nullptr, // 315
    nullptr, // 316
    nullptr, // 317
    nullptr, // 318
    "DirectoryServerOptionsRequest", // 319
    "DirectoryServerOptionsResponse", // 320
    "SetDirectoryServerOptionsRequest", // 321
    "SetDirectoryServerOptionsResponse", // 322
    "DirectoryServerOptionsChangedEvent", // 323
    nullptr, // 324
    nullptr, // 325
    nullptr, // 326
    nullptr, // 327
    nullptr, // 328
    "ServerPushNotificationOptionsRequest", // 329
    "ServerPushNotificationOptionsResponse", // 330
    "SetServerPushNotificationOptionsRequest", // 331
    "SetServerPushNotificationOptionsResponse", // 332
    "ServerPushNotificationOptionsChangedEvent", // 333
    "TestPushNotificationRequest", // 334
    "TestPushNotificationResponse", // 335
    "SmtpServerOptionsRequest", // 336
    "SmtpServerOptionsResponse", // 337
    "SetSmtpServerOptionsRequest", // 338
    "SetSmtpServerOptionsResponse", // 339
    "SmtpServerOptionsChangedEvent", // 340
    "SendTestEmailRequest", // 341
    "SendTestEmailResponse", // 342
    "UserSelfRegistrationOptionsRequest", // 343
    "UserSelfRegistrationOptionsResponse", // 344
    "SetUserSelfRegistrationOptionsRequest", // 345
    "SetUserSelfRegistrationOptionsResponse", // 346
    "UserSelfRegistrationOptionsChangedEvent", // 347
    "UserSelfRegistrationRequirementsRequest", // 348
    "UserSelfRegistrationRequirementsResponse", // 349
    "UserSelfRegistrationRequest", // 350
    "UserSelfRegistrationResponse", // 351
    "SendEmailAddressVerificationCodeRequest", // 352
    "SendEmailAddressVerificationCodeResponse", // 353
    "CheckEmailAddressVerificationCodeRequest", // 354
    "CheckEmailAddressVerificationCodeResponse", // 355
    nullptr, // 356
    nullptr, // 357
    nullptr, // 358
    nullptr, // 359
    "ClearChatHistoryRequest", // 360
    "ClearChatHistoryResponse", // 361
    "ImportUsersRequest", // 362
    "ImportUsersResponse", // 363
    "SetAutoAddNewUsersToRoomRequest", // 364
    "SetAutoAddNewUsersToRoomResponse", // 365
    "SetCanUsersSelfAddToRoomRequest", // 366
    "SetCanUsersSelfAddToRoomResponse", // 367
    "SetCanUsersSelfRemoveFromRoomRequest", // 368
    "SetCanUsersSelfRemoveFromRoomResponse", // 369
    "ClonePublicRoomRequest", // 370
    "ClonePublicRoomResponse", // 371
    "AddUserToPublicRoomsRequest", // 372
    "AddUserToPublicRoomsResponse", // 373
    "MoveAttachmentToAnotherTextMessageRequest", // 374
    "MoveAttachmentToAnotherTextMessageResponse", // 375
    "TextMessagesInRoomRequest", // 376
    "TextMessagesInRoomResponse", // 377
    "TransmitVideoFrameRequest", // 378
    "TransmitVideoFrameResponse", // 379
    "VideoFrameEvent", // 380
    "UdpPingRequest", // 381
    "UdpPingResponse", // 382
    "ClearStorageCacheRequest", // 383
    "ClearStorageCacheResponse", // 384
    "TextMessageBundleRequest", // 385
    "TextMessageBundleResponse", // 386
    "SetUserPushNotificationOptionsRequest", // 387
    "SetUserPushNotificationOptionsResponse", // 388
    "TelemetrySnapshotsRequest", // 389
    "TelemetrySnapshotsResponse", // 390
    "TelemetrySnapshotEvent", // 391
    "SetTelemetryEventsEnabledRequest", // 392
    "SetTelemetryEventsEnabledResponse", // 393
    "TransmitOpusFrameCommand", // 394
    "OpusFrameEvent", // 395
    "SetClientDeviceTokenRequest", // 396
    "SetClientDeviceTokenResponse", // 397
    "FirebaseOptionsRequest", // 398
    "FirebaseOptionsResponse", // 399
    "FirebaseOptionsChangedEvent", // 400
    nullptr, // 401
    nullptr, // 402
    nullptr, // 403
    nullptr, // 404
    "RoomPicturesChecksumRequest", // 405
    "RoomPicturesChecksumResponse", // 406
    "RoomPictureRequest", // 407
    "RoomPictureResponse", // 408
    "RoomPictureChangedEvent", // 409
    "SetRoomPictureRequest", // 410
    "SetRoomPictureResponse", // 411
    "WebClientOptionsRequest", // 412
    "WebClientOptionsResponse", // 413
    "SetWebClientOptionsRequest", // 414
    "SetWebClientOptionsResponse", // 415
    "WebClientOptionsChangedEvent", // 416
    "StartCallRequest", // 417
    "StartCallResponse", // 418
    "EndCallRequest", // 419
    "EndCallResponse", // 420
    "AcceptCallRequest", // 421
    "AcceptCallResponse", // 422
    "IncomingCallEvent", // 423
    "CallAcceptedEvent", // 424
    "CallEndedEvent", // 425
    "ResetServerIdRequest", // 426
    "ResetServerIdResponse", // 427
};

// The mark has no slot in Names, because its value 0x7F00 (32512) is far above the last named
// code, 427. Its name is kept apart so that the mark can still be logged and listed like a type.
constexpr const char *CompressedArgsDataMarkName = "NetworkMessageWithCompressedArgsDataMark";

// The shared lookup behind fromInt, isKnownValue and name. It returns null for every number that
// is not a type: a negative one, one above the table, or a gap inside it. For example, 1 gives
// "HandshakeRequest", 5 gives null because its slot is a gap, and 428 gives null either as out of
// range or as an unfilled slot. It logs nothing, so each caller decides whether a null is an
// error. The returned text is a string literal and stays valid for the whole run of the program.
const char *networkMessageTypeNameOf(int value)
{
    // The mark has to be tested before the range check, which would otherwise reject it as a
    // number above the table and leave a compressed frame's first code without a name.
    if (value == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark) {
        return CompressedArgsDataMarkName;
    }
    // The parameter is an int, so a 16-bit code read as unsigned keeps its value: 65535 arrives as
    // 65535 and fails the upper bound. The lower bound matters for callers that pass a signed
    // number, since a negative index would become a huge one in the cast below.
    if (value < 0 || value > NetworkMessageType::MaxMessageTypeCode) {
        return nullptr;
    }
    // The position in the initialiser is the code; the numbers in the comments beside the entries
    // are not checked by the compiler. Adding or removing one line in the middle of the table
    // would therefore shift every later name by one, so a retired code has to leave a nullptr in
    // its place, and a new code replaces the nullptr of its slot.
    return Names[static_cast<std::size_t>(value)];
}

} // namespace

// Makes a type from a number that may be anything, such as a code just read from a frame. The
// result is a named type or the default-constructed one, so callers test for Unknown instead of
// handling an error. The mark is a named value and passes: fromInt(0x7F00) gives the mark itself,
// and a caller that expects a real message type has to rule it out, as NetworkMessage::unpack
// does.
NetworkMessageType NetworkMessageType::fromInt(int value)
{
    // Unknown is a legitimate input and returns without a log line. Without this branch it would
    // still be accepted, because the first slot of the table has a name, so the branch only makes
    // the case explicit.
    if (value == Unknown) {
        return NetworkMessageType();
    }
    // A gap and an out-of-range number end the same way: one Critical line with the number, then
    // the default type. The number is lost from the result, so a caller that wants to report it
    // has to keep its own copy, as unpack does with typeValue.
    if (networkMessageTypeNameOf(value) == nullptr) {
        qCritical() << "Unexpected value:" << value;
        return NetworkMessageType();
    }
    // The narrowing cannot change the value here: only numbers with a name get this far, which are
    // at most 427 or the mark 32512, and both fit below the qint16 maximum of 32767.
    return fromRawValue(static_cast<qint16>(value));
}

// Tests a number without creating a type and without logging, unlike fromInt. It is true for the
// code of Unknown and for the mark too, since both have names, so a true result does not mean that
// a message of this type can be decoded. That also takes an entry in MessageClassTable, which the
// decoder checks separately.
bool NetworkMessageType::isKnownValue(int value)
{
    return networkMessageTypeNameOf(value) != nullptr;
}

// Gives the text used for the type in log lines. A value without a name yields its decimal digits
// after a Critical line, for example "5" for a type holding the gap code 5, so the result is
// usable in a message either way and is not empty.
QString NetworkMessageType::name() const
{
    const char *text = networkMessageTypeNameOf(m_value);
    if (text == nullptr) {
        qCritical() << "Unexpected m_value:" << QString::number(m_value);
        return QString::number(m_value);
    }
    // The table holds plain ASCII, for which Latin-1 decoding is exact. Each call builds a new
    // QString, which counts if the name is wanted for every frame.
    return QString::fromLatin1(text);
}

// Tells the sending side whether large arguments of this type may be compressed. The types that
// answer false carry pictures, audio or video frames, which are sent plain whatever their size:
// with 5000 argument bytes, code 20 goes out plain, while code 19 is compressed if the caller
// allows it. Only NetworkMessage::toByteArray asks this in the decoding and encoding code; unpack
// does not, so a compressed frame of a listed type is still inflated on arrival. Changing the list
// therefore alters what is sent, not what is accepted.
bool NetworkMessageType::isCompressible() const
{
    // The cases are literal codes that must agree with the positions in Names; the compiler does
    // not connect the two. Requests and their responses are judged one by one: 163 is listed, but
    // its response 164 is not.
    switch (m_value) {
    case 20: // UserPictureResponse
    case 51: // CameraSnapshotBroadcast
    case 132: // UserPictureChangedEvent
    case 161: // TransmitAudioFrameCommand
    case 162: // AudioFrameEvent
    case 163: // TransmitSvcVideoFrameRequest
    case 165: // SvcVideoFrameEvent
    case 176: // SetUserPictureRequest
    case 209: // UserThumbnailsResponse
    case 245: // SendScreenVideoFrameRequest
    case 247: // ScreenVideoFrameEvent
    case 378: // TransmitVideoFrameRequest
    case 380: // VideoFrameEvent
    case 394: // TransmitOpusFrameCommand
    case 395: // OpusFrameEvent
        return false;
    // Any code not listed counts as compressible, including a newly added one, so a new type with
    // already compressed media in it needs its own case above. Unknown and the mark also end here.
    default:
        return true;
    }
}

// Returns every value that has a name, in ascending order and without repeats. That includes
// Unknown at the front and the compression mark at the end, so code that walks the list to build
// or decode messages has to skip these two. The list is shared by all callers and lives until the
// program ends, so the reference can be kept.
const QList<NetworkMessageType> &NetworkMessageType::allValues()
{
    // Built once; a function-local static is initialised thread-safely.
    static const QList<NetworkMessageType> values = [] {
        QList<NetworkMessageType> list;
        for (int code = 0; code <= MaxMessageTypeCode; ++code) {
            // Gaps are left out, so the index in the list is not the type code: code 6 comes right
            // after code 4 and sits at index 5.
            if (Names[static_cast<std::size_t>(code)] != nullptr) {
                list.append(fromRawValue(static_cast<qint16>(code)));
            }
        }
        // The loop covers only the table, so the mark has to be appended by hand to appear in the
        // list.
        list.append(NetworkMessageType(NetworkMessageWithCompressedArgsDataMark));
        // The order is by numeric code, not by name. std::unique below compares neighbours only,
        // so equal values must be brought together first.
        std::sort(list.begin(), list.end(),
            [](NetworkMessageType a, NetworkMessageType b) { return a.value() < b.value(); });
        // std::unique moves the kept elements to the front and returns the new end; the erase then
        // cuts off the leftover tail, without which the list would keep its old length.
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    }();
    return values;
}

} // namespace client_server_protocol
