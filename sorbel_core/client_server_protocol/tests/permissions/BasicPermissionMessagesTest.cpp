// The server-wide permission layers (global, public rooms, private rooms): reading, replacing
// and the changed events, with the byte form of the records that clients compute alike.

#include "MessageDecodeCases.h"

#include "GlobalPermissions.h"
#include "RoomPermissions.h"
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
#include "serialization/ArgMap.h"

#include <gtest/gtest.h>

#include <memory>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace basic_permission_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

namespace {

// The record bytes as the clients compute them: for each key n in turn, the Int16 key
// (04 n 00) and a two-byte ByteArray (18 02 00 00 00) holding the Int8 (02 value).
QByteArray basicPermissionRecordBytes(const QList<qint8> &values)
{
    QByteArray bytes;
    // Keys start at 1 while the list starts at 0, so values.at(n - 1) belongs to key n. Each pass
    // adds ten bytes, which makes 70 for seven values and 250 for twenty-five. The high byte of
    // the key is fixed at 00, so the helper only fits keys that need a single byte.
    for (int n = 1; n <= values.size(); ++n) {
        // The zero bytes come from fromHex because a plain string literal would end at its first
        // zero when turned into a QByteArray. Key 7 with value 2 gives 04 07 00 18 02 00 00 00 02
        // 02.
        bytes += QByteArray::fromHex("04") + char(n) + QByteArray::fromHex("00180200000002")
            + char(values.at(n - 1));
    }
    return bytes;
}

// Builds record bytes through ArgMap instead of by hand. Unlike the helper above, it can leave
// keys out and take them in any order, which the tests of partial records need. Values are not
// checked here, so a number outside the permission states, such as 5, can be put in.
QByteArray basicPermissionMapBytes(const QList<QPair<qint16, qint8>> &entries)
{
    ArgMap map;
    for (const auto &[key, value] : entries) {
        map.setInt8(key, value);
    }
    return map.toByteArray();
}

// Bytes that are neither an ArgMap nor the older list of two Bools: three elements.
QByteArray basicPermissionOddListBytes()
{
    // Key 1 has its value but key 2 is left without one, so the elements do not pair up into a
    // map. With three elements the list cannot pass for the two Bools either.
    return Args().int16(1).byteArray(Args().int8(1).list().toByteArray()).int16(2).list().toByteArray();
}

// The global record's reader accepts this list as its older form, while the room record's reader
// refuses the same bytes. RecordItems has a row for each outcome.
QByteArray basicPermissionTwoBoolsBytes()
{
    // The two Bools differ so that reading them in the wrong order would show up in the decoded
    // record.
    return Args().boolean(true).boolean(false).list().toByteArray();
}

// The three layers differ only in record, type codes and labels.
struct BasicPermissionLayer
{
    // The message names are put together from this: a suffix such as "Request" or "ChangedEvent"
    // follows it, and "Set" goes in front for the replacing pair.
    QString stem; // "BasicGlobalPermissions"
    QString label; // "m_basicGlobalPermissions"
    QString allInheritedText; // the print form of the all-Inherited record
    // Sets the length of the expected record: 7 items for the global layer and 25 for both room
    // layers, at ten bytes an item.
    int itemCount = 0;
    // The five decoders share one signature, so a test can run the same case for any layer. They
    // start as null, and a row in the table below has to fill all five because
    // EveryLayerReadsAndWritesItsRecord uses each of them.
    std::unique_ptr<NetworkMessage> (*query)(const ArgList &) = nullptr;
    std::unique_ptr<NetworkMessage> (*response)(const ArgList &) = nullptr;
    std::unique_ptr<NetworkMessage> (*set)(const ArgList &) = nullptr;
    std::unique_ptr<NetworkMessage> (*setResponse)(const ArgList &) = nullptr;
    std::unique_ptr<NetworkMessage> (*changed)(const ArgList &) = nullptr;
};

// The rows are filled by position, so their values must follow the order of the struct's members.
// The five decoders have the same type, and two of them swapped would still compile. Both room
// layers use RoomPermissions and so differ only in names and message classes.
QList<BasicPermissionLayer> basicPermissionLayers()
{
    return {
        {"BasicGlobalPermissions", "m_basicGlobalPermissions", GlobalPermissions().toString(),
            GlobalPermissions::ItemCount, fromArgsOf<BasicGlobalPermissionsRequest>,
            fromArgsOf<BasicGlobalPermissionsResponse>, fromArgsOf<SetBasicGlobalPermissionsRequest>,
            fromArgsOf<SetBasicGlobalPermissionsResponse>, fromArgsOf<BasicGlobalPermissionsChangedEvent>},
        {"BasicPublicRoomPermissions", "m_basicPublicRoomPermissions", RoomPermissions().toString(),
            RoomPermissions::ItemCount, fromArgsOf<BasicPublicRoomPermissionsRequest>,
            fromArgsOf<BasicPublicRoomPermissionsResponse>, fromArgsOf<SetBasicPublicRoomPermissionsRequest>,
            fromArgsOf<SetBasicPublicRoomPermissionsResponse>,
            fromArgsOf<BasicPublicRoomPermissionsChangedEvent>},
        {"BasicPrivateRoomPermissions", "m_basicPrivateRoomPermissions", RoomPermissions().toString(),
            RoomPermissions::ItemCount, fromArgsOf<BasicPrivateRoomPermissionsRequest>,
            fromArgsOf<BasicPrivateRoomPermissionsResponse>,
            fromArgsOf<SetBasicPrivateRoomPermissionsRequest>,
            fromArgsOf<SetBasicPrivateRoomPermissionsResponse>,
            fromArgsOf<BasicPrivateRoomPermissionsChangedEvent>},
    };
}

// This is how a response prints when it carries no error. It is expected both for a set response
// whose error element is an empty ByteArray and for an answer that holds only a request id and a
// record.
const QString BasicPermissionNoErrorPart
    = QStringLiteral("m_error=ResponseError[m_errorCode=0, m_errorText=]");

} // namespace

