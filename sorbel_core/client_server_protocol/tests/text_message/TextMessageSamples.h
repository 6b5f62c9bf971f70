/*
 * Builds one fixed list of message objects out of two variable inputs, a text and a byte array.
 * Two small factories make the stored message and the attachment; the list function first combines
 * them into shared values (an error, a message set, an attachment set, a meeting time) and then
 * hands these to the message constructors. Request ids run upwards from 31 and the ids of most
 * messages from 901, so a value that turns up in a wrong message or field can be traced to its
 * line. The functions are inline, so several source files may include them without clashing at
 * link time.
 */
#pragma once

// Samples of the text message family (and of the attachment list and membership chart
// requests) for the tests that walk every class: round trips, cloning, random inputs,
// concurrent decoding and the fuzzer's seeds. Header-only, so that the fuzz seed writer,
// which compiles SampleMessages.cpp alone, needs no list of sample files.

#include "AttachmentSet.h"
#include "DateTimeDuration.h"
#include "EntityIdRange.h"
#include "EntityIdToLastModifiedMap.h"
#include "EntityPageList.h"
#include "TextMessageSet.h"
#include "attachment/AttachmentsRequest.h"
#include "core/NetworkMessage.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/create/CreateTextMessageResponse.h"
#include "text_message/create/TextMessageCreatedEvent.h"
#include "text_message/delete/DeleteTextMessageRequest.h"
#include "text_message/delete/TextMessageDeletedEvent.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"
#include "text_message/read_timestamps/SetTextMessagesReadTimestampsRequest.h"
#include "text_message/sync/LatestTextMessagesInRoomRequest.h"
#include "text_message/sync/LatestTextMessagesInRoomResponse.h"
#include "text_message/sync/TextMessageBundleRequest.h"
#include "text_message/sync/TextMessageBundleResponse.h"
#include "text_message/sync/TextMessageIdToLastModifiedRequest.h"
#include "text_message/sync/TextMessageIdToLastModifiedResponse.h"
#include "text_message/sync/TextMessagePagesRequest.h"
#include "text_message/sync/TextMessagePagesResponse.h"
#include "text_message/sync/TextMessageSummaryChecksumsRequest.h"
#include "text_message/sync/TextMessageSummaryChecksumsResponse.h"
#include "text_message/sync/TextMessagesResponse.h"
#include "text_message/update/SetIssueAssigneesRequest.h"
#include "text_message/update/SetIssueStatusRequest.h"
#include "text_message/update/SetIssueTypeRequest.h"
#include "text_message/update/SetMeetingDateTimeDurationRequest.h"
#include "text_message/update/SetTextMessagePriorityRequest.h"
#include "text_message/update/SetTextMessageTypeRequest.h"
#include "text_message/update/SetTextMessageUserReactionRequest.h"
#include "text_message/update/TextMessageChangedEvent.h"
#include "text_message/update/UpdateTextMessageRequest.h"
#include "text_message/update/UpdateTextMessageResponse.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

