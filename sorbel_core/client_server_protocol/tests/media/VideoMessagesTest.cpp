// Camera snapshots, single-stream video frames and scalable (SVC) video frames.

#include "MessageDecodeCases.h"

#include "serialization/ArgList.h"
#include "video/CameraSnapshotBroadcast.h"
#include "video/SvcVideoFrameEvent.h"
#include "video/SvcVideoFrameEventConfirmationCommand.h"
#include "video/TransmitSvcVideoFrameRequest.h"
#include "video/TransmitSvcVideoFrameResponse.h"
#include "video/TransmitVideoFrameRequest.h"
#include "video/TransmitVideoFrameResponse.h"
#include "video/VideoFrameEvent.h"

#include <QSize>

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace video_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

namespace {

// The raw elements of one layer, in the order in which they are written. Keeping them apart from
// SvcVideoFrameLayer means that the expected bytes do not depend on the class being tested.
struct LayerElements
{
    QSize size;
    // Compared with layerTag() after decoding.
    qint32 value;
    QByteArray data;
};

// An SVC frame as its table gives it, with the layer count written independently of the
// layers that follow.
QByteArray svcFrameBytes(qint32 layerCount, const QList<LayerElements> &layers)
{
    // The frame is one flat list with no nesting: three leading elements, three for each layer,
    // then the original size. Two layers therefore give 3 + 2 * 3 + 1 = 10 elements, and the count
    // is what tells a reader where the layers end.
    ArgList args;
    args.appendInt32(9);
    args.appendBool(true);
    // Written as given and not taken from layers.size(), which lets a row claim 3 layers over two,
    // or -1 over none.
    args.appendInt32(layerCount);
    for (const LayerElements &layer : layers) {
        args.appendSize(layer.size);
        args.appendInt32(layer.value);
        args.appendByteArray(layer.data);
    }
    // Comes after the layers, so a count that is too high makes a reader meet this size where the
    // next layer should start. With count 3 over two layers, 1280x720 stands in the place of the
    // third layer's size and the list ends before its tag.
    args.appendSize(QSize(1280, 720));
    return args.toByteArray();
}

// The layers differ in size, tag, data length and data, so that mixing them up cannot go
// unnoticed. Having static storage, the list can be read by the check in SvcFrames without a
// capture.
const QList<LayerElements> twoSvcLayers = {
    {QSize(320, 180), 11, QByteArray(4, 'a')},
    {QSize(640, 360), 12, QByteArray(16, 'b')},
};

// A single-stream frame as its table gives it; every field differs from the others.
QByteArray videoFrameBytes(qint8 format)
{
    // Nine elements in a fixed order. The values have to stay in step with videoFrameText, which
    // repeats them as text.
    ArgList args;
    // Written as a raw number, so that rows can also send one that has no format. In the rows
    // below 1 prints as H264, 3 as VP9 and 0 as Undefined.
    args.appendInt8(format);
    args.appendByteArray("encoded");
    args.appendInt32(2);
    args.appendBool(true);
    args.appendInt64(40);
    args.appendInt64(90000);
    args.appendInt64(86400);
    args.appendSize(QSize(1, 90000));
    // Has to stay the last element and keep its length: the row for a frame without auxiliary data
    // cuts 8 bytes off the end, these three letters and the 5 bytes that the row counts for the
    // rest of the element.
    args.appendByteArray("aux");
    return args.toByteArray();
}

// Gives the expected text for the frame of videoFrameBytes; only the format name varies.
QString videoFrameText(const QString &format)
{
    // Payloads are printed by size alone, 7 for "encoded" and 3 for "aux", so a row that cares
    // about their content has to compare it separately.
    return "SorbelVideoFrame[m_videoCodingFormat.name()=" + format
        + ", m_encodedData.size()=7, m_streamIndex=2, m_isKeyFrame=true, m_duration=40, "
          "m_presentationTimestamp=90000, m_decompressionTimestamp=86400, "
          "m_timestampsTimeBase=QSize[1x90000], "
          "m_auxiliaryData.size()=3]";
}

} // namespace