// The record bytes are the contract with the clients: 70 bytes for the global record and 250
// for a room record, every key written in ascending order.
TEST(BasicPermissionMessagesTest, RecordBytesAreFixed)
{
    const ArgList eventArgs = BasicGlobalPermissionsChangedEvent(GlobalPermissions()).toArgs();
    // The size is asserted, not just expected, because the next steps read element 0. The changed
    // event has no request id, so the record is its only element.
    ASSERT_EQ(eventArgs.size(), 1);
    QByteArray record;
    ASSERT_TRUE(eventArgs.getByteArray(0, &record));
    EXPECT_EQ(record.size(), 70);
    // The last ten bytes are the entry of key 7: the Int16 key 7, a ByteArray of length 2, and the
    // Int8 value 2. A default-constructed record has every item Inherited, which is written as 2.
    // The keys are therefore written even when nothing has been set.
    EXPECT_EQ(record.right(10).toHex(),
        "0407001802000000"
        "0202");
    EXPECT_EQ(record, basicPermissionRecordBytes(QList<qint8>(7, 2)));

    // The constructor takes the items in key order, and Denied, Granted and Inherited are written
    // as 0, 1 and 2. Neighbouring items differ, so swapping two adjacent keys would change the
    // bytes.
    const GlobalPermissions global(PermissionState::Denied, PermissionState::Granted,
        PermissionState::Inherited, PermissionState::Denied, PermissionState::Granted,
        PermissionState::Inherited, PermissionState::Denied);
    EXPECT_EQ(global.toByteArray(), basicPermissionRecordBytes({0, 1, 2, 0, 1, 2, 0}));

    RoomPermissions room;
    QList<qint8> roomValues;
    // item() counts from 0 while the written keys count from 1, so item(0) ends up under key 1.
    // The remainder runs through 0, 1, 2 and gives neighbouring items different states, and the
    // same numbers are collected for the expected bytes.
    for (int index = 0; index < RoomPermissions::ItemCount; ++index) {
        room.item(index) = PermissionState::fromInt(index % 3);
        roomValues << qint8(index % 3);
    }
    // Here the whole argument list is turned into bytes, so the record comes with its ByteArray
    // header of one type byte and a four-byte length. That gives 5 + 250 = 255.
    const QByteArray roomBytes = BasicPublicRoomPermissionsChangedEvent(room).toArgs().toByteArray();
    EXPECT_EQ(roomBytes.size(), 255);
    // Skipping the five header bytes leaves the bare record, which is what the helper builds.
    EXPECT_EQ(roomBytes.mid(5), basicPermissionRecordBytes(roomValues));
}