namespace text_message_samples {

// A stored message: an issue in markdown under the top-level message 7.
inline TextMessage textMessage(qint64 id, const QString &text)
{
    // The two times differ by 2 ms, so exchanging them changes the message instead of passing
    // unnoticed.
    return TextMessage(id, 4, 5, 7, TextMessageType::Issue, TextMarkupType::TextMarkdown, text,
        TextMessageProperties(), 1700000000000, 1700000000002);
}

// Only the id and the file name vary; the 20 bytes, the size 4096 and the state are fixed, so a
// long text makes an attachment grow through its name alone.
inline Attachment attachment(qint64 id, const QString &fileName)
{
    return Attachment(id, 11, 5, AttachmentState::ReadyForDownloadFromServerToClient, fileName, 4096,
        QByteArray(20, '\x3c'), AttachmentProperties(), 1700000000000, 1700000000003);
}

// One valid message of every class of the family; the text and bytes go into every field
// that holds them, so that large ones make the argument bytes exceed 256 bytes.
inline QList<QSharedPointer<client_server_protocol::NetworkMessage>> textMessageSampleMessages(
    const QString &text, const QByteArray &bytes)
{
    using namespace client_server_protocol;
    // One error serves all the failing responses below, so they grow with the text as well.
    const ResponseError error(text);
    // The ids are handed over as 21, 20, against the ascending order of the set, so the set has to
    // order them itself.
    const TextMessageSet textMessages(QList<TextMessage> {textMessage(21, text), textMessage(20, text)});
    const AttachmentSet attachments(QList<Attachment> {attachment(31, text)});
    const DateTimeDuration meeting(1700000000000, 3600000);

    QList<QSharedPointer<NetworkMessage>> messages;
    // Takes ownership of the raw pointer at once. The shared pointer is made from a NetworkMessage
    // pointer, so the object is also deleted through that base class, which therefore needs a
    // virtual destructor. The list is captured by reference, so the lambda must not outlive this
    // call.
    const auto add
        = [&messages](NetworkMessage *message) { messages << QSharedPointer<NetworkMessage>(message); };
    // Writing and deleting
    add(new CreateTextMessageRequest(
        31, 5, 7, TextMessageType::Meeting, TextMarkupType::TextLatex, text, bytes));
    // A response has a successful and a failing form with separate constructors, so classes that
    // carry a result appear twice: here with the id 901, next with the error.
    add(new CreateTextMessageResponse(32, 901));
    add(new CreateTextMessageResponse(33, error));
    add(new TextMessageCreatedEvent(textMessage(902, text)));
    add(new DeleteTextMessageRequest(34, 903));
    add(new DeleteTextMessageResponse(35, error));
    add(new TextMessageDeletedEvent(904));
    // Updates
    add(new UpdateTextMessageRequest(36, 905, TextMessageType::Issue, TextMarkupType::TextHtml, text, bytes));
    add(new UpdateTextMessageResponse(37, 906));
    add(new UpdateTextMessageResponse(38, error));
    add(new TextMessageChangedEvent(textMessage(907, text)));
    // The ids are out of order on purpose of coverage: a set built from 3, 1, 2 has to come out
    // the same after a round trip.
    add(new SetIssueAssigneesRequest(39, 908, FlatSet<qint64> {3, 1, 2}));
    add(new SetIssueAssigneesResponse(40, error));
    add(new SetTextMessageUserReactionRequest(41, 909, text));
    add(new SetTextMessageUserReactionResponse(42, error));
    add(new SetTextMessageTypeRequest(43, 910, TextMessageType::Meeting));
    add(new SetTextMessageTypeResponse(44, error));
    add(new SetTextMessagePriorityRequest(45, 911, TextMessagePriority::Blocker));
    add(new SetTextMessagePriorityResponse(46, error));
    add(new SetIssueTypeRequest(47, 912, IssueType::Bug));
    add(new SetIssueTypeResponse(48, error));
    add(new SetIssueStatusRequest(49, 913, IssueStatus::Declined));
    add(new SetIssueStatusResponse(50, error));
    add(new SetMeetingDateTimeDurationRequest(51, 914, meeting));
    add(new SetMeetingDateTimeDurationResponse(52, error));
    // Read times
    add(new SetTextMessagesReadTimestampsRequest(53, {915, 916}, {1700000000004, 1700000000005}));
    add(new SetTextMessagesReadTimestampsResponse(54, error));
    // History synchronisation and paging
    add(new TextMessageSummaryChecksumsRequest(55, 25));
    // The second checksum is cut to four bytes, so a long and a short value stand side by side in
    // one map. With fewer than four input bytes, left() returns them whole.
    add(new TextMessageSummaryChecksumsResponse(
        56, QMap<qint64, QByteArray> {{5, bytes}, {2, bytes.left(4)}}));
    add(new TextMessagePagesRequest(57, 5, 30));
    // The pages 1 to 20 and 21 to 25 adjoin without a gap or an overlap, and the last is shorter,
    // as at the end of a history.
    add(new TextMessagePagesResponse(
        58, 5, EntityPageList {EntityPage(1, 20, bytes), EntityPage(21, 25, bytes.left(20))}));
    add(new TextMessageIdToLastModifiedRequest(59, 5, EntityIdRange(100, 200)));
    // The ids 100 and 150 lie inside the range 100 to 200 that the response repeats; 100 sits on
    // its lower edge.
    add(new TextMessageIdToLastModifiedResponse(60, 5, EntityIdRange(100, 200),
        EntityIdToLastModifiedMap(QMap<qint64, qint64> {{100, 1700000000006}, {150, 1700000000007}})));
    add(new TextMessagesResponse(61, textMessages));
    add(new TextMessageBundleRequest(62, QMap<qint64, qint64> {{9, 300}, {5, 400}}));
    add(new TextMessageBundleResponse(63, textMessages, attachments));
    add(new LatestTextMessagesInRoomRequest(64, 5, 917, 50));
    add(new LatestTextMessagesInRoomResponse(65, 5, textMessages, attachments));
    add(new TextMessagesInRoomRequest(66, 5, 7, 918, 40, TextMessagesInRoomRequest::Direction::Next));
    // The keys 20 and 21 are the ids of the two messages in the set, so the map refers to messages
    // that the response really holds. The values cover zero and a positive number.
    add(new TextMessagesInRoomResponse(
        67, 5, 7, textMessages, attachments, QMap<qint64, qint32> {{20, 0}, {21, 3}}));
    // The attachment list and the membership chart
    add(new AttachmentsRequest(68, {919, 920}));
    add(new UsersToRoomsChartRequest(69, bytes));
    return messages;
}

} // namespace text_message_samples
