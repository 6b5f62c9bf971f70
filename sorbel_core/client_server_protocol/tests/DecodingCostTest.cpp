#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "core/Request.h"
#include "diagnostics/PingTimesResponse.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "impl/EntityIdArgs.h"
#include "impl/TypeCodeList.h"
#include "impl/UserProfileBytes.h"
#include "impl/UserToImportSerializer.h"
#include "text_message/sync/TextMessageBundleRequest.h"
#include "user/UserToImport.h"
#include "user/create/ImportUsersRequest.h"
#include "FlatSet.h"
#include "PingTimes.h"
#include "UserProperties.h"
#include "UserStatus.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// A peer chooses the shape of what it sends: one small compressed frame may unpack into
// tens of millions of elements. These tests pin the bounds that keep one frame cheap.

using client_server_protocol::HandshakeRequest;
using client_server_protocol::TextMessageBundleRequest;
using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::Request;
using client_server_protocol_impl::EntityIdArgs;
using client_server_protocol_impl::TypeCodeList;
using client_server_protocol_impl::UserProfileBytes;
using client_server_protocol_impl::UserToImportSerializer;
using client_server_protocol::UserToImport;
using test_support::LogCapture;

namespace {

QByteArray decodingCostCompressedFrame(quint16 type, const ArgList &args)
{
    QByteArray frame(4, '\0');
    qToLittleEndian<quint16>(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark, frame.data());
    qToLittleEndian<quint16>(type, frame.data() + 2);
    return frame + qCompress(args.toByteArray());
}

std::unique_ptr<NetworkMessage> decodingCostDecode(const QByteArray &frame)
{
    return std::unique_ptr<NetworkMessage>(NetworkMessage::createFromByteArray(frame));
}

} // namespace

TEST(DecodingCostTest, ArgumentListsLongerThanAnyMessageAreRefusedWhileParsed)
{
    // A logout request reads its request id only; trailing elements are its own concern up
    // to the bound, and the bound refuses the list before any class sees it.
    ArgList args;
    args.appendInt32(3);
    for (qsizetype i = 1; i < NetworkMessage::MaxArgCount; ++i)
        args.appendBool(true);
    {
        LogCapture log;
        const auto message = decodingCostDecode(decodingCostCompressedFrame(NetworkMessageType::LogoutRequest, args));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->type(), NetworkMessageType::LogoutRequest);
    }
    args.appendBool(true);
    LogCapture log;
    EXPECT_EQ(decodingCostDecode(decodingCostCompressedFrame(NetworkMessageType::LogoutRequest, args)), nullptr);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().at(0).text, QStringLiteral("Cannot create args"));
}