// The argument sizes with full records, and which lists go compressed when the client allows
// it (those of more than 256 bytes).
TEST(BasicPermissionMessagesTest, ArgumentSizesAndCompression)
{
    // The states chosen do not affect the sizes, as each is one Int8 whatever its value.
    const GlobalPermissions global = GlobalPermissions::allGranted();
    const RoomPermissions room = RoomPermissions::allDenied();
    const struct
    {
        std::shared_ptr<NetworkMessage> message;
        // Size of the argument list alone. An Int32 takes 5 bytes, an Int64 9, and a ByteArray 5
        // plus its content. A personal room request is thus 5 + 9 + 9 + 255 = 278, and a set
        // response without an error is 5 + 5 = 10, its error being an empty ByteArray.
        qsizetype size;
    } rows[] = {
        {std::make_shared<BasicGlobalPermissionsRequest>(1), 5},
        {std::make_shared<BasicPublicRoomPermissionsRequest>(1), 5},
        {std::make_shared<BasicPrivateRoomPermissionsRequest>(1), 5},
        {std::make_shared<SetBasicGlobalPermissionsRequest>(1, global), 80},
        {std::make_shared<BasicGlobalPermissionsResponse>(1, global), 80},
        {std::make_shared<BasicGlobalPermissionsChangedEvent>(global), 75},
        {std::make_shared<SetBasicPublicRoomPermissionsRequest>(1, room), 260},
        {std::make_shared<BasicPublicRoomPermissionsResponse>(1, room), 260},
        {std::make_shared<SetBasicPrivateRoomPermissionsRequest>(1, room), 260},
        {std::make_shared<BasicPrivateRoomPermissionsResponse>(1, room), 260},
        {std::make_shared<BasicPublicRoomPermissionsChangedEvent>(room), 255},
        {std::make_shared<BasicPrivateRoomPermissionsChangedEvent>(room), 255},
        {std::make_shared<SetSpecificRoomPermissionsRequest>(1, 2, room), 269},
        {std::make_shared<SetPersonalGlobalPermissionsRequest>(1, 2, global), 89},
        {std::make_shared<SetPersonalRoomPermissionsRequest>(1, 2, 3, room), 278},
        {std::make_shared<SetBasicGlobalPermissionsResponse>(1, ResponseError()), 10},
        {std::make_shared<SetBasicPublicRoomPermissionsResponse>(1, ResponseError()), 10},
        {std::make_shared<SetBasicPrivateRoomPermissionsResponse>(1, ResponseError()), 10},
        {std::make_shared<SetSpecificRoomPermissionsResponse>(1, ResponseError()), 10},
        {std::make_shared<SetPersonalGlobalPermissionsResponse>(1, ResponseError()), 10},
        {std::make_shared<SetPersonalRoomPermissionsResponse>(1, ResponseError()), 10},
    };
    for (const auto &row : rows) {
        // Adds the message's type name to a failure, since all rows run through the same checks.
        SCOPED_TRACE(row.message->type().name().toStdString());
        EXPECT_EQ(row.message->toArgs().toByteArray().size(), row.size);
        // The argument true says that the client allows compression. The test tells a compressed
        // message by its first two bytes, 00 7f.
        const bool compressed = row.message->toByteArray(true).startsWith(QByteArray::fromHex("007f"));
        // The limit falls between the room messages: a changed event of 255 bytes stays plain,
        // while a set request of 260, larger by its Int32 request id, is compressed.
        EXPECT_EQ(compressed, row.size > 256);
        // When the client does not allow compression, even the largest row, at 278 bytes, must go
        // out plain.
        EXPECT_FALSE(row.message->toByteArray(false).startsWith(QByteArray::fromHex("007f")));
    }
}

