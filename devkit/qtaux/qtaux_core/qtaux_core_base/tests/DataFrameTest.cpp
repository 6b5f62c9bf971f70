/*
 * Checks how DataFrame packs a payload behind a signature, a length and a checksum, and how
 * readFrom takes frames back out of a growing byte buffer. The caller appends whatever arrived and
 * calls readFrom until it gets a null frame; unfinished data stays in the buffer for the next
 * round. Bad lengths, bad checksums and garbage are skipped within the same call, so a good frame
 * behind them is still returned. Table rows cover single situations, and the later tests cover
 * volume, logging and buffer growth.
 */
#include <gtest/gtest.h>

#include "serialization/DataFrame.h"
#include "test_support/LogCapture.h"

#include <QtEndian>

namespace {

constexpr int MaxLength = DataFrame::DefaultMaxDataLength;

// Builds a 16-byte header with any length and checksum, so that tests can make frames which
// DataFrame itself would not produce. Both fields are little-endian, length first.
QByteArray header(qint32 length, qint32 checksum)
{
    QByteArray bytes = DataFrame::signature().toByteArray();
    char field[4];
    qToLittleEndian<qint32>(length, field);
    bytes.append(field, 4);
    qToLittleEndian<qint32>(checksum, field);
    bytes.append(field, 4);
    return bytes;
}

QByteArray frameBytes(const QByteArray &payload)
{
    return DataFrame(payload).toByteArray();
}

// Reads frames until a null frame comes back; returns the payloads.
QList<QByteArray> readAll(QByteArray *buffer, int maxLength = MaxLength)
{
    // The loop must test isNull and not for empty data, because a frame with an empty payload is a
    // valid result and more frames may follow it.
    QList<QByteArray> payloads;
    for (DataFrame frame = DataFrame::readFrom(buffer, maxLength); !frame.isNull();
         frame = DataFrame::readFrom(buffer, maxLength)) {
        payloads.append(frame.data());
    }
    return payloads;
}

} // namespace

TEST(DataFrame, SignatureIsTheEightAsciiBytes)
{
    EXPECT_EQ(DataFrame::signature().toByteArray(), QByteArray::fromHex("5245444f4445443a"));
    EXPECT_EQ(DataFrame::signature().size(), DataFrame::SignatureLength);
}

TEST(DataFrame, WireFormVectors)
{
    // The vectors fit a running value that starts at 0 and is multiplied by 31 before each byte is
    // added: 97, then 97*31+98 = 3105, then 3105*31+99 = 96354.
    EXPECT_EQ(DataFrame::checksum("abc"), 96354);
    EXPECT_EQ(
        frameBytes("abc"), QByteArray::fromHex("5245444f4445443a030000006278010061626 3").replace(' ', ""));
    EXPECT_EQ(frameBytes("abc"), QByteArray::fromHex("5245444f4445443a0300000062780100616263"));
    EXPECT_EQ(DataFrame::checksum(QByteArray::fromHex("ff")), -1);
    EXPECT_EQ(
        frameBytes(QByteArray::fromHex("ff")), QByteArray::fromHex("5245444f4445443a01000000ffffffffff"));
    // Bytes count as signed: 80 is -128, so -128*31+1 = -3967. Unsigned bytes would give 3969, and
    // both ends must agree on this.
    EXPECT_EQ(DataFrame::checksum(QByteArray::fromHex("8001")), -3967);
    EXPECT_EQ(frameBytes(QByteArray::fromHex("8001")).mid(12, 4), QByteArray::fromHex("81f0ffff"));
    EXPECT_EQ(frameBytes(QByteArray()), QByteArray::fromHex("5245444f4445443a0000000000000000"));
}

TEST(DataFrame, NullAndValueFrames)
{
    EXPECT_TRUE(DataFrame().isNull());
    EXPECT_TRUE(DataFrame().data().isEmpty());
    EXPECT_FALSE(DataFrame(QByteArray()).isNull());
    EXPECT_EQ(DataFrame("x").data(), "x");
}

TEST(DataFrame, RoundTripOfLargeAndHighBytePayloads)
{
    QByteArray payload;
    for (int i = 0; i < 70000; ++i) {
        // 7 is odd, so the low byte runs through all 256 values. The 70000 bytes also need more
        // than 16 bits of length.
        payload.append(char(i * 7));
    }
    QByteArray buffer = frameBytes(payload);
    const DataFrame frame = DataFrame::readFrom(&buffer, MaxLength);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.data(), payload);
    EXPECT_TRUE(buffer.isEmpty());
}

