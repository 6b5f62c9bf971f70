#include "impl/TcpMessageCost.h"

#include "FlatSet.h"
#include "UserProperties.h"
#include "UserStatus.h"
#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "impl/UserToImportSerializer.h"
#include "serialization/ArgList.h"
#include "user/UserToImport.h"

#include "test_support/AddressSanitizer.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>

#if defined(SORBEL_TEST_ADDRESS_SANITIZER)
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void *p);
int __sanitizer_get_ownership(const volatile void *p);
int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void *, size_t), void (*freeHook)(const volatile void *));
}
#else
#include <malloc.h>
#endif

// A decoded message is charged before it exists; the charge must cover what its heap blocks
// really occupy. The heap a message holds is measured as the net change of the heap across
// its decoding, each block counted as the C library's allocator hands it out: the requested
// size plus an 8-byte header, rounded up to 16 bytes, at least 32 (TcpMessageCost::blockCost).
// Under the address sanitizer, which serves every allocation itself, its malloc and free hooks
// give the requested sizes and the model is applied to them; without it the allocator's own
// figures (mallinfo2) are read, which include the headers and the rounding.

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::UserToImport;
using client_server_protocol_impl::UserToImportSerializer;
using tcp_connection_impl::TcpMessageCost;

namespace {

#if defined(SORBEL_TEST_ADDRESS_SANITIZER)

std::atomic<bool> g_messageCostMeterActive {false};
std::atomic<qint64> g_messageCostMeterBytes {0};

void messageCostMallocHook(const volatile void *, size_t size)
{
    if (g_messageCostMeterActive.load(std::memory_order_relaxed)) {
        g_messageCostMeterBytes.fetch_add(TcpMessageCost::blockCost(qint64(size)), std::memory_order_relaxed);
    }
}

void messageCostFreeHook(const volatile void *pointer)
{
    if (pointer != nullptr && g_messageCostMeterActive.load(std::memory_order_relaxed)
        && __sanitizer_get_ownership(pointer) != 0) {
        g_messageCostMeterBytes.fetch_sub(
            TcpMessageCost::blockCost(qint64(__sanitizer_get_allocated_size(pointer))),
            std::memory_order_relaxed);
    }
}

class MessageCostHeapMeter
{
public:
    MessageCostHeapMeter()
    {
        static const bool isInstalled
            = __sanitizer_install_malloc_and_free_hooks(messageCostMallocHook, messageCostFreeHook) != 0;
        EXPECT_TRUE(isInstalled);
        g_messageCostMeterBytes = 0;
        g_messageCostMeterActive = true;
    }
    ~MessageCostHeapMeter() { g_messageCostMeterActive = false; }

    qint64 heldBytes() const { return g_messageCostMeterBytes.load(); }
};

#else

class MessageCostHeapMeter
{
public:
    MessageCostHeapMeter()
        : m_start(inUse())
    { }

    qint64 heldBytes() const { return inUse() - m_start; }

private:
    static qint64 inUse()
    {
        const struct mallinfo2 info = mallinfo2();
        return qint64(info.uordblks + info.hblkhd);
    }

    qint64 m_start;
};

#endif

QByteArray messageCostPlainFrame(quint16 type, const ArgList &args)
{
    QByteArray frame(2, '\0');
    qToLittleEndian<quint16>(type, frame.data());
    return frame + args.toByteArray();
}

QByteArray messageCostCompressedFrame(quint16 type, const ArgList &args)
{
    QByteArray frame(4, '\0');
    qToLittleEndian<quint16>(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark, frame.data());
    qToLittleEndian<quint16>(type, frame.data() + 2);
    return frame + qCompress(args.toByteArray());
}

// The heap that the message decoded from the frame holds, the message object included. The
// payload is a buffer of its own that is dropped after decoding, as the worker does, so that
// what the message shares of it counts.
qint64 messageCostMeasureHeldBytes(const QByteArray &frame)
{
    // Lazily built tables are built before measuring.
    std::unique_ptr<NetworkMessage>(
        NetworkMessage::createFromByteArray(frame, NetworkMessage::Sender::Client));
    std::unique_ptr<NetworkMessage> message;
    MessageCostHeapMeter meter;
    {
        const QByteArray payload(frame.constData(), frame.size());
        message.reset(NetworkMessage::createFromByteArray(payload, NetworkMessage::Sender::Client));
    }
    const qint64 held = meter.heldBytes();
    EXPECT_NE(message, nullptr);
    return held;
}

ArgList messageCostTextArgs(const QString &text)
{
    ArgList args;
    args.appendInt32(1);
    args.appendInt64(7);
    args.appendInt64(0);
    args.appendInt16(0);
    args.appendInt8(1);
    args.appendString(text);
    args.appendByteArray(QByteArray());
    return args;
}

ArgList messageCostImportArgs(const QList<UserToImport> &users)
{
    ArgList args;
    args.appendInt32(1);
    args.appendByteArray(UserToImportSerializer::toByteArray(users));
    return args;
}

ArgList messageCostNullRecordImportArgs(qsizetype records)
{
    ArgList list;
    for (qsizetype i = 0; i < records; ++i)
        list.appendByteArray(QByteArray());
    ArgList args;
    args.appendInt32(1);
    args.appendByteArray(list.toByteArray());
    return args;
}

UserToImport messageCostUser(const QString &name, const UserProperties &profile)
{
    return UserToImport(
        name, QStringLiteral("pw"), UserStatus::Active, false, profile, FlatSet<qint64>(), FlatSet<qint64>());
}

ArgList messageCostProfileArgs(const QStringList &phoneNumbers)
{
    UserProperties profile;
    profile.m_phoneNumbers = phoneNumbers;
    ArgList args;
    args.appendInt32(1);
    args.appendInt64(7);
    args.appendByteArray(profile.toByteArray());
    return args;
}

ArgList messageCostIdArgs(qsizetype count)
{
    QList<qint64> ids(count);
    for (qsizetype i = 0; i < count; ++i)
        ids[i] = count - i;
    ArgList args;
    args.appendInt32(1);
    args.appendInt64List(ids);
    return args;
}

} // namespace