// What every layer shares: the record element's readers, the element counts written, the
// null forms.
TEST(BasicPermissionMessagesTest, EveryLayerReadsAndWritesItsRecord)
{
    for (const BasicPermissionLayer &layer : basicPermissionLayers()) {
        // An empty record element is read as this full record and written back in full, so what is
        // written can be longer than what was read.
        const QByteArray allInherited = basicPermissionRecordBytes(QList<qint8>(layer.itemCount, 2));
        const QString record = layer.label + "=" + layer.allInheritedText;
        // An odd list leaves two log lines in this order: first the failed map, then the refused
        // arguments. A missing record or a wrongly typed request id leaves only the second.
        const QString oddListLog = QStringLiteral("ArgMap::fromByteArray failed");
        // Rows give writtenArgs where the message writes a different list from the one it read:
        // surplus elements are dropped and an empty record is filled out. The null forms differ by
        // class. A null answer still prints its record after Null, a null set request prints only
        // Null, and a null changed event prints exactly like a valid one, so there only isNull
        // tells them apart.
        checkDecodeCases({
            {.name = "query",
                .decode = layer.query,
                .args = Args().int32(3),
                .text = layer.stem + "Request[requestId()=3]"},
            {.name = "query with further elements",
                .decode = layer.query,
                .args = Args().int32(3).int64(4).string("x"),
                .text = layer.stem + "Request[requestId()=3]",
                .writtenArgs = Args().int32(3)},
            {.name = "query with an Int64 request id",
                .decode = layer.query,
                .args = Args().int64(3),
                .isNull = true,
                .text = layer.stem + "Request[Null]",
                .logLines = {WrongArgs}},
            {.name = "answer with an empty record: all Inherited, two elements written",
                .decode = layer.response,
                .args = Args().int32(3).byteArray(""),
                .text
                = layer.stem + "Response[m_requestId=3, " + BasicPermissionNoErrorPart + ", " + record + "]",
                .writtenArgs = Args().int32(3).byteArray(allInherited)},
            {.name = "answer with an odd list",
                .decode = layer.response,
                .args = Args().int32(3).byteArray(basicPermissionOddListBytes()),
                .isNull = true,
                .text = layer.stem + "Response[Null, " + record + "]",
                .logLines = {oddListLog, WrongArgs}},
            {.name = "set with an empty record: no request id printed",
                .decode = layer.set,
                .args = Args().int32(3).byteArray(""),
                .text = "Set" + layer.stem + "Request[" + record + "]",
                .writtenArgs = Args().int32(3).byteArray(allInherited)},
            {.name = "set with an element after the record",
                .decode = layer.set,
                .args = Args().int32(3).byteArray(allInherited).int32(9),
                .text = "Set" + layer.stem + "Request[" + record + "]",
                .writtenArgs = Args().int32(3).byteArray(allInherited)},
            {.name = "set with an odd list",
                .decode = layer.set,
                .args = Args().int32(3).byteArray(basicPermissionOddListBytes()),
                .isNull = true,
                .text = "Set" + layer.stem + "Request[Null]",
                .logLines = {oddListLog, WrongArgs}},
            {.name = "set without its record",
                .decode = layer.set,
                .args = Args().int32(3),
                .isNull = true,
                .text = "Set" + layer.stem + "Request[Null]",
                .logLines = {WrongArgs}},
            {.name = "set answered",
                .decode = layer.setResponse,
                .args = Args().int32(3).byteArray(""),
                .text = "Set" + layer.stem + "Response[m_requestId=3, " + BasicPermissionNoErrorPart + "]"},
            {.name = "changed: one element, no null flag",
                .decode = layer.changed,
                .args = Args().byteArray(""),
                .text = layer.stem + "ChangedEvent[" + record + "]",
                .writtenArgs = Args().byteArray(allInherited)},
            {.name = "changed with an odd list: the null event prints its record",
                .decode = layer.changed,
                .args = Args().byteArray(basicPermissionOddListBytes()),
                .isNull = true,
                .text = layer.stem + "ChangedEvent[" + record + "]",
                .logLines = {oddListLog, WrongArgs}},
        });
    }
}