// Checks scalable frames, which travel as a serialized list inside one ByteArray element. A fault
// within those inner bytes makes the whole message null, just as a wrong outer element does.
TEST(VideoMessagesTest, SvcFrames)
{
    const auto request = fromArgsOf<TransmitSvcVideoFrameRequest>;
    // Shows the number of layers but nothing about them, hence the extra check in the first row.
    const QString twoLayersText = "SvcVideoFrame[m_sequenceNumber=9, m_isKeyFrame=true, m_layers.size()=2, "
                                  "m_originalSize=QSize[1280x720]]";
    const QString noLayersText = "SvcVideoFrame[m_sequenceNumber=9, m_isKeyFrame=true, m_layers.size()=0, "
                                 "m_originalSize=QSize[1280x720]]";
    // The layer count decides most of these rows. A count of -1 reads as no layers and is written
    // back as 0, so the bytes change. Counts of 3 and 2147483647 ask for more layers than there
    // are and give a null message; reserving memory by the count before reading would go badly
    // with the second. Empty frame bytes are not an error and give a default frame with sequence
    // number 0 and size -1x-1. The response has only a request id and a time, so an error element
    // between them is refused, and its null text still prints the time as 0.
    checkDecodeCases({
        {.name = "two layers",
            .decode = request,
            .args = Args().int32(2).byteArray(svcFrameBytes(2, twoSvcLayers)),
            .text = "TransmitSvcVideoFrameRequest[requestId()=2, m_svcVideoFrame=" + twoLayersText + "]",
            .check =
                [](const NetworkMessage &message) {
                    // Binding to a const reference works whether the accessor returns a reference
                    // or a value, since a temporary would live as long as the reference.
                    const SvcVideoFrame &frame
                        = static_cast<const TransmitSvcVideoFrameRequest &>(message).svcVideoFrame();
                    // Guards the indexing below, because at(1) requires two layers. ASSERT_EQ
                    // returns from this lambda only, and it needs the lambda to return void.
                    ASSERT_EQ(frame.layers().size(), 2);
                    for (int i = 0; i < 2; ++i) {
                        // Expected values come from the same list that produced the bytes, so
                        // size, tag and data are each traced from input to accessor.
                        EXPECT_EQ(frame.layers().at(i).size(), twoSvcLayers.at(i).size);
                        EXPECT_EQ(frame.layers().at(i).layerTag(), twoSvcLayers.at(i).value);
                        EXPECT_EQ(frame.layers().at(i).encodedData(), twoSvcLayers.at(i).data);
                    }
                }},
        {.name = "no layers",
            .decode = request,
            .args = Args().int32(2).byteArray(svcFrameBytes(0, {})),
            .text = "TransmitSvcVideoFrameRequest[requestId()=2, m_svcVideoFrame=" + noLayersText + "]"},
        {.name = "a negative count reads no layers",
            .decode = request,
            .args = Args().int32(2).byteArray(svcFrameBytes(-1, {})),
            .text = "TransmitSvcVideoFrameRequest[requestId()=2, m_svcVideoFrame=" + noLayersText + "]",
            .writtenArgs = Args().int32(2).byteArray(svcFrameBytes(0, {}))},
        {.name = "count 3 over two layers",
            .decode = request,
            .args = Args().int32(2).byteArray(svcFrameBytes(3, twoSvcLayers)),
            .isNull = true,
            .text = "TransmitSvcVideoFrameRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "count 2147483647 over no layers",
            .decode = request,
            .args = Args().int32(2).byteArray(svcFrameBytes(2147483647, {})),
            .isNull = true,
            .text = "TransmitSvcVideoFrameRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "event",
            .decode = fromArgsOf<SvcVideoFrameEvent>,
            .args = Args().int64(77).int64(3).byteArray(svcFrameBytes(2, twoSvcLayers)),
            .text = "SvcVideoFrameEvent[m_svcVideoFrameEventId=77, m_senderUserId=3, m_svcVideoFrame="
                + twoLayersText + "]"},
        {.name = "event with an empty frame",
            .decode = fromArgsOf<SvcVideoFrameEvent>,
            .args = Args().int64(77).int64(3).byteArray(""),
            .text
            = "SvcVideoFrameEvent[m_svcVideoFrameEventId=77, m_senderUserId=3, m_svcVideoFrame=SvcVideoFrame["
              "m_sequenceNumber=0, m_isKeyFrame=false, m_layers.size()=0, m_originalSize=QSize[-1x-1]]]"},
        {.name = "event with an Int32 id",
            .decode = fromArgsOf<SvcVideoFrameEvent>,
            .args = Args().int32(77).int64(3).byteArray(""),
            .isNull = true,
            .text = "SvcVideoFrameEvent[Null]",
            .logLines = {WrongArgs}},
        {.name = "response in the short form",
            .decode = fromArgsOf<TransmitSvcVideoFrameResponse>,
            .args = Args().int32(2).int64(1700000000000),
            .text = "TransmitSvcVideoFrameResponse[m_requestId=2, m_error=ResponseError[m_errorCode=0, "
                    "m_errorText=], m_serverUtcTimestampInMillis=1700000000000]"},
        {.name = "response with an error element",
            .decode = fromArgsOf<TransmitSvcVideoFrameResponse>,
            .args = Args().int32(2).byteArray("").int64(1700000000000),
            .isNull = true,
            .text = "TransmitSvcVideoFrameResponse[Null, m_serverUtcTimestampInMillis=0]",
            .logLines = {WrongArgs}},
        {.name = "confirmation",
            .decode = fromArgsOf<SvcVideoFrameEventConfirmationCommand>,
            .args = Args().int64(77).int64(1700000000003),
            .text = "SvcVideoFrameEventConfirmationCommand[m_svcVideoFrameEventId=77, "
                    "m_clientUtcTimestampInMillis=1700000000003]"},
        {.name = "confirmation without the time",
            .decode = fromArgsOf<SvcVideoFrameEventConfirmationCommand>,
            .args = Args().int64(77),
            .isNull = true,
            .text = "SvcVideoFrameEventConfirmationCommand[Null]",
            .logLines = {WrongArgs}},
    });
}

