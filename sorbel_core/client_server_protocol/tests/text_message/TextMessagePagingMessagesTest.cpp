// Paging through a room's history, and the newest messages of a room.

#include "MessageDecodeCases.h"

#include "AttachmentSet.h"
#include "TextMessageSet.h"
#include "core/AttachmentSerializer.h"
#include "core/TextMessageSerializer.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"
#include "text_message/sync/LatestTextMessagesInRoomRequest.h"
#include "text_message/sync/LatestTextMessagesInRoomResponse.h"

#include <gtest/gtest.h>

#include <limits>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace text_message_paging_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

namespace {

// Checks the request for a room's newest messages, its answer, and a page of a room's history with
// comment counts per message. Messages and attachments are serialised once and placed as byte
// arrays in the outer argument list, so an answer is a list with further serialised data inside
// it. The comment counts are themselves an argument list turned into bytes, with a length of its
// own that must agree with what follows. Most rows therefore vary one inner element and keep the
// rest fixed. The set built here holds three different ids, which is the size of 3 in the expected
// texts.
TextMessageSet pagedTextMessages()
{
    QList<TextMessage> list;
    for (qint64 id : {9, 3, 5}) {
        list << TextMessage(id, 2, 10, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
            QStringLiteral("page"), TextMessageProperties(), 1700000000000, 1700000000000);
    }
    return TextMessageSet(list);
}

QByteArray pagedAttachmentsBytes()
{
    // A single attachment, matching m_attachments.size()=1 in the expected texts of both answers.
    return AttachmentSerializer::toByteArray(AttachmentSet(QList<Attachment> {
        Attachment(4, 9, 10, AttachmentState::ReadyForDownloadFromServerToClient, QStringLiteral("b.png"), 7,
            QByteArray(20, '\x02'), AttachmentProperties(), 1700000000000, 1700000000000)}));
}

// The serialised argument list that carries comment counts.
QByteArray commentCountBytes(const Args &args)
{
    // The layout is an Int32 with the number of pairs, then for each pair an Int64 message id and
    // an Int32 comment count. The result goes into the page as one byte array element.
    return args.list().toByteArray();
}

} // namespace

TEST(TextMessagePagingMessagesTest, LatestTextMessagesInRoom)
{
    const QByteArray textMessagesBytes
        = TextMessageSerializer::toByteArray(pagedTextMessages(), std::numeric_limits<int>::max());
    const QByteArray attachmentsBytes = pagedAttachmentsBytes();
    // Three rows share this text, because the element at index 3 has no effect on the decoded
    // answer.
    const QString answered
        = "LatestTextMessagesInRoomResponse[m_requestId=4, m_error=ResponseError[m_errorCode=0, "
          "m_errorText=], m_roomId=10, m_textMessages.size()=3, m_attachments.size()=1]";
    // The form that is written back has an empty byte array at index 3, whatever was read there.
    const ArgList written
        = Args().int32(4).int64(10).byteArray(textMessagesBytes).byteArray("").byteArray(attachmentsBytes);
    // The limit is checked for its kind, not its range, so -5 decodes and is kept as it is; code
    // that uses the limit cannot count on a positive number. In the answer an Int32 or a String at
    // index 3 is accepted, but the place must be filled: with four elements the attachments at
    // index 4 are missing and the answer is null. Its text then shows room 0, although 10 was
    // readable.
    checkDecodeCases({
        {.name = "latest",
            .decode = fromArgsOf<LatestTextMessagesInRoomRequest>,
            .args = Args().int32(4).int64(10).int64(900).int32(50),
            .text
            = "LatestTextMessagesInRoomRequest[requestId()=4, m_roomId=10, m_greaterThanTextMessageId=900, "
              "m_maxTextMessagesLimit=50]"},
        {.name = "latest with a negative limit",
            .decode = fromArgsOf<LatestTextMessagesInRoomRequest>,
            .args = Args().int32(4).int64(10).int64(900).int32(-5),
            .text
            = "LatestTextMessagesInRoomRequest[requestId()=4, m_roomId=10, m_greaterThanTextMessageId=900, "
              "m_maxTextMessagesLimit=-5]"},
        {.name = "latest without limit",
            .decode = fromArgsOf<LatestTextMessagesInRoomRequest>,
            .args = Args().int32(4).int64(10).int64(900),
            .isNull = true,
            .text = "LatestTextMessagesInRoomRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "answer",
            .decode = fromArgsOf<LatestTextMessagesInRoomResponse>,
            .args = written,
            .text = answered},
        {.name = "answer with an Int32 at 3",
            .decode = fromArgsOf<LatestTextMessagesInRoomResponse>,
            .args
            = Args().int32(4).int64(10).byteArray(textMessagesBytes).int32(7).byteArray(attachmentsBytes),
            .text = answered,
            .writtenArgs = written},
        {.name = "answer with a String at 3",
            .decode = fromArgsOf<LatestTextMessagesInRoomResponse>,
            .args
            = Args().int32(4).int64(10).byteArray(textMessagesBytes).string("x").byteArray(attachmentsBytes),
            .text = answered,
            .writtenArgs = written},
        {.name = "answer of four elements",
            .decode = fromArgsOf<LatestTextMessagesInRoomResponse>,
            .args = Args().int32(4).int64(10).byteArray(textMessagesBytes).byteArray(""),
            .isNull = true,
            .text = "LatestTextMessagesInRoomResponse[Null, m_roomId=0, m_textMessages.size()=0, "
                    "m_attachments.size()=0]",
            .logLines = {WrongArgs}},
    });
}