TEST(DecodingCostTest, AnswersWithAGroupPerMemberDecodePastTheClientsBound)
{
    // The ping times of an organisation larger than the bound: a user id and a list each.
    PingTimes pingTimes;
    const qint64 userCount = NetworkMessage::MaxArgCount;
    for (qint64 userId = 1; userId <= userCount; ++userId)
        pingTimes.insert(userId, {qint16(userId % 100)});
    const QByteArray frame = client_server_protocol::PingTimesResponse(7, pingTimes).toByteArray(false);
    LogCapture log;
    const auto message = decodingCostDecode(frame);
    ASSERT_NE(message, nullptr) << "an answer of " << 2 * userCount + 1 << " elements did not decode";
    const auto *response = static_cast<const client_server_protocol::PingTimesResponse *>(message.get());
    EXPECT_EQ(response->pingTimes().pingTimesByUserId().size(), userCount);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(DecodingCostTest, RefusedLoginPrintsAtMostThePrintLimit)
{
    // Position 2 (the password) is no text: "Wrong args:" shows the list with its secrets
    // masked, cut like any list print, whatever the number of elements.
    ArgList args;
    args.appendInt32(1);
    args.appendString(QStringLiteral("anna"));
    for (qsizetype i = 2; i < NetworkMessage::MaxArgCount; ++i)
        args.appendBool(false);
    LogCapture log;
    EXPECT_EQ(decodingCostDecode(decodingCostCompressedFrame(NetworkMessageType::LoginRequest, args)), nullptr);
    const auto wrongArgs = log.linesContaining(QStringLiteral("Wrong args:"));
    ASSERT_EQ(wrongArgs.size(), 1);
    EXPECT_LE(wrongArgs.at(0).text.size(), ArgList::MaxPrintLength + 128);
    EXPECT_TRUE(wrongArgs.at(0).text.contains(QStringLiteral("String(length=4), Bool:false, Bool:false")));
    EXPECT_TRUE(wrongArgs.at(0).text.contains(QStringLiteral(" more]")));
}

TEST(DecodingCostTest, HandshakeTypeListIsBoundedBeforeItIsSorted)
{
    const auto handshakeArgs = [](qsizetype count) {
        QList<qint16> codes(count);
        for (qsizetype i = 0; i < count; ++i)
            codes[i] = qint16(count - i);
        ArgList args;
        args.appendInt32(1);
        args.appendInt32(21);
        args.appendString(QStringLiteral("host"));
        args.appendUInt16(443);
        args.appendInt16List(codes);
        return args;
    };
    {
        LogCapture log;
        const HandshakeRequest request = HandshakeRequest::fromArgs(handshakeArgs(TypeCodeList::MaxCount));
        ASSERT_FALSE(request.isNull());
        EXPECT_EQ(request.networkMessageTypesSupportedByClient().size(), TypeCodeList::MaxCount);
        EXPECT_EQ(request.networkMessageTypesSupportedByClient().first(), 1);
    }
    LogCapture log;
    EXPECT_TRUE(HandshakeRequest::fromArgs(handshakeArgs(TypeCodeList::MaxCount + 1)).isNull());
    EXPECT_EQ(log.linesContaining(QStringLiteral("Too many message type codes: 4097")).size(), 1);
}

TEST(DecodingCostTest, CollectionsOfRequestsAreBoundedByWhatTheyCanLegitimatelyHold)
{
    // What costs far more decoded than on the wire, or more than a request can legitimately
    // hold: a null import record is five bytes, a room of a bundle request sixteen, an empty
    // phone number of a profile four, and an id set is sorted; one past the bound is refused.
    const auto importArgs = [](qsizetype records) {
        ArgList list;
        for (qsizetype i = 0; i < records; ++i)
            list.appendByteArray(QByteArray());
        ArgList args;
        args.appendInt32(1);
        args.appendByteArray(list.toByteArray());
        return args;
    };
    const auto bundleArgs = [](qsizetype rooms) {
        QList<qint64> pairs;
        for (qsizetype i = 0; i < rooms; ++i)
            pairs << rooms - i << 1;
        ArgList args;
        args.appendInt32(1);
        args.appendInt64List(pairs);
        return args;
    };
    // A profile's bytes need not be a profile (they then read as the default one); a profile
    // of empty phone numbers costs most per byte.
    const auto profileArgs = [](qsizetype profileSize, bool withUserId) {
        ArgList args;
        args.appendInt32(1);
        if (withUserId) {
            args.appendInt64(7);
        } else {
            args.appendString(QStringLiteral("anna"));
            args.appendString(QStringLiteral("secret"));
        }
        args.appendByteArray(QByteArray(profileSize, 'p'));
        return args;
    };
    const auto importOfPhoneNumbers = [](qsizetype phoneNumbers) {
        QList<UserToImport> users;
        for (qsizetype done = 0; done < phoneNumbers; done += 16000) {
            UserProperties profile;
            profile.m_phoneNumbers = QStringList(qMin<qsizetype>(16000, phoneNumbers - done), QString());
            users.append(UserToImport(QStringLiteral("user%1").arg(done), QStringLiteral("pw"), UserStatus::Active,
                false, profile, FlatSet<qint64>(), FlatSet<qint64>()));
        }
        ArgList args;
        args.appendInt32(1);
        args.appendByteArray(UserToImportSerializer::toByteArray(users));
        return args;
    };
    const auto idListArgs = [](qsizetype ids, bool packed) {
        QList<qint64> values(ids);
        for (qsizetype i = 0; i < ids; ++i)
            values[i] = ids - i;
        ArgList args;
        args.appendInt32(1);
        if (packed)
            args.appendByteArray(EntityIdArgs::toPackedBytes(values));
        else
            args.appendInt64List(values);
        return args;
    };
    struct Case
    {
        const char *name;
        quint16 type;
        ArgList atTheBound;
        ArgList pastTheBound;
        QString refusal;
    };
    const Case cases[] = {
        {"import records", NetworkMessageType::ImportUsersRequest, importArgs(UserToImportSerializer::MaxListCount),
            importArgs(UserToImportSerializer::MaxListCount + 1),
            QStringLiteral("Cannot create ArgList of at most 20000 elements from QByteArray")},
        {"bundle rooms", NetworkMessageType::TextMessageBundleRequest, bundleArgs(TextMessageBundleRequest::MaxRoomCount),
            bundleArgs(TextMessageBundleRequest::MaxRoomCount + 1), QStringLiteral("Too many rooms: 65537")},
        {"profile to set", NetworkMessageType::SetUserProfileFieldsRequest, profileArgs(UserProfileBytes::MaxSize, true),
            profileArgs(UserProfileBytes::MaxSize + 1, true), QStringLiteral("User profile too long: 65537")},
        {"profile of a new user", NetworkMessageType::CreateUserRequest, profileArgs(UserProfileBytes::MaxSize, false),
            profileArgs(UserProfileBytes::MaxSize + 1, false), QStringLiteral("User profile too long: 65537")},
        {"user ids", NetworkMessageType::UsersByUserIdsRequest, idListArgs(EntityIdArgs::MaxIdCount, false),
            idListArgs(EntityIdArgs::MaxIdCount + 1, false), QStringLiteral("Too many ids: 262145")},
        {"packed attachment ids", NetworkMessageType::AttachmentsRequest, idListArgs(EntityIdArgs::MaxIdCount, true),
            idListArgs(EntityIdArgs::MaxIdCount + 1, true), QStringLiteral("Too many ids: 262145")},
        {"room ids read in turn", NetworkMessageType::RoomsByRoomIdsRequest, idListArgs(EntityIdArgs::MaxIdCount, false),
            idListArgs(EntityIdArgs::MaxIdCount + 1, false), QStringLiteral("Too many ids: 262145")},
        {"phone numbers of an import", NetworkMessageType::ImportUsersRequest,
            importOfPhoneNumbers(UserToImportSerializer::MaxListProfileTexts),
            importOfPhoneNumbers(UserToImportSerializer::MaxListProfileTexts + 1),
            QStringLiteral("More than 80000 profile list entries in the accounts to import")},
    };
    for (const Case &testCase : cases) {
        {
            LogCapture log;
            const auto message = decodingCostDecode(decodingCostCompressedFrame(testCase.type, testCase.atTheBound));
            ASSERT_NE(message, nullptr) << testCase.name;
            EXPECT_TRUE(log.lines().isEmpty()) << testCase.name;
        }
        LogCapture log;
        EXPECT_EQ(decodingCostDecode(decodingCostCompressedFrame(testCase.type, testCase.pastTheBound)), nullptr)
            << testCase.name;
        EXPECT_EQ(log.linesContaining(testCase.refusal).size(), 1) << testCase.name;
    }
}

// An element of the wrong kind is refused for its kind, whatever its length: a long text where
// the id list belongs is not reported as too many ids.
TEST(DecodingCostTest, AnIdListOfTheWrongKindIsRefusedForItsKind)
{
    ArgList args;
    args.appendInt32(5);
    args.appendString(QString(EntityIdArgs::MaxIdCount + 1, QLatin1Char('x')));
    LogCapture log;
    EXPECT_EQ(
        decodingCostDecode(decodingCostCompressedFrame(NetworkMessageType::UsersByUserIdsRequest, args)),
        nullptr);
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Too many ids:")).isEmpty());
    EXPECT_EQ(log.linesContaining(QStringLiteral("Wrong args:")).size(), 1);
}

TEST(RequestIdFirstTest, FirstIdOfAProcessIsOne)
{
    // The threadsafe style runs the statement in a freshly started copy of this program, so
    // no id handed out by another test counts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(Request::nextRequestId() == 1 ? 0 : 1), testing::ExitedWithCode(0), "");
}