// Checks single-stream frames, also nested as serialized bytes, together with camera snapshots,
// whose picture is a plain ByteArray with no inner structure.
TEST(VideoMessagesTest, SingleStreamFramesAndSnapshots)
{
    const auto request = fromArgsOf<TransmitVideoFrameRequest>;
    // An unknown format is tolerated where a cut frame is not. Format 7 logs its number, reads as
    // Undefined and is written as 0, and the message stays valid; a frame that ends before its
    // auxiliary data makes the message null. Empty frame bytes give the default frame, with -1 for
    // the stream index and both time stamps. A response may consist of its request id alone and
    // then has error code 0. In the snapshot the escape ends before the P, which is no hex digit,
    // so the literal is 4 bytes long.
    checkDecodeCases({
        {.name = "VP9 frame",
            .decode = request,
            .args = Args().int32(2).byteArray(videoFrameBytes(3)),
            .text = "TransmitVideoFrameRequest[requestId()=2, m_videoFrame=" + videoFrameText("VP9") + "]",
            .check =
                [](const NetworkMessage &message) {
                    // The cast relies on this row decoding with the request type named here, as
                    // nothing checks it at run time.
                    const SorbelVideoFrame &frame
                        = static_cast<const TransmitVideoFrameRequest &>(message).videoFrame();
                    // The text has already fixed the sizes, 7 and 3; these two lines add the
                    // content.
                    EXPECT_EQ(frame.encodedData(), "encoded");
                    EXPECT_EQ(frame.auxiliaryData(), "aux");
                }},
        {.name = "format 7 is read as Undefined and written as 0",
            .decode = request,
            .args = Args().int32(2).byteArray(videoFrameBytes(7)),
            .text
            = "TransmitVideoFrameRequest[requestId()=2, m_videoFrame=" + videoFrameText("Undefined") + "]",
            .writtenArgs = Args().int32(2).byteArray(videoFrameBytes(0)),
            .logLines = {"Unexpected intValue: 7"}},
        {.name = "frame without its auxiliary data",
            .decode = request,
            .args = Args().int32(2).byteArray(videoFrameBytes(3).chopped(8)),
            .isNull = true,
            .text = "TransmitVideoFrameRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "response of the request id alone",
            .decode = fromArgsOf<TransmitVideoFrameResponse>,
            .args = Args().int32(2),
            .text = "TransmitVideoFrameResponse[m_requestId=2, m_error=ResponseError[m_errorCode=0, "
                    "m_errorText=]]"},
        {.name = "response without the request id",
            .decode = fromArgsOf<TransmitVideoFrameResponse>,
            .args = Args(),
            .isNull = true,
            .text = "TransmitVideoFrameResponse[Null]",
            .logLines = {WrongArgs}},
        {.name = "event",
            .decode = fromArgsOf<VideoFrameEvent>,
            .args = Args().int64(3).byteArray(videoFrameBytes(1)),
            .text = "VideoFrameEvent[m_senderUserId=3, m_videoFrame=" + videoFrameText("H264") + "]"},
        {.name = "event with an empty frame",
            .decode = fromArgsOf<VideoFrameEvent>,
            .args = Args().int64(3).byteArray(""),
            .text
            = "VideoFrameEvent[m_senderUserId=3, m_videoFrame=SorbelVideoFrame[m_videoCodingFormat.name()="
              "Undefined, m_encodedData.size()=0, m_streamIndex=-1, m_isKeyFrame=false, m_duration=0, "
              "m_presentationTimestamp=-1, m_decompressionTimestamp=-1, m_timestampsTimeBase=QSize[-1x-1], "
              "m_auxiliaryData.size()=0]]"},
        {.name = "snapshot",
            .decode = fromArgsOf<CameraSnapshotBroadcast>,
            .args = Args().int64(3).byteArray("\x89PNG"),
            .text = "CameraSnapshotBroadcast[m_userId=3, m_cameraSnapshotImageData.size()=4]"},
        {.name = "snapshot without a picture",
            .decode = fromArgsOf<CameraSnapshotBroadcast>,
            .args = Args().int64(3),
            .isNull = true,
            .text = "CameraSnapshotBroadcast[Null]",
            .logLines = {WrongArgs}},
    });
}

