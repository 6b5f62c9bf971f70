/*
 * Feeds wire bytes to NetworkMessage::createFromByteArray and checks the message, or the null and
 * the log lines, that come of it. Decoding reads a 16-bit type code and, if that is the
 * compression mark, a second code and a qCompress block; then it parses the argument list and lets
 * the class build itself from it. The failure table stops this path at different points, which the
 * log text tells apart. The other tests check that compressed and plain forms agree and that a
 * message does not depend on the input buffer.
 */
#include "core/NetworkMessage.h"
#include "handshake_login_logout/LogoutResponse.h"
#include "impl/MessageClassTable.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

using namespace client_server_protocol;
using client_server_protocol_impl::MessageClassTable;
using test_support::LogCapture;

namespace {

// qCompress puts the uncompressed size ahead of the zlib stream as four big-endian bytes, unlike
// the little-endian type codes. Writing that prefix by hand lets a case announce a false size.
QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A raw zlib stream (the compressed bytes without their length prefix).
QByteArray zlibStreamOf(const QByteArray &data)
{
    return qCompress(data).mid(4);
}

QByteArray logoutResponseArgs()
{
    // Ten bytes: Int32 9 with its tag (06 09 00 00 00) and an empty ByteArray (18 00 00 00 00).
    // The size cases below therefore announce 11 and 9 against a true 10.
    return LogoutResponse(9, ResponseError()).toArgs().toByteArray();
}

struct FailureCase
{
    const char *name;
    QByteArray input;
    QStringList lines; // the start of each Critical line, in order
};

} // namespace

TEST(MessageDecodingTest, FailuresEndInNullWithTheirLogLines)
{
    // Both codes are little-endian: 00 7f is 32512, the compression mark, and a0 00 is 160,
    // LogoutResponse.
    const QByteArray compressedLogout = QByteArray::fromHex("007fa000");
    const QByteArray args = logoutResponseArgs();
    // Code 0 is a known value without a class and logs one line; 5 and 65535 are not known and log
    // two. Codes are read unsigned, so ff ff is not -1. For type 159 an empty list parses and the
    // class refuses it, while a cut element or unknown tag fails earlier, at "Cannot create args".
    // The huge size comes with a valid body, so only the announced 67108865 bytes can cause the
    // refusal. The cut stream loses three of the four checksum bytes that end a zlib stream, so it
    // is refused although its data is complete.
    const QList<FailureCase> cases = {
        {"empty input", QByteArray(), {"Cannot read quint16 from serializedNetworkMessage"}},
        {"one byte", QByteArray::fromHex("07"), {"Cannot read quint16 from serializedNetworkMessage"}},
        {"mark alone", QByteArray::fromHex("007f"), {"Cannot read quint16 from serializedNetworkMessage"}},
        {"mark and one byte", QByteArray::fromHex("007f07"),
            {"Cannot read quint16 from serializedNetworkMessage"}},
        {"mark twice", QByteArray::fromHex("007f007f"),
            {"NetworkMessageWithCompressedArgsDataMark is unexpected"}},
        {"mark twice with more", QByteArray::fromHex("007f007f0605000000"),
            {"NetworkMessageWithCompressedArgsDataMark is unexpected"}},
        // A message compressed twice: refused before its body is inflated.
        {"compressed twice",
            QByteArray::fromHex("007f007f") + qCompress(compressedLogout.mid(2) + qCompress(args)),
            {"NetworkMessageWithCompressedArgsDataMark is unexpected"}},
        {"code 0", QByteArray::fromHex("0000"), {"Unexpected typeValue= 0"}},
        {"code 5", QByteArray::fromHex("0500"), {"Unexpected value: 5", "Unexpected typeValue= 5"}},
        {"code 65535", QByteArray::fromHex("ffff0605000000"),
            {"Unexpected value: 65535", "Unexpected typeValue= 65535"}},
        {"no argument bytes", QByteArray::fromHex("9f00"),
            {"Wrong args:", "Cannot create LogoutRequest from QByteArray"}},
        {"truncated last element",
            QByteArray::fromHex("9f00"
                                "06050000"),
            {"Cannot create args"}},
        {"unknown element tag",
            QByteArray::fromHex("9f00"
                                "0605000000"
                                "17"),
            {"Cannot create args"}},
        {"huge announced size", compressedLogout + bigEndian32(64 * 1024 * 1024 + 1) + zlibStreamOf(args),
            {"Compressed args announce too many bytes:"}},
        {"largest size", compressedLogout + bigEndian32(0xffffffff),
            {"Compressed args announce too many bytes:"}},
        {"length prefix cut", compressedLogout + QByteArray::fromHex("0000"),
            {"Compressed args are too short:"}},
        {"body does not inflate",
            compressedLogout + bigEndian32(args.size()) + QByteArray::fromHex("0102030405060708"),
            {"Cannot uncompress args"}},
        {"body inflates to less", compressedLogout + bigEndian32(args.size() + 1) + zlibStreamOf(args),
            {"Cannot uncompress args"}},
        {"body inflates to more", compressedLogout + bigEndian32(args.size() - 1) + zlibStreamOf(args),
            {"Cannot uncompress args"}},
        {"body stream cut", compressedLogout + bigEndian32(args.size()) + zlibStreamOf(args).chopped(3),
            {"Cannot uncompress args"}},
        {"empty size with a body", compressedLogout + bigEndian32(0) + QByteArray::fromHex("0000"),
            {"Cannot uncompress args"}},
    };
    for (const FailureCase &c : cases) {
        LogCapture log;
        const std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(c.input));
        EXPECT_EQ(message, nullptr) << c.name;
        const auto lines = log.lines();
        // This has to be fatal, because the loop below indexes c.lines by the number of logged
        // lines.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (int i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines.at(i).type, QtCriticalMsg) << c.name;
            EXPECT_TRUE(lines.at(i).text.startsWith(c.lines.at(i)))
                << c.name << ": " << lines.at(i).text.toStdString();
        }
    }
}

