// History synchronisation: summary checksums, pages, id-to-last-modified maps, messages by
// id and bundles of several rooms.

#include "MessageDecodeCases.h"

#include "AttachmentSet.h"
#include "EntityPageList.h"
#include "TextMessageSet.h"
#include "core/AttachmentSerializer.h"
#include "core/TextMessageSerializer.h"
#include "impl/NetworkMessageUtil.h"
#include "test_support/LogCapture.h"
#include "text_message/sync/TextMessageBundleRequest.h"
#include "text_message/sync/TextMessageBundleResponse.h"
#include "text_message/sync/TextMessageIdToLastModifiedRequest.h"
#include "text_message/sync/TextMessageIdToLastModifiedResponse.h"
#include "text_message/sync/TextMessagePagesRequest.h"
#include "text_message/sync/TextMessagePagesResponse.h"
#include "text_message/sync/TextMessageSummaryChecksumsRequest.h"
#include "text_message/sync/TextMessageSummaryChecksumsResponse.h"
#include "text_message/sync/TextMessagesResponse.h"

#include <gtest/gtest.h>

#include <limits>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace text_message_sync_messages_test {

using namespace client_server_protocol;
using namespace message_cases;
using client_server_protocol_impl::NetworkMessageUtil;
using test_support::LogCapture;

namespace {

// The error part that every response of synchronisation prints: none can carry one.
const QString SyncResponseNoErrorPart = QStringLiteral("m_error=ResponseError[m_errorCode=0, m_errorText=]");

// The id is added to the last time, so messages differ in more than id and text: id 5 gives
// 1700000000005, id 3 gives 1700000000003.
TextMessage syncedTextMessage(qint64 id, const QString &text)
{
    return TextMessage(id, 2, 3, 0, TextMessageType::Regular, TextMarkupType::TextPlain, text,
        TextMessageProperties(), 1700000000000, 1700000000000 + id);
}

// Everything but the id is constant, which is enough here: the bundle cases look at the number of
// attachments and not at their content.
Attachment syncedAttachment(qint64 id)
{
    return Attachment(id, 12, 3, AttachmentState::ReadyForDownloadFromServerToClient, QStringLiteral("a.txt"),
        5, QByteArray(20, '\x01'), AttachmentProperties(), 1700000000000, 1700000000001);
}

} // namespace