TEST(TcpMessageCostTest, ChargeCoversWhatTheDecodedMessageHoldsWithoutWastingTheBudget)
{
    // Every case decodes; the adversarial ones are the shapes that cost most decoded per
    // wire byte: records, texts and map entries of a few bytes each.
    QList<UserToImport> richUsers;
    for (int i = 0; i < 2000; ++i) {
        UserProperties profile;
        profile.m_firstName = QStringLiteral("First%1").arg(i);
        profile.m_lastName = QStringLiteral("Last");
        profile.m_jobTitle = QStringLiteral("Engineer");
        profile.m_phoneNumbers = QStringList {QStringLiteral("+1 555 0100"), QStringLiteral("+1 555 0101")};
        profile.m_emailAddresses = QStringList {QStringLiteral("user%1@example.com").arg(i)};
        richUsers.append(messageCostUser(QStringLiteral("user%1").arg(i), profile));
    }
    QList<UserToImport> phoneNumberUsers;
    for (int i = 0; i < 5; ++i) {
        UserProperties profile;
        profile.m_phoneNumbers = QStringList(16000, QString());
        phoneNumberUsers.append(messageCostUser(QStringLiteral("user%1").arg(i), profile));
    }
    QList<qint64> bundlePairs;
    for (qint64 i = 0; i < 65536; ++i)
        bundlePairs << 65536 - i << 1;
    ArgList bundleArgs;
    bundleArgs.appendInt32(1);
    bundleArgs.appendInt64List(bundlePairs);
    ArgList handshakeArgs;
    handshakeArgs.appendInt32(1);
    handshakeArgs.appendInt32(21);
    handshakeArgs.appendString(QStringLiteral("host"));
    handshakeArgs.appendUInt16(443);
    QList<qint16> typeCodes;
    for (qint16 code = 4096; code > 0; --code)
        typeCodes << code;
    handshakeArgs.appendInt16List(typeCodes);
    ArgList pingArgs;
    pingArgs.appendInt32(1);
    pingArgs.appendInt64(1700000000000);
    pingArgs.appendInt16(12);
    ArgList chunkArgs;
    chunkArgs.appendInt32(1);
    chunkArgs.appendInt64(7);
    chunkArgs.appendInt64(0);
    chunkArgs.appendByteArray(QByteArray(1024 * 1024, 'c'));
    ArgList timestampArgs = messageCostIdArgs(5000);
    timestampArgs.appendInt64List(QList<qint64>(5000, 1700000000000));

    struct Case
    {
        const char *name;
        QByteArray frame;
    };
    const Case cases[] = {
        {"ping", messageCostPlainFrame(NetworkMessageType::TcpPingRequest, pingArgs)},
        {"text of 200 characters",
            messageCostPlainFrame(NetworkMessageType::CreateTextMessageRequest,
                messageCostTextArgs(QString(200, QLatin1Char('t'))))},
        {"compressed text of 4000 characters",
            messageCostCompressedFrame(NetworkMessageType::CreateTextMessageRequest,
                messageCostTextArgs(QStringLiteral("Hello world. ").repeated(300)))},
        {"attachment chunk of 1 MiB",
            messageCostPlainFrame(NetworkMessageType::AppendAttachmentChunkRequest, chunkArgs)},
        {"handshake with 4096 type codes",
            messageCostPlainFrame(NetworkMessageType::HandshakeRequest, handshakeArgs)},
        {"read timestamps of 5000 messages",
            messageCostPlainFrame(NetworkMessageType::SetTextMessagesReadTimestampsRequest, timestampArgs)},
        {"262144 user ids",
            messageCostPlainFrame(NetworkMessageType::UsersByUserIdsRequest, messageCostIdArgs(262144))},
        {"bundle of 65536 rooms",
            messageCostPlainFrame(NetworkMessageType::TextMessageBundleRequest, bundleArgs)},
        {"profile of 12000 one-character phone numbers",
            messageCostPlainFrame(NetworkMessageType::SetUserProfileFieldsRequest,
                messageCostProfileArgs(QStringList(12000, QStringLiteral("1"))))},
        {"profile of 16000 empty phone numbers",
            messageCostPlainFrame(NetworkMessageType::SetUserProfileFieldsRequest,
                messageCostProfileArgs(QStringList(16000, QString())))},
        {"import of 20000 null records",
            messageCostCompressedFrame(NetworkMessageType::ImportUsersRequest,
                messageCostNullRecordImportArgs(UserToImportSerializer::MaxListCount))},
        {"import of 80000 empty phone numbers",
            messageCostCompressedFrame(
                NetworkMessageType::ImportUsersRequest, messageCostImportArgs(phoneNumberUsers))},
        {"import of 2000 filled-in users",
            messageCostPlainFrame(NetworkMessageType::ImportUsersRequest, messageCostImportArgs(richUsers))},
    };
    for (const Case &testCase : cases) {
        const qint64 measured = messageCostMeasureHeldBytes(testCase.frame);
        NetworkMessage::Unpacked unpacked;
        const qint64 charged = TcpMessageCost::ofFramePayload(testCase.frame, &unpacked);
        // What was judged decodes to what the decoder makes of the frame.
        const std::unique_ptr<NetworkMessage> judged(NetworkMessage::createFromUnpacked(unpacked));
        const std::unique_ptr<NetworkMessage> decoded(
            NetworkMessage::createFromByteArray(testCase.frame, NetworkMessage::Sender::Client));
        ASSERT_NE(judged, nullptr) << testCase.name;
        EXPECT_TRUE(judged->toArgs() == decoded->toArgs()) << testCase.name;
        EXPECT_GE(charged, measured) << testCase.name;
        // Beyond the fixed allowance of the message object, at most a few times what is held.
        EXPECT_LE(charged, TcpMessageCost::MessageObjectCost + 8 * measured) << testCase.name;
    }
}