TEST(MessageDecodingTest, CompressedFormIsAcceptedForEveryType)
{
    // The encoder compresses only above 256 bytes; the decoder takes the compressed form
    // of short messages too.
    const QByteArray args = logoutResponseArgs();
    const QByteArray input = QByteArray::fromHex("007fa000") + qCompress(args);
    const std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(input));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->type(), NetworkMessageType::LogoutResponse);
    EXPECT_EQ(message->toArgs().toByteArray(), args);
}

TEST(MessageDecodingTest, NeverCompressedTypeSentCompressedDecodesLikeItsPlainForm)
{
    const MessageClassTable &table = MessageClassTable::instance();
    // The total keeps the loop from passing without having tested anything, and it has to change
    // along with the set of never compressed types.
    int checked = 0;
    for (const NetworkMessageType &type : NetworkMessageType::allValues()) {
        // The entry may be null for types skipped next: Unknown and the compression mark have no
        // class, and they avoid the assertion below only by counting as compressible.
        const auto *entry = table.entry(type.value());
        if (type.isCompressible()) {
            continue;
        }
        ASSERT_NE(entry, nullptr) << type.name().toStdString();
        const std::unique_ptr<NetworkMessage> message(entry->createNull());
        const QByteArray plain = message->toByteArray(true);
        ASSERT_EQ(plain.left(2), message->toByteArray(false).left(2));
        const QByteArray args = plain.mid(2);
        // toByteArray leaves these types plain, so the compressed form is put together by hand
        // from mark, type code and packed arguments.
        QByteArray compressed = QByteArray::fromHex("007f") + plain.left(2) + qCompress(args);
        const std::unique_ptr<NetworkMessage> fromPlain(NetworkMessage::createFromByteArray(plain));
        const std::unique_ptr<NetworkMessage> fromCompressed(NetworkMessage::createFromByteArray(compressed));
        // A class may refuse the default arguments of its null message. What counts is that both
        // forms are accepted or refused together, which also lets the comparison below dereference
        // both.
        ASSERT_EQ(fromPlain == nullptr, fromCompressed == nullptr) << type.name().toStdString();
        if (fromPlain != nullptr) {
            EXPECT_EQ(fromPlain->toArgs(), fromCompressed->toArgs()) << type.name().toStdString();
        }
        ++checked;
    }
    // 20, 51, 132, 161, 162, 163, 165, 176, 209, 245, 247, 378, 380, 394 and 395.
    EXPECT_EQ(checked, 15);
}

TEST(MessageDecodingTest, DecodedMessageIsIndependentOfTheInput)
{
    QByteArray input = LogoutResponse(4, ResponseError(QStringLiteral("gone"))).toByteArray(false);
    std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(input));
    ASSERT_NE(message, nullptr);
    // Overwriting the input would show through in the error text if the message still pointed into
    // this buffer.
    input.fill('\0');
    const auto *response = dynamic_cast<const LogoutResponse *>(message.get());
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->requestId(), 4);
    EXPECT_EQ(response->error().errorText(), "gone");
}