TEST(TextMessagePagingMessagesTest, TextMessagesInRoomResponseAndItsCommentCounts)
{
    const auto decode = fromArgsOf<TextMessagesInRoomResponse>;
    const QByteArray textMessagesBytes
        = TextMessageSerializer::toByteArray(pagedTextMessages(), std::numeric_limits<int>::max());
    const QByteArray attachmentsBytes = pagedAttachmentsBytes();
    // Builds a page in which only the comment counts vary. It captures by reference, which holds
    // because it is called only inside this test, while the byte arrays are alive.
    const auto page = [&](const QByteArray &counts) {
        return Args()
            .int32(4)
            .int64(10)
            .int64(6)
            .byteArray(textMessagesBytes)
            .byteArray(attachmentsBytes)
            .byteArray(counts);
    };
    // The argument is the number of entries after decoding, which can be smaller than the number
    // sent: two pairs for id 42 give 1.
    const auto pageText = [](int countEntries) {
        return QStringLiteral(
            "TextMessagesInRoomResponse[m_requestId=4, m_error=ResponseError[m_errorCode=0, "
            "m_errorText=], m_roomId=10, m_parentMessageId=6, m_textMessages.size()=3, "
            "m_attachments.size()=1, m_commentCountByMessageId.size()=%1]")
            .arg(countEntries);
    };
    // Returns a check for the given map. The inner lambda must copy the map, since the parameter
    // is gone by the time the check runs.
    const auto counts = [](const QMap<qint64, qint32> &expected) {
        return [expected](const NetworkMessage &message) {
            // The text shows only the number of entries, so ids and counts are compared here.
            EXPECT_EQ(
                static_cast<const TextMessagesInRoomResponse &>(message).commentCountByMessageId(), expected);
        };
    };
    // Every failing row expects this text: room, parent and all sizes are back at zero even where
    // the outer elements were fine, so a bad count element discards the whole page.
    const QString nullText
        = "TextMessagesInRoomResponse[Null, m_roomId=0, m_parentMessageId=0, "
          "m_textMessages.size()=0, m_attachments.size()=0, m_commentCountByMessageId.size()=0]";
    // The leading number decides how many pairs are read, and the map decides what is written.
    // With 1 and two pairs, 3 gets 4 and the pair for 5 is dropped. With 42 twice, the later count
    // 5 wins and the written number falls from 2 to 1. A number n needs 1 + 2n elements: n = 2
    // needs 5 but 3 are there. For the largest n, 1 + 2n is 4294967295, which does not fit in 32
    // bits, so a length check must not be computed in an int. No counts means a list holding 0,
    // not an empty element.
    checkDecodeCases({
        {.name = "counts of 9, 3, 5 written in the order 3, 5, 9",
            .decode = decode,
            .args
            = page(commentCountBytes(Args().int32(3).int64(9).int32(1).int64(3).int32(0).int64(5).int32(2))),
            .text = pageText(3),
            .writtenArgs
            = page(commentCountBytes(Args().int32(3).int64(3).int32(0).int64(5).int32(2).int64(9).int32(1))),
            .check = counts({{3, 0}, {5, 2}, {9, 1}})},
        {.name = "no counts",
            .decode = decode,
            .args = page(commentCountBytes(Args().int32(0))),
            .text = pageText(0)},
        {.name = "more pairs than the count: the first count pairs",
            .decode = decode,
            .args = page(commentCountBytes(Args().int32(1).int64(3).int32(4).int64(5).int32(2))),
            .text = pageText(1),
            .writtenArgs = page(commentCountBytes(Args().int32(1).int64(3).int32(4))),
            .check = counts({{3, 4}})},
        {.name = "id 42 twice keeps the later count",
            .decode = decode,
            .args = page(commentCountBytes(Args().int32(2).int64(42).int32(1).int64(42).int32(5))),
            .text = pageText(1),
            .writtenArgs = page(commentCountBytes(Args().int32(1).int64(42).int32(5))),
            .check = counts({{42, 5}})},
        {.name = "count -1",
            .decode = decode,
            .args = page(commentCountBytes(Args().int32(-1))),
            .isNull = true,
            .text = nullText,
            .logLines = {WrongArgs}},
        {.name = "count 2 with one pair",
            .decode = decode,
            .args = page(commentCountBytes(Args().int32(2).int64(3).int32(4))),
            .isNull = true,
            .text = nullText,
            .logLines = {WrongArgs}},
        {.name = "the largest count with one pair",
            .decode = decode,
            .args
            = page(commentCountBytes(Args().int32(std::numeric_limits<qint32>::max()).int64(3).int32(4))),
            .isNull = true,
            .text = nullText,
            .logLines = {WrongArgs}},
        {.name = "an empty count element",
            .decode = decode,
            .args = page(""),
            .isNull = true,
            .text = nullText,
            .logLines = {WrongArgs}},
        {.name = "attachments as an Int64",
            .decode = decode,
            .args = Args()
                        .int32(4)
                        .int64(10)
                        .int64(6)
                        .byteArray(textMessagesBytes)
                        .int64(1)
                        .byteArray(commentCountBytes(Args().int32(0))),
            .isNull = true,
            .text = nullText,
            .logLines = {WrongArgs}},
    });
}

} // namespace text_message_paging_messages_test