TEST(TcpMessageCostTest, MalformedFramesCostLittle)
{
    // Refused by the decoder before anything is built from them: a compressed frame that does
    // not inflate to what it announces, and arguments that do not parse.
    ArgList args;
    args.appendString(QString(1000, QLatin1Char('x')));
    QByteArray lying = messageCostCompressedFrame(NetworkMessageType::CreateTextMessageRequest, args);
    qToBigEndian<quint32>(8 * 1024 * 1024, lying.data() + 4);
    QByteArray truncated = messageCostPlainFrame(NetworkMessageType::CreateTextMessageRequest, args);
    truncated.chop(1);
    for (const QByteArray &frame : {lying, truncated, QByteArray("\x03")}) {
        EXPECT_LE(
            TcpMessageCost::ofFramePayload(frame), TcpMessageCost::MessageObjectCost + 2 * frame.size() + 64);
    }
}

// A frame that the decoder refuses before reading its arguments keeps nothing: it costs
// nothing, whatever its body would inflate to. Compressed twice, the second layer is never
// inflated however much it holds.
TEST(TcpMessageCostTest, FramesTheDecoderRefusesBeforeReadingArgumentsCostNothing)
{
    ArgList pingArgs;
    pingArgs.appendInt32(2);
    pingArgs.appendInt64(0);
    pingArgs.appendInt16(0);
    ArgList largeArgs;
    largeArgs.appendInt32(1);
    largeArgs.appendInt64(7);
    largeArgs.appendInt64(0);
    largeArgs.appendByteArray(QByteArray(6 * 1024 * 1024, '\0'));
    QByteArray mark(2, '\0');
    qToLittleEndian<quint16>(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark, mark.data());
    const QByteArray twicePing = mark + mark
        + qCompress(messageCostCompressedFrame(NetworkMessageType::TcpPingRequest, pingArgs).mid(2));
    const QByteArray twiceLarge = mark + mark
        + qCompress(
            messageCostCompressedFrame(NetworkMessageType::AppendAttachmentChunkRequest, largeArgs).mid(2));
    ASSERT_LT(twiceLarge.size(), 1024);
    struct Case
    {
        const char *name;
        QByteArray frame;
    };
    const Case cases[] = {
        {"ping compressed twice", twicePing},
        {"6 MiB chunk compressed twice", twiceLarge},
        {"the mark alone", mark},
        {"type clients do not send", messageCostPlainFrame(NetworkMessageType::TcpPingResponse, pingArgs)},
        {"compressed type clients do not send",
            messageCostCompressedFrame(NetworkMessageType::TcpPingResponse, largeArgs)},
    };
    for (const Case &testCase : cases) {
        NetworkMessage::Unpacked unpacked;
        EXPECT_EQ(TcpMessageCost::ofFramePayload(testCase.frame, &unpacked), 0) << testCase.name;
        EXPECT_EQ(std::unique_ptr<NetworkMessage>(
                      NetworkMessage::createFromByteArray(testCase.frame, NetworkMessage::Sender::Client)),
            nullptr)
            << testCase.name;
    }
}