// One row: the bytes given to the reader in one or more reads, the payloads expected after
// all of them, what must stay in the buffer, and a fragment the log must hold.
struct StreamCase
{
    // Becomes the test's name through the generator at the end of the table, so it must be unique
    // and hold only letters, digits and underscores.
    const char *name;
    QList<QByteArray> reads;
    QList<QByteArray> expectedPayloads;
    QByteArray expectedRest;
    QString expectedLog;
    // Stands last with a default so that rows can leave it out.
    int maxLength = MaxLength;
};

class DataFrameStream : public testing::TestWithParam<StreamCase>
{
};

TEST_P(DataFrameStream, ReadsWhatTheTableSays)
{
    const StreamCase &c = GetParam();
    test_support::LogCapture log;
    QByteArray buffer;
    QList<QByteArray> payloads;
    for (const QByteArray &read : c.reads) {
        // The buffer is drained after each read, as a receiver would do, so whatever is left over
        // must be enough to continue with the next piece.
        buffer.append(read);
        payloads.append(readAll(&buffer, c.maxLength));
    }
    EXPECT_EQ(payloads, c.expectedPayloads);
    EXPECT_EQ(buffer, c.expectedRest);
    if (c.expectedLog.isEmpty()) {
        // An empty fragment in the row means that nothing at all may be logged. The streamed text
        // is evaluated only on failure, when there is a first line to take.
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().first().text.toStdString();
    } else {
        EXPECT_TRUE(log.contains(QtCriticalMsg, c.expectedLog));
    }
}

// Nineteen bytes: 8 of signature, 4 of length, 4 of checksum and 3 of payload. Cutting at 5
// therefore splits the signature, at 10 the length field, and at 17 the payload.
const QByteArray Abc = frameBytes("abc");
const QByteArray Empty = frameBytes(QByteArray());
const QByteArray WithSignatureInside = frameBytes("xx" + DataFrame::signature().toByteArray() + "yy");

// A bad length costs only the 8 signature bytes before the scan resumes, since the length cannot
// say where the frame ends. In the inner-frame row the good frame starts at 16+2 = 18 and is thus
// reported at 18-8 = 10. A bad checksum comes with a usable length, so that whole frame is
// dropped.
INSTANTIATE_TEST_SUITE_P(Cases, DataFrameStream,
    testing::Values(StreamCase {"EmptyBuffer", {QByteArray()}, {}, QByteArray(), QString()},
        StreamCase {"EmptyPayload", {Empty}, {QByteArray()}, QByteArray(), QString()},
        StreamCase {"TwoFramesInOneRead", {Abc + Empty}, {"abc", QByteArray()}, QByteArray(), QString()},
        StreamCase {"HeaderSplitAcrossReads", {Abc.left(10), Abc.mid(10)}, {"abc"}, QByteArray(), QString()},
        StreamCase {"SignatureSplitAcrossReads", {Abc.left(5), Abc.mid(5)}, {"abc"}, QByteArray(), QString()},
        StreamCase {"OneByteReads",
            [] {
                QList<QByteArray> reads;
                for (const char byte : Abc + Abc) {
                    reads.append(QByteArray(1, byte));
                }
                return reads;
            }(),
            {"abc", "abc"}, QByteArray(), QString()},
        StreamCase {"GarbagePrefix", {"ABC" + Abc}, {"abc"}, QByteArray(),
            "Data frame signature  REDODED:  found at index 3  while expected at zero index."},
        // Garbage is dropped at once except a possible start of a signature at its end.
        StreamCase {"GarbageWithoutSignature", {"no frame here"}, {}, QByteArray(), QString()},
        StreamCase {"GarbageEndingInSignatureStart", {"garbageREDOD"}, {}, "REDOD", QString()},
        StreamCase {
            "GarbageThenFrameInLaterRead", {"garbageRED", Abc.mid(3)}, {"abc"}, QByteArray(), QString()},
        StreamCase {
            "LargestLengthWaitsForPayload", {header(MaxLength, 0)}, {}, header(MaxLength, 0), QString()},
        StreamCase {"LengthOneAboveLargestIsDropped", {header(MaxLength + 1, 0) + Abc}, {"abc"}, QByteArray(),
            QString("Invalid dataLength:  %1").arg(MaxLength + 1)},
        StreamCase {"NegativeLengthIsDropped", {header(-1, 0) + Abc}, {"abc"}, QByteArray(),
            "Invalid dataLength:  -1"},
        StreamCase {"CallerMaximumHoldsAfterResync", {header(101, 0) + header(50, 0) + Abc}, {"abc"},
            QByteArray(), "Invalid dataLength:  50", 10},
        StreamCase {"BadChecksumDropsOnlyThatFrame", {header(3, 96355) + "abc" + Empty}, {QByteArray()},
            QByteArray(), "Wrong checksum:  96354 , while 96355 expected"},
        StreamCase {"PayloadContainingSignatureIsIntact", {WithSignatureInside},
            {"xx" + DataFrame::signature().toByteArray() + "yy"}, QByteArray(), QString()},
        // After a bad length the scan resumes inside the old bytes and finds the inner frame.
        StreamCase {"ResyncFindsFrameInsideDiscardedBytes", {header(-5, 0) + "zz" + Abc}, {"abc"},
            QByteArray(), "found at index 10"},
        StreamCase {"IncompleteFrameIsKept", {Abc.left(17)}, {}, Abc.left(17), QString()}),
    [](const testing::TestParamInfo<StreamCase> &info) { return std::string(info.param.name); });

