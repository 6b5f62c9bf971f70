// Attachment synchronisation: summary checksums by room, pages, id-to-last-modified maps and
// attachments by id.

#include "MessageDecodeCases.h"

#include "AttachmentSet.h"
#include "EntityIdToLastModifiedMap.h"
#include "EntityPageList.h"
#include "attachment/AttachmentIdToLastModifiedRequest.h"
#include "attachment/AttachmentIdToLastModifiedResponse.h"
#include "attachment/AttachmentPagesRequest.h"
#include "attachment/AttachmentPagesResponse.h"
#include "attachment/AttachmentSummaryChecksumsRequest.h"
#include "attachment/AttachmentSummaryChecksumsResponse.h"
#include "attachment/AttachmentsResponse.h"
#include "core/AttachmentSerializer.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "impl/NetworkMessageUtil.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace attachment_sync_messages_test {

using namespace client_server_protocol;
using namespace message_cases;
using client_server_protocol_impl::NetworkMessageUtil;

namespace {

// The error part that every response of synchronisation prints: none can carry one.
const QString AttachmentSyncNoErrorPart
    = QStringLiteral("m_error=ResponseError[m_errorCode=0, m_errorText=]");

// Every valid response here decodes without error, whatever its sender meant.
void expectNoSyncError(const NetworkMessage &message)
{
    // The static_cast is not checked at run time, so this may be set only on rows whose decoder
    // yields a Response.
    EXPECT_FALSE(static_cast<const Response &>(message).error().isError());
}

// Only the id varies, so two calls with the same id give attachments with the same fields. The set
// test below uses that to make a duplicate.
Attachment syncedAttachmentWithId(qint64 id)
{
    return Attachment(id, 12, 3, AttachmentState::ReadyForDownloadFromServerToClient, QStringLiteral("a.txt"),
        5, QByteArray(20, '\x01'), AttachmentProperties(), 1700000000000, 1700000000001);
}

} // namespace

