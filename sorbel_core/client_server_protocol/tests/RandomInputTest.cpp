/*
 * Feeds a large number of generated inputs to the message decoder and checks that each ends in
 * null or in a valid message. InputGenerator mixes pure noise with inputs that are correct up to
 * some depth, so that the type lookup, decompression and argument checks are all reached. A
 * decoded message is encoded and decoded once more, and the two must agree in arguments and text.
 * Log output is swallowed meanwhile by a handler that a scope object installs and takes away
 * again.
 */
#include "SampleMessages.h"

#include "core/NetworkMessage.h"
#include "impl/MessageClassTable.h"
#include "serialization/ArgList.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>

using namespace client_server_protocol;
using client_server_protocol_impl::MessageClassTable;

namespace {

// A Qt message handler is a plain function without state of its own, so the counter lives at
// namespace scope. It is atomic because Qt may call the handler from several threads.
std::atomic<int> discardedLines {0};

// Counts the lines the decoder writes instead of keeping them: the test decodes far too
// many inputs to record every line.
void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
    discardedLines.fetch_add(1, std::memory_order_relaxed);
}

// Puts the previous handler back on leaving the scope, also when a failed ASSERT returns early
// from the test; otherwise later tests would lose their log output.
class MessageHandlerScope
{
public:
    MessageHandlerScope()
        : m_previous(qInstallMessageHandler(discardMessage))
    { }
    ~MessageHandlerScope() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};

class InputGenerator
{
public:
    // The constant seed repeats the same inputs on each run of one build. Another compiler or
    // standard library may give another sequence, since the distribution's algorithm and the
    // evaluation order of the + operands in next() are left to them.
    InputGenerator()
        : m_random(20261212)
    {
        for (const auto &samples : {sampleMessages(), largeSampleMessages()}) {
            for (const QSharedPointer<NetworkMessage> &message : samples) {
                m_seeds.append(message->toByteArray(false));
                m_seeds.append(message->toByteArray(true));
            }
        }
        // Only types with a class entry are kept, so that inputs built on them get past the type
        // lookup.
        for (const NetworkMessageType &type : NetworkMessageType::allValues()) {
            if (MessageClassTable::instance().entry(type.value()) != nullptr) {
                m_registeredTypes.append(type.value());
            }
        }
    }

    QByteArray next()
    {
        // Six kinds of input, equally likely. Those with a registered type code or a mutated
        // sample get deep into the decoder; the first and last mostly test the early refusals.
        switch (pick(6)) {
        case 0:
            return randomBytes(pick(24));
        case 1:
            return typeCode(m_registeredTypes.at(pick(m_registeredTypes.size()))) + randomBytes(pick(48));
        case 2:
            return mutated(m_seeds.at(pick(m_seeds.size())));
        case 3:
            // 00 7f is 0x7f00 in little-endian order, or 32512, the mark for compressed arguments.
            // The real type code follows it, then the body.
            return QByteArray::fromHex("007f")
                + typeCode(m_registeredTypes.at(pick(m_registeredTypes.size()))) + randomCompressedBody();
        case 4:
            return typeCode(m_registeredTypes.at(pick(m_registeredTypes.size()))) + randomArgList();
        default:
            return typeCode(quint16(pick(65536))) + randomBytes(pick(16));
        }
    }

private:
    // Gives 0 to bound - 1. The bound must be at least 1, as the distribution's range may not be
    // reversed; callers must therefore not pass the size of an empty container.
    int pick(qsizetype bound) { return std::uniform_int_distribution<int>(0, int(bound) - 1)(m_random); }

    QByteArray randomBytes(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &byte : bytes) {
            byte = char(pick(256));
        }
        return bytes;
    }

    static QByteArray typeCode(quint16 code)
    {
        QByteArray bytes(2, '\0');
        qToLittleEndian(code, bytes.data());
        return bytes;
    }

    // Takes a copy, so the stored seeds stay intact. It makes 1 to 4 edits and stops early once
    // nothing is left, because pick() cannot take a bound of 0.
    QByteArray mutated(QByteArray bytes)
    {
        const int edits = 1 + pick(4);
        for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
            switch (pick(4)) {
            case 0:
                bytes[pick(bytes.size())] = char(pick(256));
                break;
            case 1:
                bytes.truncate(pick(bytes.size()));
                break;
            case 2:
                // size + 1 allows the position after the last byte, so an insertion can also
                // append.
                bytes.insert(pick(bytes.size() + 1), randomBytes(1 + pick(8)));
                break;
            default:
                bytes.remove(pick(bytes.size()), 1 + pick(4));
                break;
            }
        }
        return bytes;
    }

    QByteArray randomCompressedBody()
    {
        const QByteArray args = randomArgList();
        QByteArray body = qCompress(args);
        // Half the bodies stay intact, so that decompression succeeds and the argument checks
        // behind it are reached.
        if (pick(2) == 0) {
            body = mutated(body);
        }
        return body;
    }

    // Elements of the kinds the message classes read, in random order and number.
    QByteArray randomArgList()
    {
        ArgList args;
        const int count = pick(8);
        for (int i = 0; i < count; ++i) {
            switch (pick(8)) {
            case 0:
                args.appendInt32(qint32(m_random()));
                break;
            case 1:
                args.appendInt8(qint8(pick(256) - 128));
                break;
            case 2:
                // The generator yields 32 bits, so these values run from 0 to 4294967295 and are
                // never negative.
                args.appendInt64(qint64(m_random()));
                break;
            case 3:
                args.appendBool(pick(2) == 1);
                break;
            case 4:
                // Hex digits keep the string plain text: 0 to 11 bytes give 0 to 22 characters.
                args.appendString(QString::fromLatin1(randomBytes(pick(12)).toHex()));
                break;
            case 5:
                args.appendByteArray(randomBytes(pick(40)));
                break;
            case 6:
                // 0 to 427 spans the ordinary message type codes, gaps included.
                args.appendInt16List({qint16(pick(428)), qint16(pick(428))});
                break;
            default:
                args.appendUInt16(quint16(pick(65536)));
                break;
            }
        }
        return args.toByteArray();
    }

    std::mt19937 m_random;
    QList<QByteArray> m_seeds;
    QList<quint16> m_registeredTypes;
};

} // namespace

// Every input, however malformed, ends in no message or in a valid message that encodes
// and decodes again to itself.
TEST(RandomInputTest, EveryInputEndsInNullOrAValidMessage)
{
    constexpr int InputCount = 100000;
    InputGenerator generator;
    int decodedCount = 0;
    // Installed after the generator is built, so that anything logged while making the samples
    // still reaches the normal handler.
    MessageHandlerScope quiet;
    for (int i = 0; i < InputCount; ++i) {
        const QByteArray input = generator.next();
        const std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(input));
        if (message == nullptr) {
            continue;
        }
        ++decodedCount;
        ASSERT_FALSE(message->isNull());
        ASSERT_NE(MessageClassTable::instance().entry(message->type().value()), nullptr);
        const std::unique_ptr<NetworkMessage> again(
            NetworkMessage::createFromByteArray(message->toByteArray(true)));
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(again->toArgs(), message->toArgs());
        ASSERT_EQ(again->toString(), message->toString());
    }
    // The generator reaches both outcomes.
    EXPECT_GT(decodedCount, 1000);
    EXPECT_LT(decodedCount, InputCount);
}
