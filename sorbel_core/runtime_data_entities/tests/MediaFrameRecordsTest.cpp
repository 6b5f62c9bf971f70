/*
 * Pins the print forms of the media frames and the mapping between codec numbers and names. The
 * expected texts are compared whole, so a renamed label or a changed order of fields fails here.
 * The codec test also watches the log, to show that good input stays silent and bad input is
 * reported.
 */
#include <gtest/gtest.h>

#include "OldSorbelAudioFrame.h"
#include "SorbelAudioFrame.h"
#include "SorbelVideoFrame.h"
#include "SvcVideoFrame.h"
#include "VideoCodingFormat.h"

#include "test_support/LogCapture.h"

TEST(MediaFrameRecordsTest, NullFramesPrintTheirNullValues)
{
    // These null frames print their initial values and no Null marker; a default QSize is -1x-1.
    EXPECT_EQ(SvcVideoFrame().toString(),
        QStringLiteral("SvcVideoFrame[m_sequenceNumber=0, m_isKeyFrame=false, "
                       "m_layers.size()=0, m_originalSize=QSize[-1x-1]]"));
    EXPECT_EQ(SorbelVideoFrame().toString(),
        QStringLiteral("SorbelVideoFrame[m_videoCodingFormat.name()=Undefined, m_encodedData.size()=0, "
                       "m_streamIndex=-1, m_isKeyFrame=false, m_duration=0, m_presentationTimestamp=-1, "
                       "m_decompressionTimestamp=-1, m_timestampsTimeBase=QSize[-1x-1], "
                       "m_auxiliaryData.size()=0]"));
    EXPECT_EQ(OldSorbelAudioFrame().toString(),
        QStringLiteral("OldSorbelAudioFrame[m_encodedData.size()=0, m_sequenceNumber=-1, "
                       "m_timestampUtcMillis=-1]"));
    EXPECT_TRUE(SvcVideoFrame().isNull());
    EXPECT_TRUE(SorbelAudioFrame().isNull());
}

TEST(MediaFrameRecordsTest, FramesPrintSizesNotMedia)
{
    // The layers hold 10 and 20 bytes, yet the text shows just their count and the original size.
    const SvcVideoFrame svc(9, true,
        {SvcVideoFrameLayer(QSize(320, 180), 1, QByteArray(10, 'a')),
            SvcVideoFrameLayer(QSize(640, 360), 2, QByteArray(20, 'b'))},
        QSize(1280, 720));
    EXPECT_FALSE(svc.isNull());
    EXPECT_EQ(svc.toString(),
        QStringLiteral("SvcVideoFrame[m_sequenceNumber=9, m_isKeyFrame=true, "
                       "m_layers.size()=2, m_originalSize=QSize[1280x720]]"));
    EXPECT_EQ(svc.layers().at(1).layerTag(), 2);

    // The largest 16-bit and 32-bit unsigned values: a signed conversion on the way would print
    // -1.
    const SorbelAudioFrame audio(QByteArray(33, 'x'), 65535, 4294967295u);
    EXPECT_EQ(audio.toString(),
        QStringLiteral("SorbelAudioFrame[m_encodedData.size()=33, "
                       "m_rtpSequenceNumber=65535, m_rtpTimestamp=4294967295]"));
}

TEST(MediaFrameRecordsTest, VideoCodingFormatTable)
{
    test_support::LogCapture log;
    // 4 is the last number in the table and 5, below, the first one outside it.
    EXPECT_EQ(VideoCodingFormat::fromInt(4), VideoCodingFormat::AV1);
    EXPECT_EQ(VideoCodingFormat(VideoCodingFormat::H265).name(), QStringLiteral("H265"));
    // Has to come before fromInt(5), which writes to the same captured log.
    EXPECT_TRUE(log.lines().isEmpty());

    EXPECT_EQ(VideoCodingFormat::fromInt(5), VideoCodingFormat::Undefined);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unexpected intValue: 5")));
}
