/*
 * Checks the byte form of four kinds of media frame by writing frames, reading them back and
 * giving the readers hand-built input. The old audio frame has a fixed binary layout, so its tests
 * spell out the bytes, while the video tests build or inspect an ArgList. A reader returns a bool
 * and fills a frame passed by pointer, so both the result and the target matter. The four
 * serializers share one convention for null frames: they are written as no bytes, and no bytes are
 * read as a null frame with success.
 */
#include "impl/OldSorbelAudioFrameSerializer.h"
#include "impl/SorbelAudioFrameSerializer.h"
#include "impl/SorbelVideoFrameSerializer.h"
#include "impl/SvcVideoFrameSerializer.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

using namespace client_server_protocol_impl;
using test_support::LogCapture;

TEST(MediaFrameSerializersTest, OldAudioFrameHasItsFixedHeader)
{
    // The constructor takes the sequence number 7 before the timestamp 5, but the bytes hold the
    // timestamp first: 7 leading bytes, two 8-byte little-endian values, then the 3 data bytes, 26
    // in total.
    const OldSorbelAudioFrame frame(QByteArray::fromHex("aabbcc"), 7, 5);
    const QByteArray bytes = OldSorbelAudioFrameSerializer::toByteArray(frame);
    EXPECT_EQ(bytes,
        QByteArray::fromHex("010180bb010a00"
                            "0500000000000000"
                            "0700000000000000"
                            "aabbcc"));
    OldSorbelAudioFrame read;
    ASSERT_TRUE(OldSorbelAudioFrameSerializer::fromByteArray(bytes, &read));
    EXPECT_EQ(read, frame);
}

