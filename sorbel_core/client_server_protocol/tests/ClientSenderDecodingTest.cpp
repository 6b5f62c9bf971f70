/*
 * Checks what NetworkMessage decoding does differently when the sender is a client. Two helpers
 * build raw frames and decode them as a client's; the tests then compare the set of accepted types
 * with the class table, run every sample through the decoder, and probe the order of the checks
 * and the size bound with handmade frames. Captured log lines show which check refused a frame,
 * since each refusal looks the same to the caller: a null pointer.
 */
#include "SampleMessages.h"
#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "impl/MessageClassTable.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <QSet>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

// The server decodes what clients send with Sender::Client: only the types that a client
// sends reach their class, and a compressed body unpacks to a smaller bound.

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol_impl::MessageClassTable;
using test_support::LogCapture;

namespace {

QByteArray clientSenderFrame(quint16 type, const QByteArray &argsBytes, bool compressed)
{
    // A plain frame is the type in two little-endian bytes, then the arguments. A compressed one
    // puts the mark first, which moves the type to offset 2 and the body to offset 4.
    QByteArray frame(compressed ? 4 : 2, '\0');
    if (compressed) {
        qToLittleEndian<quint16>(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark, frame.data());
    }
    qToLittleEndian<quint16>(type, frame.data() + (compressed ? 2 : 0));
    return frame + (compressed ? qCompress(argsBytes) : argsBytes);
}

std::unique_ptr<NetworkMessage> decodeFromClient(const QByteArray &frame)
{
    // The decoder returns a raw pointer that the caller owns; the unique_ptr frees it and is null
    // when the frame was refused.
    return std::unique_ptr<NetworkMessage>(
        NetworkMessage::createFromByteArray(frame, NetworkMessage::Sender::Client));
}

} // namespace

TEST(ClientSenderDecodingTest, ClientsSendEveryRequestAndEightOtherTypes)
{
    // The messages that are no requests but go from client to server: the server acts on
    // them or relays them (over TCP, or in UDP datagrams for the two audio commands).
    const QSet<int> otherTypesSentByClients = {
        NetworkMessageType::AttachmentChecksumCalculationProgressBroadcast,
        NetworkMessageType::CameraSnapshotBroadcast,
        NetworkMessageType::TypingStateBroadcast,
        NetworkMessageType::NotifyScreenSharingFinishedCommand,
        NetworkMessageType::TransmitAudioFrameCommand,
        NetworkMessageType::SvcVideoFrameEventConfirmationCommand,
        NetworkMessageType::RemoteUserInputEvent,
        NetworkMessageType::TransmitOpusFrameCommand,
    };
    int requests = 0;
    for (const NetworkMessageType &type : NetworkMessageType::allValues()) {
        const auto *entry = MessageClassTable::instance().entry(type.value());
        // A type without a class cannot be decoded into a message, so it must not count as sent by
        // clients either.
        if (entry == nullptr) {
            EXPECT_FALSE(NetworkMessage::isSentByClient(type)) << type.value();
            continue;
        }
        // The null instance is made only to ask its class whether it is a request.
        const std::unique_ptr<NetworkMessage> instance(entry->createNull());
        requests += instance->isRequest() ? 1 : 0;
        const bool expected = instance->isRequest() || otherTypesSentByClients.contains(type.value());
        EXPECT_EQ(NetworkMessage::isSentByClient(type), expected) << type.name().toStdString();
    }
    // Pins the number of request classes, so adding or removing one fails here until the count is
    // updated.
    EXPECT_EQ(requests, 136);
}

TEST(ClientSenderDecodingTest, EverySampleDecodesFromAClientExactlyWhenClientsSendIt)
{
    const auto check = [](const QList<QSharedPointer<NetworkMessage>> &samples) {
        // The ASSERT macros below leave only this lambda, so a failure in the first list does not
        // keep the second from being checked.
        for (const auto &sample : samples) {
            const std::string name = sample->type().name().toStdString();
            for (const bool compressed : {false, true}) {
                const QByteArray frame = sample->toByteArray(compressed);
                // The capture starts after the sample is encoded, so the counted lines come from
                // decoding alone.
                LogCapture log;
                const auto decoded = decodeFromClient(frame);
                if (NetworkMessage::isSentByClient(sample->type())) {
                    ASSERT_NE(decoded, nullptr) << name;
                    // Both sides are encoded without compression, which makes the comparison
                    // independent of how the frame was sent.
                    EXPECT_EQ(decoded->toByteArray(false), sample->toByteArray(false)) << name;
                    EXPECT_TRUE(log.lines().isEmpty()) << name;
                } else {
                    EXPECT_EQ(decoded, nullptr) << name;
                    ASSERT_EQ(log.lines().size(), 1) << name;
                    EXPECT_EQ(log.lines().at(0).type, QtCriticalMsg);
                    EXPECT_EQ(log.lines().at(0).text,
                        QStringLiteral("Not a message type that clients send: ") + sample->type().name());
                }
            }
        }
    };
    check(sampleMessages());
    check(largeSampleMessages());
}

