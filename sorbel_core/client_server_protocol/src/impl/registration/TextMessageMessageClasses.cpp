// The message classes of text messages: writing, updating, deleting, read times, synchronisation and paging.
// One line per class: a request whose refusal is answered by its response is entered with
// addAnsweredByOnRefusal, every other class with add.

#include "impl/MessageClassTable.h"
#include "impl/registration/MessageFamilyRegistration.h"

#include "attachment/AttachmentsRequest.h"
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

namespace client_server_protocol_impl {

// Enters the text message classes into the given table, one group after the other and without any
// branch. The groups differ in how a refusal is handled: requests that write, update, delete or
// set read times name their response as its answer, while the requests for synchronisation and
// paging are plain adds. Two requests of other subjects stand at the end, and TextMessagesResponse
// stands without its request, which registerRoomMessageClasses enters. A search for one side of an
// exchange may therefore lead to another family function.
void registerTextMessageMessageClasses(MessageClassTable &table)
{
    using namespace client_server_protocol;
    // Text messages: writing and deleting
    table.addAnsweredByOnRefusal<CreateTextMessageRequest, CreateTextMessageResponse>();
    table.add<CreateTextMessageResponse>();
    // Creating a message involves three classes: the request, the response to it and this event.
    // Deleting has the same three, and each is an entry of its own.
    table.add<TextMessageCreatedEvent>();
    table.addAnsweredByOnRefusal<DeleteTextMessageRequest, DeleteTextMessageResponse>();
    table.add<DeleteTextMessageResponse>();
    table.add<TextMessageDeletedEvent>();
    // Text messages: updates
    table.addAnsweredByOnRefusal<UpdateTextMessageRequest, UpdateTextMessageResponse>();
    table.add<UpdateTextMessageResponse>();
    // The one event of the update group. The eight update requests each have their own response,
    // but no further change event is entered for them.
    table.add<TextMessageChangedEvent>();
    table.addAnsweredByOnRefusal<SetIssueAssigneesRequest, SetIssueAssigneesResponse>();
    table.add<SetIssueAssigneesResponse>();
    table.addAnsweredByOnRefusal<SetTextMessageUserReactionRequest, SetTextMessageUserReactionResponse>();
    table.add<SetTextMessageUserReactionResponse>();
    // Not to be confused with SetIssueTypeRequest below: the two are separate classes, and each
    // must name its own response as the refusal answer.
    table.addAnsweredByOnRefusal<SetTextMessageTypeRequest, SetTextMessageTypeResponse>();
    table.add<SetTextMessageTypeResponse>();
    table.addAnsweredByOnRefusal<SetTextMessagePriorityRequest, SetTextMessagePriorityResponse>();
    table.add<SetTextMessagePriorityResponse>();
    table.addAnsweredByOnRefusal<SetIssueTypeRequest, SetIssueTypeResponse>();
    table.add<SetIssueTypeResponse>();
    table.addAnsweredByOnRefusal<SetIssueStatusRequest, SetIssueStatusResponse>();
    table.add<SetIssueStatusResponse>();
    // As with the other updates, the response stands twice, here as the answer to a refusal and on
    // the next line as an entry of its own.
    table.addAnsweredByOnRefusal<SetMeetingDateTimeDurationRequest, SetMeetingDateTimeDurationResponse>();
    table.add<SetMeetingDateTimeDurationResponse>();
    // Text messages: read times
    table.addAnsweredByOnRefusal<SetTextMessagesReadTimestampsRequest,
        SetTextMessagesReadTimestampsResponse>();
    // Read times have a request and a response only; no event for them is entered in this
    // function.
    table.add<SetTextMessagesReadTimestampsResponse>();
    // Text messages: history synchronisation and paging (no error replies)
    table.add<TextMessageSummaryChecksumsRequest>();
    table.add<TextMessageSummaryChecksumsResponse>();
    table.add<TextMessagePagesRequest>();
    table.add<TextMessagePagesResponse>();
    table.add<TextMessageIdToLastModifiedRequest>();
    table.add<TextMessageIdToLastModifiedResponse>();
    // The request to this response, TextMessagesRequest, is entered by registerRoomMessageClasses.
    // The other responses of this group stand directly below their requests.
    table.add<TextMessagesResponse>();
    table.add<TextMessageBundleRequest>();
    table.add<TextMessageBundleResponse>();
    // The latest messages of a room and the messages in a room, entered next, are separate pairs.
    // The first comes from the sync headers, the second from the pagination headers.
    table.add<LatestTextMessagesInRoomRequest>();
    table.add<LatestTextMessagesInRoomResponse>();
    table.add<TextMessagesInRoomRequest>();
    table.add<TextMessagesInRoomResponse>();
    // The attachment list and membership chart requests (their responses come with the
    // attachment and membership messages)
    table.add<AttachmentsRequest>();
    // UsersToRoomsChartResponse is entered by registerRoomMessageClasses. This line is the reason
    // for the include from user_to_room_relation above.
    table.add<UsersToRoomsChartRequest>();
}

} // namespace client_server_protocol_impl
