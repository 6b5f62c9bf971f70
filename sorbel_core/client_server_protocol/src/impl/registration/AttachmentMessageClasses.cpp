// The message classes of attachments: transfer, synchronisation, state, names, checksums, thumbnails and
// moves. One line per class: a request whose refusal is answered by its response is entered with
// addAnsweredByOnRefusal, a broadcast, command or event that clients send with addSentByClient,
// every other class with add.

#include "impl/MessageClassTable.h"
#include "impl/registration/MessageFamilyRegistration.h"

#include "attachment/AttachmentIdToLastModifiedRequest.h"
#include "attachment/AttachmentIdToLastModifiedResponse.h"
#include "attachment/AttachmentPagesRequest.h"
#include "attachment/AttachmentPagesResponse.h"
#include "attachment/AttachmentSummaryChecksumsRequest.h"
#include "attachment/AttachmentSummaryChecksumsResponse.h"
#include "attachment/AttachmentsResponse.h"
#include "attachment/create/AttachmentCreatedEvent.h"
#include "attachment/create/CreateAttachmentRequest.h"
#include "attachment/create/CreateAttachmentResponse.h"
#include "attachment/delete/AttachmentDeletedEvent.h"
#include "attachment/download/AttachmentChunkRequest.h"
#include "attachment/download/AttachmentChunkResponse.h"
#include "attachment/move_to_another_text_message/MoveAttachmentToAnotherTextMessageRequest.h"
#include "attachment/thumbnail/AttachmentThumbnailRequest.h"
#include "attachment/thumbnail/AttachmentThumbnailResponse.h"
#include "attachment/thumbnail/SetAttachmentThumbnailRequest.h"
#include "attachment/update/AttachmentChangedEvent.h"
#include "attachment/update/RenameAttachmentRequest.h"
#include "attachment/update/SetAttachmentFileChecksumRequest.h"
#include "attachment/update/UpdateAttachmentStateRequest.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "attachment/upload/AppendAttachmentChunkResponse.h"
#include "attachment/upload/AttachmentChecksumCalculationProgressBroadcast.h"
#include "attachment/upload/AttachmentFileInfoRequest.h"
#include "attachment/upload/AttachmentFileInfoResponse.h"
#include "attachment/upload/AttachmentUploadProgressEvent.h"

namespace client_server_protocol_impl {

void registerAttachmentMessageClasses(MessageClassTable &table)
{
    using namespace client_server_protocol;
    // Transfer: creation, upload, resuming, download, deletion (failures travel in the
    // responses' own members, so none of these requests has an error reply)
    table.add<CreateAttachmentRequest>();
    table.add<CreateAttachmentResponse>();
    table.add<AttachmentCreatedEvent>();
    table.add<AttachmentDeletedEvent>();
    table.add<AppendAttachmentChunkRequest>();
    table.add<AppendAttachmentChunkResponse>();
    table.add<AttachmentUploadProgressEvent>();
    table.addSentByClient<AttachmentChecksumCalculationProgressBroadcast>();
    table.add<AttachmentFileInfoRequest>();
    table.add<AttachmentFileInfoResponse>();
    table.add<AttachmentChunkRequest>();
    table.add<AttachmentChunkResponse>();
    // Synchronisation (no error replies)
    table.add<AttachmentSummaryChecksumsRequest>();
    table.add<AttachmentSummaryChecksumsResponse>();
    table.add<AttachmentPagesRequest>();
    table.add<AttachmentPagesResponse>();
    table.add<AttachmentIdToLastModifiedRequest>();
    table.add<AttachmentIdToLastModifiedResponse>();
    table.add<AttachmentsResponse>();
    // State, name, checksum, thumbnails and moves
    table.addAnsweredByOnRefusal<UpdateAttachmentStateRequest, UpdateAttachmentStateResponse>();
    table.add<UpdateAttachmentStateResponse>();
    table.addAnsweredByOnRefusal<RenameAttachmentRequest, RenameAttachmentResponse>();
    table.add<RenameAttachmentResponse>();
    table.addAnsweredByOnRefusal<SetAttachmentFileChecksumRequest, SetAttachmentFileChecksumResponse>();
    table.add<SetAttachmentFileChecksumResponse>();
    table.add<AttachmentChangedEvent>();
    table.add<AttachmentThumbnailRequest>();
    table.add<AttachmentThumbnailResponse>();
    table.addAnsweredByOnRefusal<SetAttachmentThumbnailRequest, SetAttachmentThumbnailResponse>();
    table.add<SetAttachmentThumbnailResponse>();
    table.add<MoveAttachmentToAnotherTextMessageRequest>();
    table.add<MoveAttachmentToAnotherTextMessageResponse>();
}

} // namespace client_server_protocol_impl