// The number of elements decides whether the page size is looked at. A summary request reads
// element 1 only when the list has exactly two elements: (1, Int64 5) is refused for its type,
// while (1, Int64 5, Int32 0) decodes with the default of 10, because with three elements the
// second is not examined.
TEST(AttachmentSyncMessagesTest, PageSizesAreReadByExactCount)
{
    const auto summary = fromArgsOf<AttachmentSummaryChecksumsRequest>;
    // The room id is mandatory here, so the counts shift by one: two elements give the default,
    // three give the sent size and four give the default again. The list (1, 4, 30, 0) therefore
    // yields 10, not 30.
    const auto pages = fromArgsOf<AttachmentPagesRequest>;
    // Rows set writtenArgs where the list written back differs from the one read: a default is
    // written out, so one element comes back as two. The size has no lower limit in decoding, and
    // 0 reaches the receiver. Designated initialisers must keep the order of the struct's members,
    // so a new row has to list text, writtenArgs and logLines in that order.
    checkDecodeCases({
        {.name = "summary, one element",
            .decode = summary,
            .args = Args().int32(1),
            .text = "AttachmentSummaryChecksumsRequest[requestId()=1, m_attachmentsPerPage=10]",
            .writtenArgs = Args().int32(1).int32(10)},
        {.name = "summary, two elements",
            .decode = summary,
            .args = Args().int32(1).int32(5),
            .text = "AttachmentSummaryChecksumsRequest[requestId()=1, m_attachmentsPerPage=5]"},
        {.name = "summary, an Int64 page size",
            .decode = summary,
            .args = Args().int32(1).int64(5),
            .isNull = true,
            .text = "AttachmentSummaryChecksumsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "summary, three elements whatever the second holds",
            .decode = summary,
            .args = Args().int32(1).int64(5).int32(0),
            .text = "AttachmentSummaryChecksumsRequest[requestId()=1, m_attachmentsPerPage=10]",
            .writtenArgs = Args().int32(1).int32(10)},
        {.name = "pages, two elements",
            .decode = pages,
            .args = Args().int32(1).int64(4),
            .text = "AttachmentPagesRequest[requestId()=1, m_roomId=4, m_attachmentsPerPage=10]",
            .writtenArgs = Args().int32(1).int64(4).int32(10)},
        {.name = "pages, three elements, a page size of 0 passed on",
            .decode = pages,
            .args = Args().int32(1).int64(4).int32(0),
            .text = "AttachmentPagesRequest[requestId()=1, m_roomId=4, m_attachmentsPerPage=0]"},
        {.name = "pages, four elements",
            .decode = pages,
            .args = Args().int32(1).int64(4).int32(30).int32(0),
            .text = "AttachmentPagesRequest[requestId()=1, m_roomId=4, m_attachmentsPerPage=10]",
            .writtenArgs = Args().int32(1).int64(4).int32(10)},
        {.name = "pages, the room as an Int32",
            .decode = pages,
            .args = Args().int32(1).int32(4).int32(30),
            .isNull = true,
            .text = "AttachmentPagesRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

// Maps and pages travel as a byte array inside the argument list, and a payload that cannot be
// decoded makes the whole message null. Null requests print just Null, while null responses go on
// to print their fields, whose defaults differ by class: room -1 for pages, room 0 for id maps.
TEST(AttachmentSyncMessagesTest, ChecksumsPagesAndIdMaps)
{
    // A single byte that cannot be taken apart into arguments. The row that uses it expects two
    // log lines, the inner failure and then the refusal of the whole message.
    const QByteArray notAList("\x01", 1);
    // The expected text of the pages row is built with this list's own toString, so that row does
    // not pin the print form. The equality check in the same row compares the pages themselves.
    const EntityPageList pageList {
        EntityPage(1, 5, QByteArray(20, '\x0a')), EntityPage(6, 6, QByteArray(20, '\x0b'))};
    // Both ids fall within the range 20 to 29 that the response row repeats. The expected text
    // again comes from toString, so a change of the map's print form goes unnoticed here.
    const QMap<qint64, qint64> lastModified {{20, 1000}, {21, 1001}};
    // The sender's order of rooms is lost: pairs for 3 and then 1 land in a sorted map, so 1 is
    // printed and written first. The checksum response has no error slot either. A ResponseError
    // in element 1 is a readable list of an Int8 and a String, but not pairs of room and checksum,
    // hence one log line from the map and one from the message.
    checkDecodeCases({
        {.name = "checksums of rooms 3 and 1: room 1 first, in hexadecimal",
            .decode = fromArgsOf<AttachmentSummaryChecksumsResponse>,
            .args = Args().int32(7).byteArray(
                Args().int64(3).byteArray("\xcc\x0d").int64(1).byteArray("\xaa\xbb").list().toByteArray()),
            .text = "AttachmentSummaryChecksumsResponse[m_requestId=7, " + AttachmentSyncNoErrorPart
                + ", m_roomIdToChecksumMap={1:aabb, 3:cc0d}]",
            .writtenArgs = Args().int32(7).byteArray(
                Args().int64(1).byteArray("\xaa\xbb").int64(3).byteArray("\xcc\x0d").list().toByteArray()),
            .check = expectNoSyncError},
        {.name = "no rooms: the two braces",
            .decode = fromArgsOf<AttachmentSummaryChecksumsResponse>,
            .args = Args().int32(7).byteArray(""),
            .text = "AttachmentSummaryChecksumsResponse[m_requestId=7, " + AttachmentSyncNoErrorPart
                + ", m_roomIdToChecksumMap={}]",
            .check = expectNoSyncError},
        {.name = "an error in element 1 is no map",
            .decode = fromArgsOf<AttachmentSummaryChecksumsResponse>,
            .args = Args().int32(7).byteArray(ResponseError(QStringLiteral("no")).toByteArray()),
            .isNull = true,
            .text = "AttachmentSummaryChecksumsResponse[Null, m_roomIdToChecksumMap={}]",
            .logLines = {"Wrong args: \"ArgList[Int8:1, String[no]]\"", WrongArgs}},
        {.name = "pages",
            .decode = fromArgsOf<AttachmentPagesResponse>,
            .args = Args().int32(7).int64(4).byteArray(NetworkMessageUtil::toByteArray(pageList)),
            .text = "AttachmentPagesResponse[m_requestId=7, " + AttachmentSyncNoErrorPart
                + ", m_roomId=4, m_attachmentPages=" + pageList.toString() + "]",
            .check =
                [pageList](const NetworkMessage &message) {
                    // The lambda holds its own copy of the list, so the row does not depend on the
                    // lifetime of the local one.
                    EXPECT_EQ(
                        static_cast<const AttachmentPagesResponse &>(message).attachmentPages(), pageList);
                }},
        {.name = "page bytes that are no list: the null response of room -1",
            .decode = fromArgsOf<AttachmentPagesResponse>,
            .args = Args().int32(7).int64(4).byteArray(notAList),
            .isNull = true,
            .text = "AttachmentPagesResponse[Null, m_roomId=-1, m_attachmentPages=EntityPageList[]]",
            .logLines = {"Cannot create args", WrongArgs}},
        {.name = "range from 7 to 3 as it comes",
            .decode = fromArgsOf<AttachmentIdToLastModifiedRequest>,
            .args = Args().int32(7).int64(4).int64(7).int64(3),
            .text = "AttachmentIdToLastModifiedRequest[requestId()=7, m_roomId=4, "
                    "m_attachmentIdRange=EntityIdRange[7..3]]",
            .check =
                [](const NetworkMessage &message) {
                    // Decoding neither swaps the ends nor refuses them. Code that walks the range
                    // has to cope with a first id above the last one.
                    const EntityIdRange &range
                        = static_cast<const AttachmentIdToLastModifiedRequest &>(message).attachmentIdRange();
                    // A reversed range is still a given range, distinct from a null one.
                    EXPECT_FALSE(range.isNull());
                    EXPECT_EQ(range.firstEntityId(), 7);
                    EXPECT_EQ(range.lastEntityId(), 3);
                }},
        {.name = "range without its last id",
            .decode = fromArgsOf<AttachmentIdToLastModifiedRequest>,
            .args = Args().int32(7).int64(4).int64(7),
            .isNull = true,
            .text = "AttachmentIdToLastModifiedRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "id to last modified",
            .decode = fromArgsOf<AttachmentIdToLastModifiedResponse>,
            .args = Args().int32(7).int64(4).int64(20).int64(29).byteArray(
                NetworkMessageUtil::toByteArray(lastModified)),
            .text = "AttachmentIdToLastModifiedResponse[m_requestId=7, " + AttachmentSyncNoErrorPart
                + ", m_roomId=4, m_requestedAttachmentIdRange=EntityIdRange[20..29], "
                  "m_attachmentIdToLastModifiedMap="
                + EntityIdToLastModifiedMap(lastModified).toString() + "]",
            .check = expectNoSyncError},
        {.name = "a packed map of 15 bytes",
            .decode = fromArgsOf<AttachmentIdToLastModifiedResponse>,
            .args = Args().int32(7).int64(4).int64(20).int64(29).byteArray(QByteArray(15, '\0')),
            .isNull = true,
            .text = "AttachmentIdToLastModifiedResponse[Null, m_roomId=0, "
                    "m_requestedAttachmentIdRange=EntityIdRange[Null], "
                    "m_attachmentIdToLastModifiedMap=EntityIdToLastModifiedMap[]]",
            .logLines = {"Invalid byteArray.length(): 15", WrongArgs}},
    });

    // A null range given to the constructor travels as its two ids and comes back not null.
    const AttachmentIdToLastModifiedRequest withNullRange(7, 4, EntityIdRange());
    // The argument list has no place for a null mark: the request goes out as (7, 4, 0, 0), and
    // the two zeros are read as ordinary ids.
    const AttachmentIdToLastModifiedRequest decoded
        = AttachmentIdToLastModifiedRequest::fromArgs(withNullRange.toArgs());
    EXPECT_EQ(decoded.attachmentIdRange(), EntityIdRange(0, 0));
    // A receiver therefore cannot use isNull to learn that the sender had no range.
    EXPECT_FALSE(decoded.attachmentIdRange().isNull());
}

TEST(AttachmentSyncMessagesTest, AttachmentsByIdPrintTheirNumberOnly)
{
    // The ids go in as 9, 4, 9. The set drops the second 9 and sorts by id, which leaves 4 and 9
    // and gives the size of 2 in the expected text.
    const AttachmentSet attachments(
        QList<Attachment> {syncedAttachmentWithId(9), syncedAttachmentWithId(4), syncedAttachmentWithId(9)});
    // An empty byte array is a valid set of no attachments, whereas an element of another type
    // makes the message null. Both print a size of 0, so only the Null mark tells them apart.
    checkDecodeCases({
        {.name = "attachments 4 and 9",
            .decode = fromArgsOf<AttachmentsResponse>,
            .args = Args().int32(5).byteArray(AttachmentSerializer::toByteArray(attachments)),
            .text
            = "AttachmentsResponse[m_requestId=5, " + AttachmentSyncNoErrorPart + ", m_attachments.size()=2]",
            .check =
                [attachments](const NetworkMessage &message) {
                    const AttachmentSet &decoded
                        = static_cast<const AttachmentsResponse &>(message).attachments();
                    // The text shows nothing but the size, so this comparison is what covers the
                    // contents.
                    EXPECT_EQ(decoded, attachments);
                    // Id 4 is first although 9 was inserted before it, so the order survives
                    // encoding.
                    EXPECT_EQ(decoded.at(0).attachmentId(), 4);
                    // A row takes a single check, so the common one is called from inside this
                    // lambda.
                    expectNoSyncError(message);
                }},
        {.name = "none",
            .decode = fromArgsOf<AttachmentsResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "AttachmentsResponse[m_requestId=5, " + AttachmentSyncNoErrorPart
                + ", m_attachments.size()=0]"},
        {.name = "attachments as a String",
            .decode = fromArgsOf<AttachmentsResponse>,
            .args = Args().int32(5).string("attachments"),
            .isNull = true,
            .text = "AttachmentsResponse[Null, m_attachments.size()=0]",
            .logLines = {WrongArgs}},
    });
}

} // namespace attachment_sync_messages_test