TEST(ClientSenderDecodingTest, ServerTypesAreRefusedBeforeTheirArgumentsAreRead)
{
    // Bodies that would fail to unpack or parse: the only line is the one naming the type,
    // so nothing of them was looked at. From any peer the same frames fail on their bodies.
    struct Case
    {
        const char *name;
        QByteArray frame;
        const char *anyPeerLine;
    };
    const QByteArray chartResponse = clientSenderFrame(NetworkMessageType::UsersToRoomsChartResponse, QByteArray(), false);
    QByteArray hugeAnnouncement = clientSenderFrame(NetworkMessageType::UsersToRoomsChartResponse, QByteArray(), true);
    // qCompress puts the unpacked size in four big-endian bytes before its data, here at offsets 4
    // to 7 behind the mark and the type. Writing 7fffffff there announces 2147483647 bytes without
    // the test having to build them.
    hugeAnnouncement.replace(4, 4, QByteArray::fromHex("7fffffff"));
    const Case cases[] = {
        {"compressed body announcing 2 GiB", hugeAnnouncement, "Compressed args announce too many bytes:"},
        {"no argument list", chartResponse + QByteArray::fromHex("ff0102"), "Cannot create args"},
        {"event of the server", clientSenderFrame(NetworkMessageType::ServerErrorEvent, QByteArray::fromHex("1a"), false),
            "Cannot create args"},
    };
    for (const Case &testCase : cases) {
        {
            // This block ends the first capture before the second one starts, so the lines of the
            // two decodes stay apart.
            LogCapture log;
            EXPECT_EQ(decodeFromClient(testCase.frame), nullptr) << testCase.name;
            ASSERT_EQ(log.lines().size(), 1) << testCase.name;
            EXPECT_TRUE(log.lines().at(0).text.startsWith(QStringLiteral("Not a message type that clients send: ")))
                << testCase.name;
        }
        LogCapture log;
        // Called without a sender, the decoder does not apply the client type check and gets as
        // far as the body.
        EXPECT_EQ(std::unique_ptr<NetworkMessage>(NetworkMessage::createFromByteArray(testCase.frame)), nullptr);
        EXPECT_FALSE(log.linesContaining(QString::fromLatin1(testCase.anyPeerLine)).isEmpty()) << testCase.name;
    }
}

TEST(ClientSenderDecodingTest, CompressedClientBodiesUnpackToAtMostTheClientBound)
{
    // A logout request reads its request id; a trailing byte array fills the body to the
    // size wanted.
    const auto logoutArgsOfSize = [](qsizetype size) {
        ArgList args;
        args.appendInt32(4);
        // The Int32 takes five bytes and the byte array five more before its content, so a size of
        // 8388608 needs 8388598 letters. The ASSERT on atTheBound below confirms this sum.
        args.appendByteArray(QByteArray(size - 5 - 5, 'a'));
        return args.toByteArray();
    };
    const QByteArray atTheBound = logoutArgsOfSize(NetworkMessage::MaxUncompressedClientArgsSize);
    ASSERT_EQ(atTheBound.size(), NetworkMessage::MaxUncompressedClientArgsSize);
    {
        LogCapture log;
        const auto message = decodeFromClient(clientSenderFrame(NetworkMessageType::LogoutRequest, atTheBound, true));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->type(), NetworkMessageType::LogoutRequest);
    }
    // One byte past the bound of 8388608, which gives the 8388609 in the expected log line.
    const QByteArray frame = clientSenderFrame(
        NetworkMessageType::LogoutRequest, logoutArgsOfSize(NetworkMessage::MaxUncompressedClientArgsSize + 1), true);
    {
        LogCapture log;
        EXPECT_EQ(decodeFromClient(frame), nullptr);
        EXPECT_EQ(log.linesContaining(QStringLiteral("Compressed args announce too many bytes: 8388609")).size(), 1);
    }
    LogCapture log;
    // The same frame decodes when no sender is named, so the refusal above came from the client's
    // bound and not from a broken body.
    EXPECT_NE(std::unique_ptr<NetworkMessage>(NetworkMessage::createFromByteArray(frame)), nullptr);
}