// Covers how single items are read: keys that are absent, a value that is no permission state, and
// the older list of two Bools, which the global and room records treat differently.
TEST(BasicPermissionMessagesTest, RecordItems)
{
    // The cast is unchecked, so this may only be used in a row whose decoder makes a
    // SetBasicGlobalPermissionsRequest. The lambda below is tied to
    // BasicPublicRoomPermissionsChangedEvent in the same way.
    const auto global = [](const NetworkMessage &message) {
        return static_cast<const SetBasicGlobalPermissionsRequest &>(message).basicGlobalPermissions();
    };
    const auto room = [](const NetworkMessage &message) {
        return static_cast<const BasicPublicRoomPermissionsChangedEvent &>(message)
            .basicPublicRoomPermissions();
    };
    // Key 3 is given before key 1 and key 2 is left out. Read as a record this means Granted,
    // Inherited, Denied, with every later item Inherited.
    const QByteArray keys1And3 = basicPermissionMapBytes({{3, 0}, {1, 1}});
    // Absent keys become Inherited, and the message is written back with all its keys. The value 5
    // is logged and also becomes Inherited, without making the message null or losing key 1. From
    // two Bools, the first two global items take the values true and false, and the other five
    // become Granted, not Inherited, giving 1, 0, 1, 1, 1, 1, 1.
    checkDecodeCases({
        {.name = "global, keys 1 and 3 only",
            .decode = fromArgsOf<SetBasicGlobalPermissionsRequest>,
            .args = Args().int32(3).byteArray(keys1And3),
            .text = "SetBasicGlobalPermissionsRequest[m_basicGlobalPermissions=GlobalPermissions["
                    "m_canCreatePrivateRoom.name()=Granted, m_canCreatePublicRoom.name()=Inherited, "
                    "m_canSeeOtherUsersPropertiesPersonalDetails.name()=Denied, "
                    "m_canChangePassword.name()=Inherited, "
                    "m_uiCanSeeTaskBoard.name()=Inherited, m_uiCanSeeMeetingBoard.name()=Inherited, "
                    "m_canRenewWebApiAccessToken.name()=Inherited]]",
            .writtenArgs = Args().int32(3).byteArray(basicPermissionRecordBytes({1, 2, 0, 2, 2, 2, 2}))},
        {.name = "global, a key holding 5",
            .decode = fromArgsOf<SetBasicGlobalPermissionsRequest>,
            .args = Args().int32(3).byteArray(basicPermissionMapBytes({{2, 5}, {1, 0}})),
            .text = "SetBasicGlobalPermissionsRequest[m_basicGlobalPermissions="
                + GlobalPermissions(PermissionState::Denied, PermissionState::Inherited,
                    PermissionState::Inherited, PermissionState::Inherited, PermissionState::Inherited,
                    PermissionState::Inherited, PermissionState::Inherited)
                      .toString()
                + "]",
            .writtenArgs = Args().int32(3).byteArray(basicPermissionRecordBytes({0, 2, 2, 2, 2, 2, 2})),
            .logLines = {"Unexpected intValue: 5"}},
        {.name = "global, the older two Bools",
            .decode = fromArgsOf<SetBasicGlobalPermissionsRequest>,
            .args = Args().int32(3).byteArray(basicPermissionTwoBoolsBytes()),
            .text = "SetBasicGlobalPermissionsRequest[m_basicGlobalPermissions=GlobalPermissions["
                    "m_canCreatePrivateRoom.name()=Granted, m_canCreatePublicRoom.name()=Denied, "
                    "m_canSeeOtherUsersPropertiesPersonalDetails.name()=Granted, "
                    "m_canChangePassword.name()=Granted, "
                    "m_uiCanSeeTaskBoard.name()=Granted, m_uiCanSeeMeetingBoard.name()=Granted, "
                    "m_canRenewWebApiAccessToken.name()=Granted]]",
            .writtenArgs = Args().int32(3).byteArray(basicPermissionRecordBytes({1, 0, 1, 1, 1, 1, 1})),
            .check =
                [global](const NetworkMessage &message) {
                    // A false Bool has to become an explicit Denied. Inherited would leave the
                    // decision to another layer.
                    EXPECT_EQ(global(message).m_canCreatePublicRoom, PermissionState::Denied);
                }},
        {.name = "room, keys 1 and 3 only",
            .decode = fromArgsOf<BasicPublicRoomPermissionsChangedEvent>,
            .args = Args().byteArray(keys1And3),
            .text = "BasicPublicRoomPermissionsChangedEvent[m_basicPublicRoomPermissions="
                + RoomPermissions::fromByteArrayOrDefault(keys1And3).toString() + "]",
            .writtenArgs
            = Args().byteArray(basicPermissionRecordBytes(QList<qint8> {1, 2, 0} + QList<qint8>(22, 2))),
            .check =
                [room](const NetworkMessage &message) {
                    // The expected text of this row comes from the record's own reader, so it
                    // cannot show on its own that a key reached the right member. These checks tie
                    // keys 1, 2 and 3 to their members by name, and the last one takes an item
                    // that the map did not mention.
                    EXPECT_EQ(room(message).m_canSendTextMessagesInMainThread, PermissionState::Granted);
                    EXPECT_EQ(room(message).m_canSendTextMessagesInDiscussion, PermissionState::Inherited);
                    EXPECT_EQ(
                        room(message).m_canEditOrDeleteOwnTextMessagesInMainThread, PermissionState::Denied);
                    EXPECT_EQ(room(message).m_uiCanSeeUserPresenceStatuses, PermissionState::Inherited);
                }},
        {.name = "room, the two Bools of the older global form",
            .decode = fromArgsOf<SetBasicPrivateRoomPermissionsRequest>,
            .args = Args().int32(3).byteArray(basicPermissionTwoBoolsBytes()),
            .isNull = true,
            .text = "SetBasicPrivateRoomPermissionsRequest[Null]",
            .logLines = {"ArgMap::fromByteArray failed", WrongArgs}},
    });
}

// Sends a refusal through toArgs and fromArgs and expects the error and the request id to come
// back unchanged.
TEST(BasicPermissionMessagesTest, ErrorsOfTheSetResponses)
{
    const SetBasicPrivateRoomPermissionsResponse refused(
        8, ResponseError(QStringLiteral("Permission denied")));
    const SetBasicPrivateRoomPermissionsResponse decoded
        = SetBasicPrivateRoomPermissionsResponse::fromArgs(refused.toArgs());
    EXPECT_EQ(decoded.error(), refused.error());
    EXPECT_EQ(decoded.requestId(), 8);
    // Success is not written by leaving the error out: the list keeps two elements and the error
    // is an empty ByteArray. This is the form that the "set answered" case reads.
    EXPECT_EQ(SetBasicPublicRoomPermissionsResponse(8, ResponseError()).toArgs(),
        Args().int32(8).byteArray("").list());
}

} // namespace basic_permission_messages_test