// The server passes on the frame record it parsed, so an unknown format leaves as 0 and
// everything else as it came.
TEST(VideoMessagesTest, EventOfARequestCarriesTheFrameAsParsed)
{
    // Starts from format 7, which no format matches, to show that the event is built from the
    // parsed value and not from the bytes received.
    const TransmitVideoFrameRequest request
        = TransmitVideoFrameRequest::fromArgs(Args().int32(2).byteArray(videoFrameBytes(7)));
    // Stops here if decoding failed, as a null request would make the comparison below fail for a
    // misleading reason.
    ASSERT_FALSE(request.isNull());
    // Format 0 in the expected bytes is the only difference from the input. The other eight
    // elements of the frame have to come out as they went in.
    EXPECT_EQ(VideoFrameEvent(3, request.videoFrame()).toArgs(),
        Args().int64(3).byteArray(videoFrameBytes(0)).list());

    const TransmitSvcVideoFrameRequest svcRequest
        = TransmitSvcVideoFrameRequest::fromArgs(Args().int32(2).byteArray(svcFrameBytes(2, twoSvcLayers)));
    ASSERT_FALSE(svcRequest.isNull());
    // The id 77 and the sender 3 are supplied here, since the request holds only its own id and
    // the frame.
    const SvcVideoFrameEvent svcEvent(77, 3, svcRequest.svcVideoFrame());
    // Nothing is normalised in this case: the count 2 matches the layers, so the same bytes are
    // expected on both sides.
    EXPECT_EQ(svcEvent.toArgs(), Args().int64(77).int64(3).byteArray(svcFrameBytes(2, twoSvcLayers)).list());
    // The event shares the layers with the request instead of copying them per receiver.
    EXPECT_EQ(svcEvent.svcVideoFrame().layers().at(1).encodedData().constData(),
        svcRequest.svcVideoFrame().layers().at(1).encodedData().constData());
    // The written form has two elements and no error between them, which matches the short form
    // that SvcFrames accepts.
    EXPECT_EQ(TransmitSvcVideoFrameResponse(2, 1700000000000).toArgs(),
        Args().int32(2).int64(1700000000000).list());
}

} // namespace video_messages_test