TEST(DataFrame, BadChecksumDoesNotHoldBackTheNextFrame)
{
    test_support::LogCapture log;
    // A complete frame with a checksum one too low, a good frame, and the first 4 bytes of a
    // third. One call must pass over the first, return the second and keep the 4 bytes.
    QByteArray buffer = header(3, 96353) + "abc" + Abc + Empty.left(4);
    EXPECT_EQ(DataFrame::readFrom(&buffer, MaxLength).data(), "abc");
    EXPECT_EQ(buffer, Empty.left(4));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Wrong checksum:  96354 , while 96353 expected"));
}

TEST(DataFrame, ManyBadSignaturesInOneBufferDoNotRecurse)
{
    test_support::LogCapture log;
    QByteArray buffer;
    // 20000 headers with an invalid length, all to be skipped by a single call. Handling each by a
    // nested call would make the stack grow with the input.
    for (int i = 0; i < 20000; ++i) {
        buffer.append(header(-1, 0));
    }
    buffer.append(Abc);
    EXPECT_EQ(DataFrame::readFrom(&buffer, MaxLength).data(), "abc");
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(DataFrame, GarbageIsNotKeptForLaterCalls)
{
    test_support::LogCapture log;
    QByteArray buffer;
    for (int read = 0; read < 100; ++read) {
        // The tail is 7 of the 8 signature bytes. In the next round an x follows it, so it turns
        // out to be garbage and must be dropped with the rest.
        buffer.append(QByteArray(999, 'x') + "REDODED");
        EXPECT_TRUE(DataFrame::readFrom(&buffer, MaxLength).isNull());
        // Only the cut-off signature stays: the next call scans new bytes only.
        EXPECT_EQ(buffer, "REDODED");
    }
    // A peer that keeps sending garbage must not fill the log files.
    EXPECT_TRUE(log.lines().isEmpty());
    // The colon completes the signature kept from the last round, and the rest of the frame
    // follows from byte 8.
    buffer.append(":" + Abc.mid(8));
    EXPECT_EQ(DataFrame::readFrom(&buffer, MaxLength).data(), "abc");
}

TEST(DataFrame, NeverCrashesOnRandomInputAndKeepsBufferBounded)
{
    test_support::LogCapture log;
    // A fixed seed makes each run see the same bytes, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition.
    quint32 state = 12345;
    const auto nextByte = [&state] {
        state = state * 1103515245u + 12345u;
        return char(state >> 16);
    };
    QByteArray buffer;
    for (int read = 0; read < 2000; ++read) {
        QByteArray chunk;
        const int size = 1 + read % 97;
        for (int i = 0; i < size; ++i) {
            chunk.append(nextByte());
        }
        // Now and then a piece of a real header, so that the reader sees near-frames.
        if (read % 5 == 0) {
            // Appends 8 to 16 bytes: the full signature and none, part or all of the two fields.
            // Where char is signed the lengths run from -384 to 381, so some are negative, some
            // fit the limit of 300 and some exceed it.
            chunk.append(header(qint32(nextByte()) * 3, 0).left(8 + read % 9));
        }
        buffer.append(chunk);
        readAll(&buffer, 300);
        // Once drained, the buffer can hold at most an unfinished frame of permitted length,
        // however much noise has gone through.
        EXPECT_LE(buffer.size(), DataFrame::HeaderLength + 300);
    }
}

TEST(DataFrame, NullBufferGivesNullFrame)
{
    EXPECT_TRUE(DataFrame::readFrom(nullptr, MaxLength).isNull());
}