TEST(MediaFrameSerializersTest, OldAudioFrameReaderChecksFormatByteAndLengthOnly)
{
    LogCapture log;
    const QByteArray header = QByteArray::fromHex("01ffffffffffff"
                                                  "0500000000000000"
                                                  "0700000000000000");
    OldSorbelAudioFrame frame(QByteArray("keep"), 1, 1);
    // 22 bytes are one short of the header and are refused, as is a first byte of 2 further down.
    // Both refusals leave the target as it was, which the surviving "keep" shows.
    EXPECT_FALSE(OldSorbelAudioFrameSerializer::fromByteArray(header.left(22), &frame));
    QByteArray wrongFormat = header;
    wrongFormat[0] = 2;
    EXPECT_FALSE(OldSorbelAudioFrameSerializer::fromByteArray(wrongFormat, &frame));
    EXPECT_EQ(frame.encodedData(), "keep");

    // Bytes 1 to 6 may hold anything; exactly 23 bytes carry no data.
    ASSERT_TRUE(OldSorbelAudioFrameSerializer::fromByteArray(header, &frame));
    EXPECT_FALSE(frame.isNull());
    EXPECT_TRUE(frame.encodedData().isEmpty());
    EXPECT_EQ(frame.timestampUtcMillis(), 5);
    EXPECT_EQ(frame.sequenceNumber(), 7);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(MediaFrameSerializersTest, NullFramesAreZeroBytesBothWays)
{
    EXPECT_TRUE(OldSorbelAudioFrameSerializer::toByteArray(OldSorbelAudioFrame()).isEmpty());
    EXPECT_TRUE(SorbelAudioFrameSerializer::toByteArray(SorbelAudioFrame()).isEmpty());
    EXPECT_TRUE(SvcVideoFrameSerializer::toByteArray(SvcVideoFrame()).isEmpty());
    EXPECT_TRUE(SorbelVideoFrameSerializer::toByteArray(SorbelVideoFrame()).isEmpty());

    // The targets start out non-null, so the checks below prove that reading zero bytes resets a
    // frame and does not merely leave a null one alone.
    OldSorbelAudioFrame oldAudio(QByteArray("x"), 1, 1);
    SorbelAudioFrame audio(QByteArray("x"), 1, 1);
    SvcVideoFrame svc(1, true, {}, QSize(1, 1));
    SorbelVideoFrame video(
        VideoCodingFormat::H264, QByteArray("x"), 0, true, 1, 1, 1, QSize(1, 1), QByteArray());
    EXPECT_TRUE(OldSorbelAudioFrameSerializer::fromByteArray(QByteArray(), &oldAudio));
    EXPECT_TRUE(SorbelAudioFrameSerializer::fromByteArray(QByteArray(), &audio));
    EXPECT_TRUE(SvcVideoFrameSerializer::fromByteArray(QByteArray(), &svc));
    EXPECT_TRUE(SorbelVideoFrameSerializer::fromByteArray(QByteArray(), &video));
    EXPECT_TRUE(oldAudio.isNull());
    EXPECT_TRUE(audio.isNull());
    EXPECT_TRUE(svc.isNull());
    EXPECT_TRUE(video.isNull());
}

TEST(MediaFrameSerializersTest, FramesRoundTrip)
{
    // These are the largest unsigned 16-bit and 32-bit values, so a narrower field on the way
    // would break the equality.
    const SorbelAudioFrame audio(QByteArray::fromHex("0102"), 65535, 4294967295u);
    SorbelAudioFrame audioRead;
    ASSERT_TRUE(SorbelAudioFrameSerializer::fromByteArray(
        SorbelAudioFrameSerializer::toByteArray(audio), &audioRead));
    EXPECT_EQ(audioRead, audio);

    const SorbelVideoFrame video(VideoCodingFormat::AV1, QByteArray(100, 'v'), 2, true, 40, 1000, 960,
        QSize(1, 90000), QByteArray("aux"));
    SorbelVideoFrame videoRead;
    ASSERT_TRUE(SorbelVideoFrameSerializer::fromByteArray(
        SorbelVideoFrameSerializer::toByteArray(video), &videoRead));
    EXPECT_EQ(videoRead, video);
}

TEST(MediaFrameSerializersTest, SvcFrameCarriesItsLayersInline)
{
    const SvcVideoFrame frame(9, true,
        {SvcVideoFrameLayer(QSize(320, 180), 1, QByteArray("a")),
            SvcVideoFrameLayer(QSize(640, 360), 2, QByteArray("bb"))},
        QSize(1280, 720));
    const QByteArray bytes = SvcVideoFrameSerializer::toByteArray(frame);
    ArgList args;
    ASSERT_TRUE(ArgList::fromByteArray(bytes, &args));
    // Three leading elements (number, flag, layer count), three for each of the 2 layers (size,
    // number, bytes) and one for the original size: 3 + 6 + 1 = 10.
    EXPECT_EQ(args.size(), 10);
    SvcVideoFrame read;
    ASSERT_TRUE(SvcVideoFrameSerializer::fromByteArray(bytes, &read));
    EXPECT_EQ(read, frame);
}

TEST(MediaFrameSerializersTest, SvcFrameCountMustMatchItsLayers)
{
    auto frameArgs = [](qint32 count, int layers) {
        ArgList args;
        args.appendInt32(1);
        args.appendBool(false);
        args.appendInt32(count);
        for (int i = 0; i < layers; ++i) {
            args.appendSize(QSize(2, 2));
            args.appendInt32(i);
            args.appendByteArray(QByteArray("l"));
        }
        args.appendSize(QSize(4, 4));
        return args.toByteArray();
    };
    SvcVideoFrame frame;
    // A third layer would find only the trailing 4x4 size left in the list, with no number or
    // bytes after it.
    EXPECT_FALSE(SvcVideoFrameSerializer::fromByteArray(frameArgs(3, 2), &frame));
    // The count comes from the input and cannot be relied on: 2147483647 layers of three elements
    // would be 6442450941 elements, beyond 32 bits, while this list holds 10.
    EXPECT_FALSE(SvcVideoFrameSerializer::fromByteArray(frameArgs(2147483647, 2), &frame));
    // A negative count reads no layers: the element after it is the original size.
    ASSERT_TRUE(SvcVideoFrameSerializer::fromByteArray(frameArgs(-1, 0), &frame));
    EXPECT_TRUE(frame.layers().isEmpty());
    EXPECT_EQ(frame.originalSize(), QSize(4, 4));
}

TEST(MediaFrameSerializersTest, VideoFrameNeedsASizeTimeBase)
{
    ArgList args;
    args.appendInt8(1);
    args.appendByteArray(QByteArray("v"));
    args.appendInt32(0);
    args.appendBool(true);
    args.appendInt64(1);
    args.appendInt64(2);
    args.appendInt64(3);
    // This eighth element is an Int64 where the reader wants a Size such as QSize(1, 90000). The
    // wrong element type gets the list refused.
    args.appendInt64(90000);
    args.appendByteArray(QByteArray());
    LogCapture log;
    SorbelVideoFrame frame;
    EXPECT_FALSE(SorbelVideoFrameSerializer::fromByteArray(args.toByteArray(), &frame));
    EXPECT_FALSE(SorbelVideoFrameSerializer::fromByteArray(QByteArray::fromHex("ff"), &frame));
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(log.lines().isEmpty());
}