// The page size is the last element and may be absent. It is taken only if the list has exactly
// the expected length; with one element fewer or more the request is still valid but falls back to
// 10. So [1, 25] gives 25, while [1, 25, "later"] gives 10.
TEST(TextMessageSyncMessagesTest, PageSizesAreReadByExactCount)
{
    // Both names are instances of one decoding template, so the rows below differ in the message
    // class and the elements alone.
    const auto summary = fromArgsOf<TextMessageSummaryChecksumsRequest>;
    const auto pages = fromArgsOf<TextMessagePagesRequest>;
    // In this table writtenArgs stands where the written list differs from the one read: a
    // defaulted page size is written out as 10, and a surplus element is dropped. A wrong type is
    // treated more strictly than a wrong count. An Int64 page size makes the whole request null
    // with a logged line instead of falling back to 10, and so does a missing room id, which has
    // no default.
    checkDecodeCases({
        {.name = "summary, one element",
            .decode = summary,
            .args = Args().int32(1),
            .text = "TextMessageSummaryChecksumsRequest[requestId()=1, m_textMessagesPerPage=10]",
            .writtenArgs = Args().int32(1).int32(10)},
        {.name = "summary, two elements",
            .decode = summary,
            .args = Args().int32(1).int32(25),
            .text = "TextMessageSummaryChecksumsRequest[requestId()=1, m_textMessagesPerPage=25]"},
        {.name = "summary, three elements",
            .decode = summary,
            .args = Args().int32(1).int32(25).string("later"),
            .text = "TextMessageSummaryChecksumsRequest[requestId()=1, m_textMessagesPerPage=10]",
            .writtenArgs = Args().int32(1).int32(10)},
        {.name = "summary, an Int64 page size",
            .decode = summary,
            .args = Args().int32(1).int64(25),
            .isNull = true,
            .text = "TextMessageSummaryChecksumsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "pages, two elements",
            .decode = pages,
            .args = Args().int32(1).int64(4),
            .text = "TextMessagePagesRequest[requestId()=1, m_roomId=4, m_textMessagesPerPage=10]",
            .writtenArgs = Args().int32(1).int64(4).int32(10)},
        {.name = "pages, three elements",
            .decode = pages,
            .args = Args().int32(1).int64(4).int32(30),
            .text = "TextMessagePagesRequest[requestId()=1, m_roomId=4, m_textMessagesPerPage=30]"},
        {.name = "pages, four elements",
            .decode = pages,
            .args = Args().int32(1).int64(4).int32(30).int32(0),
            .text = "TextMessagePagesRequest[requestId()=1, m_roomId=4, m_textMessagesPerPage=10]",
            .writtenArgs = Args().int32(1).int64(4).int32(10)},
        {.name = "pages without room",
            .decode = pages,
            .args = Args().int32(1),
            .isNull = true,
            .text = "TextMessagePagesRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

// These messages carry a structure inside one byte array element, so decoding can fail at two
// levels: in the inner bytes, or in the outer list of elements. The expected log lines show the
// order, the inner complaint first and the general one about the arguments after it.
TEST(TextMessageSyncMessagesTest, ChecksumsPagesAndIdMaps)
{
    // The length is given explicitly, so the array holds exactly one byte. That is too little for
    // a serialised list, and both the checksum and the page case use it to fail in the inner
    // level.
    const QByteArray notAList("\x01", 1);
    // The second page begins and ends at id 6, the smallest page there can be. The expected text
    // and bytes are made from this same object, so the cases check that the response passes the
    // list through, not how the list itself is printed or packed.
    const EntityPageList pageList {
        EntityPage(1, 5, QByteArray(20, '\x0a')), EntityPage(6, 6, QByteArray(20, '\x0b'))};
    // Keys and values are 64-bit, so a packed pair takes 16 bytes; the last case below sends 15,
    // which cannot be a whole number of pairs.
    const QMap<qint64, qint64> lastModified {{20, 1000}, {21, 1001}};
    // Checksums arrive for room 3 and then room 1 but are printed and written as 1, 3, since the
    // map orders its keys; the bytes written back therefore differ from those read. The range from
    // 20 to 5 is accepted unchanged, so code that uses a decoded range cannot rely on first being
    // at most last. A null response still prints its own fields, with values such as room 0 and an
    // empty map, while a null request here prints Null alone.
    checkDecodeCases({
        {.name = "checksums by room, in ascending room order",
            .decode = fromArgsOf<TextMessageSummaryChecksumsResponse>,
            .args = Args().int32(7).byteArray(
                Args().int64(3).byteArray("\xcc\xdd").int64(1).byteArray("\xaa\xbb").list().toByteArray()),
            .text = "TextMessageSummaryChecksumsResponse[m_requestId=7, " + SyncResponseNoErrorPart
                + ", m_roomIdToChecksumMap={1:aabb, 3:ccdd}]",
            .writtenArgs = Args().int32(7).byteArray(
                Args().int64(1).byteArray("\xaa\xbb").int64(3).byteArray("\xcc\xdd").list().toByteArray())},
        {.name = "checksum bytes that are no list",
            .decode = fromArgsOf<TextMessageSummaryChecksumsResponse>,
            .args = Args().int32(7).byteArray(notAList),
            .isNull = true,
            .text = "TextMessageSummaryChecksumsResponse[Null, m_roomIdToChecksumMap={}]",
            .logLines = {"Cannot create args", WrongArgs}},
        {.name = "pages",
            .decode = fromArgsOf<TextMessagePagesResponse>,
            .args = Args().int32(7).int64(4).byteArray(NetworkMessageUtil::toByteArray(pageList)),
            .text = "TextMessagePagesResponse[m_requestId=7, " + SyncResponseNoErrorPart
                + ", m_roomId=4, m_textMessagePages=" + pageList.toString() + "]"},
        {.name = "page bytes that are no list",
            .decode = fromArgsOf<TextMessagePagesResponse>,
            .args = Args().int32(7).int64(4).byteArray(notAList),
            .isNull = true,
            .text = "TextMessagePagesResponse[Null, m_roomId=0, m_textMessagePages=EntityPageList[]]",
            .logLines = {"Cannot create args", WrongArgs}},
        {.name = "range from 20 to 5 as it comes",
            .decode = fromArgsOf<TextMessageIdToLastModifiedRequest>,
            .args = Args().int32(7).int64(4).int64(20).int64(5),
            .text = "TextMessageIdToLastModifiedRequest[requestId()=7, m_roomId=4, "
                    "m_textMessageIdRange=EntityIdRange[20..5]]"},
        {.name = "range without its last id",
            .decode = fromArgsOf<TextMessageIdToLastModifiedRequest>,
            .args = Args().int32(7).int64(4).int64(20),
            .isNull = true,
            .text = "TextMessageIdToLastModifiedRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "id to last modified",
            .decode = fromArgsOf<TextMessageIdToLastModifiedResponse>,
            .args = Args().int32(7).int64(4).int64(20).int64(29).byteArray(
                NetworkMessageUtil::toByteArray(lastModified)),
            .text = "TextMessageIdToLastModifiedResponse[m_requestId=7, " + SyncResponseNoErrorPart
                + ", m_roomId=4, m_requestedTextMessageIdRange=EntityIdRange[20..29], "
                  "m_textMessageIdToLastModifiedMap="
                + EntityIdToLastModifiedMap(lastModified).toString() + "]"},
        {.name = "a packed map of 15 bytes",
            .decode = fromArgsOf<TextMessageIdToLastModifiedResponse>,
            .args = Args().int32(7).int64(4).int64(20).int64(29).byteArray(QByteArray(15, '\0')),
            .isNull = true,
            .text = "TextMessageIdToLastModifiedResponse[Null, m_roomId=0, "
                    "m_requestedTextMessageIdRange=EntityIdRange[Null], "
                    "m_textMessageIdToLastModifiedMap=EntityIdToLastModifiedMap[]]",
            .logLines = {"Invalid byteArray.length(): 15", WrongArgs}},
    });
}

// Two decoders here take sets packed by their serialisers, and one takes a flat list of room and
// message id pairs. One bad element makes the whole message null: a bundle with good messages and
// bad attachments keeps neither.
TEST(TextMessageSyncMessagesTest, TextMessagesAndBundles)
{
    // Id 5 comes before id 3, so the comparison after decoding also depends on the set having one
    // fixed order.
    const TextMessageSet textMessages(
        QList<TextMessage> {syncedTextMessage(5, "five"), syncedTextMessage(3, "three")});
    // The second argument limits the size of the result. The largest int switches the limit off in
    // effect, so both messages are certain to be in the bytes.
    const QByteArray textMessagesBytes
        = TextMessageSerializer::toByteArray(textMessages, std::numeric_limits<int>::max());
    const QByteArray attachmentsBytes
        = AttachmentSerializer::toByteArray(AttachmentSet(QList<Attachment> {syncedAttachment(8)}));
    const QByteArray notAList("\x01", 1);
    // The quotation marks are part of the logged line, as QDebug puts them around a QString that
    // is streamed to it.
    const QString serializerLine = QStringLiteral("\"Cannot create ArgList from QByteArray\"");
    // The flat list 7, 100, 3, 50, 7, 200 is read in pairs and names room 7 twice; one entry
    // remains, 7=200, and the list is written back as 3, 50, 7, 200. Three values cannot form
    // pairs and are rejected, whereas an empty list is a valid request for no rooms. Unreadable
    // attachment bytes log the serialiser's line without the general one, but an absent attachment
    // element logs the general one. A response without its trailing empty element is accepted and
    // gets that element when written.
    checkDecodeCases({
        {.name = "messages",
            .decode = fromArgsOf<TextMessagesResponse>,
            .args = Args().int32(7).byteArray(textMessagesBytes).byteArray(""),
            .text
            = "TextMessagesResponse[m_requestId=7, " + SyncResponseNoErrorPart + ", m_textMessages.size()=2]",
            .check =
                [textMessages](const NetworkMessage &message) {
                    // The printed text gives only the number of messages, so their content is
                    // compared here. The cast is valid because this row's decoder makes a
                    // TextMessagesResponse; a check moved to another row needs that row's class.
                    EXPECT_EQ(
                        static_cast<const TextMessagesResponse &>(message).textMessages(), textMessages);
                }},
        {.name = "messages without the empty element",
            .decode = fromArgsOf<TextMessagesResponse>,
            .args = Args().int32(7).byteArray(textMessagesBytes),
            .text
            = "TextMessagesResponse[m_requestId=7, " + SyncResponseNoErrorPart + ", m_textMessages.size()=2]",
            .writtenArgs = Args().int32(7).byteArray(textMessagesBytes).byteArray("")},
        {.name = "messages as an Int32",
            .decode = fromArgsOf<TextMessagesResponse>,
            .args = Args().int32(7).int32(0),
            .isNull = true,
            .text = "TextMessagesResponse[Null, m_textMessages.size()=0]",
            .logLines = {WrongArgs}},
        {.name = "bundle of rooms 7 (twice) and 3",
            .decode = fromArgsOf<TextMessageBundleRequest>,
            .args = Args().int32(6).int64List({7, 100, 3, 50, 7, 200}),
            .text = "TextMessageBundleRequest[requestId()=6, m_roomIdToMinTextMessageIdMap=[3=50, 7=200]]",
            .writtenArgs = Args().int32(6).int64List({3, 50, 7, 200})},
        {.name = "bundle of no rooms",
            .decode = fromArgsOf<TextMessageBundleRequest>,
            .args = Args().int32(6).int64List({}),
            .text = "TextMessageBundleRequest[requestId()=6, m_roomIdToMinTextMessageIdMap=[]]"},
        {.name = "bundle of three values",
            .decode = fromArgsOf<TextMessageBundleRequest>,
            .args = Args().int32(6).int64List({7, 100, 3}),
            .isNull = true,
            .text = "TextMessageBundleRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "bundle answered",
            .decode = fromArgsOf<TextMessageBundleResponse>,
            .args = Args().int32(6).byteArray(textMessagesBytes).byteArray(attachmentsBytes),
            .text = "TextMessageBundleResponse[m_requestId=6, " + SyncResponseNoErrorPart
                + ", m_textMessages.size()=2, m_attachments.size()=1]"},
        {.name = "bundle with rejected attachment bytes: the serialiser's line alone",
            .decode = fromArgsOf<TextMessageBundleResponse>,
            .args = Args().int32(6).byteArray(textMessagesBytes).byteArray(notAList),
            .isNull = true,
            .text = "TextMessageBundleResponse[Null, m_textMessages.size()=0, m_attachments.size()=0]",
            .logLines = {serializerLine}},
        {.name = "bundle without attachments",
            .decode = fromArgsOf<TextMessageBundleResponse>,
            .args = Args().int32(6).byteArray(textMessagesBytes),
            .isNull = true,
            .text = "TextMessageBundleResponse[Null, m_textMessages.size()=0, m_attachments.size()=0]",
            .logLines = {WrongArgs}},
    });
}

// The message element of a TextMessagesResponse stays below the frame limit: it holds the
// longest prefix in ascending id that fits, and says how many messages were left out.
TEST(TextMessageSyncMessagesTest, TextMessagesResponseKeepsTheLongestPrefixThatFits)
{
    // Eight messages of a million characters each exceed the limit, while seven still fit, as the
    // end of this test relies on. Changing the count, the text length or the limit means checking
    // both sides again.
    constexpr int MessageCount = 8;
    QList<TextMessage> list;
    for (int i = MessageCount; i >= 1; --i) {
        // Each message repeats a letter of its own, from b for id 1 to i for id 8, so a message in
        // the wrong place is noticed by its text too. The loop counts down to hand the set its
        // messages in reverse.
        list << syncedTextMessage(i, QString(1000000, QLatin1Char('a' + i)));
    }
    const TextMessageSet textMessages(list);

    // The capture has to exist before toArgs() runs, because the warning about messages left out
    // is logged during that call.
    LogCapture log;
    const ArgList args = TextMessagesResponse(9, textMessages).toArgs();
    // A fatal check, since the element at index 1 is read next and the rest of the test depends on
    // it.
    ASSERT_EQ(args.size(), 3);
    QByteArray element;
    ASSERT_TRUE(args.getByteArray(1, &element));
    EXPECT_LE(element.size(), TextMessagesResponse::MaxTextMessagesSize);
    TextMessageSet written;
    // Reading the shortened element back shows that it was cut between two messages and not in the
    // middle of one.
    ASSERT_TRUE(TextMessageSerializer::fromByteArray(element, &written));
    // Both bounds matter. With no message written the loop below would compare nothing, and with
    // all eight written there would be no next message to fetch at index written.size().
    ASSERT_GT(written.size(), 0);
    ASSERT_LT(written.size(), MessageCount);
    // Comparing by equal index proves a prefix: nothing was skipped in favour of a smaller message
    // further on.
    for (qsizetype i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written.at(i), textMessages.at(i));
    }
    // The next message would not have fitted.
    ArgList longer;
    // The element is itself a serialised list with one byte array per message, so it can be opened
    // as an ArgList and extended by a message.
    ASSERT_TRUE(ArgList::fromByteArray(element, &longer));
    // The index written.size() is that of the first message left out. With seven written it is 7,
    // which is the message with id 8.
    longer.appendByteArray(TextMessageSerializer::toByteArray(textMessages.at(written.size())));
    // Together with the upper bound checked above, this shows the prefix to be the longest: it
    // fits, and with one more message it would not.
    EXPECT_GT(longer.toByteArray().size(), TextMessagesResponse::MaxTextMessagesSize);

    // Exactly one warning is expected for the whole call, not one per message left out. The check
    // is fatal because first() must not be called on an empty list.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().type, QtWarningMsg);
    // The number is what was left out, not what was written: with seven of eight written the line
    // begins with 1.
    EXPECT_EQ(log.lines().first().text,
        QString::number(MessageCount - written.size())
            + " TextMessages were not serialized due to buffer overflow.");

    // A set that fits, and the empty set, are written whole and silently.
    log.clear();
    // The list was filled from id 8 downwards, so mid(1) drops id 8 and keeps 7 to 1.
    const TextMessageSet fitting(list.mid(1));
    // The expected element is made with the limit switched off, so equality shows that nothing was
    // cut.
    EXPECT_EQ(TextMessagesResponse(9, fitting).toArgs(),
        Args()
            .int32(9)
            .byteArray(TextMessageSerializer::toByteArray(fitting, std::numeric_limits<int>::max()))
            .byteArray("")
            .list());
    // An empty set is written as an empty byte array, and the element keeps its place so that the
    // list still has three.
    EXPECT_EQ(TextMessagesResponse(9, TextMessageSet()).toArgs(),
        Args().int32(9).byteArray("").byteArray("").list());
    // Covers both calls since the log was cleared, so the warning belongs to a real loss of
    // messages and not to every write.
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace text_message_sync_messages_test
