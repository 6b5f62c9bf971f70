/*
 * Builds a list of filled messages from one text and one byte array that the caller picks. One
 * attachment is made first and reused by the messages that carry one, then a local helper hands
 * each new message to the list, which owns them through shared pointers. Requests and responses
 * take consecutive request ids from 101 to 127, so a sample can be told apart by its number. No
 * state is kept between calls.
 */
#pragma once

// Samples of the attachment message family for the tests that walk every class: round trips,
// cloning, random inputs, concurrent decoding and the fuzzer's seeds. Header-only, so that
// the fuzz seed writer, which compiles SampleMessages.cpp alone, needs no list of sample files.

#include "Attachment.h"
#include "AttachmentSet.h"
#include "EntityIdRange.h"
#include "EntityIdToLastModifiedMap.h"
#include "EntityPageList.h"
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
#include "core/NetworkMessage.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

namespace attachment_samples {

// A stored attachment whose name and checksum carry the sample's text and bytes.
inline Attachment sampleAttachment(qint64 id, const QString &fileName, const QByteArray &checksum)
{
    // The ids 12 and 6 are passed in the opposite order to CreateAttachmentRequest below. All of
    // them are plain integers, so the compiler does not notice a swap. The two times differ by 10,
    // which makes an exchange of one for the other visible after a round trip.
    return Attachment(id, 12, 6, AttachmentState::UploadFromClientToServerInProgress, fileName, 8192,
        checksum, AttachmentProperties(), 1700000000010, 1700000000020);
}

// One valid message of every class of the family; the text and bytes go into every field
// that holds them, so that large ones make the argument bytes exceed 256 bytes.
inline QList<QSharedPointer<client_server_protocol::NetworkMessage>> attachmentSampleMessages(
    const QString &text, const QByteArray &bytes)
{
    using namespace client_server_protocol;
    // Responses that take this error together with a payload have both slots filled at once, so
    // neither is skipped when the message is encoded.
    const ResponseError error(text);
    const Attachment attachment = sampleAttachment(701, text, bytes);

    QList<QSharedPointer<NetworkMessage>> messages;
    // Takes ownership of a pointer that comes straight from new. It holds the list by reference,
    // so it must not outlive this function.
    const auto add
        = [&messages](NetworkMessage *message) { messages << QSharedPointer<NetworkMessage>(message); };
    // Transfer
    add(new CreateAttachmentRequest(101, 6, 12, text, 8192));
    add(new CreateAttachmentResponse(102, error, attachment));
    add(new AttachmentCreatedEvent(attachment));
    add(new AttachmentDeletedEvent(702));
    add(new AppendAttachmentChunkRequest(103, 703, 4096, bytes));
    // This response takes an upload outcome where the other failing responses take a
    // ResponseError, so the sample's text does not reach it.
    add(new AppendAttachmentChunkResponse(104, 704, AppendAttachmentChunkError::WrongChunkOffsetError));
    add(new AttachmentUploadProgressEvent(705, 2048));
    add(new AttachmentChecksumCalculationProgressBroadcast(706, 1024));
    add(new AttachmentFileInfoRequest(105, 707));
    add(new AttachmentFileInfoResponse(106, 708, true, 512));
    add(new AttachmentChunkRequest(107, 709, 8192, 65536));
    add(new AttachmentChunkResponse(108, error, 710, 8192, bytes));
    // Synchronisation
    add(new AttachmentSummaryChecksumsRequest(109, 25));
    // QMap sorts by key, so room 3 comes before room 6 whatever the order here. left(4) returns
    // the whole array when it is shorter, so empty bytes are fine too.
    add(new AttachmentSummaryChecksumsResponse(
        110, QMap<qint64, QByteArray> {{6, bytes}, {3, bytes.left(4)}}));
    add(new AttachmentPagesRequest(111, 6, 30));
    // With 300 bytes, the first page keeps all 300 and the second gets 20, so one message holds a
    // long and a short checksum.
    add(new AttachmentPagesResponse(
        112, 6, EntityPageList {EntityPage(701, 710, bytes), EntityPage(711, 712, bytes.left(20))}));
    add(new AttachmentIdToLastModifiedRequest(113, 6, EntityIdRange(700, 800)));
    // Both ids, 701 and 750, lie inside the requested range of 700 to 800.
    add(new AttachmentIdToLastModifiedResponse(114, 6, EntityIdRange(700, 800),
        EntityIdToLastModifiedMap(QMap<qint64, qint64> {{701, 1700000000030}, {750, 1700000000040}})));
    // The ids 701 and 711 have to differ: a set keeps one attachment per id, so equal ids would
    // leave a single element.
    add(new AttachmentsResponse(
        115, AttachmentSet(QList<Attachment> {attachment, sampleAttachment(711, text, bytes)})));
    // State, name, checksum, thumbnails and moves
    add(new UpdateAttachmentStateRequest(
        116, 711, AttachmentState::ChecksumVerificationOnServerSideMismatch));
    // The include list names no header for this class, so the declaration arrives through one of
    // the others. Check this before removing an include that looks unused.
    add(new UpdateAttachmentStateResponse(117, error));
    add(new RenameAttachmentRequest(118, 712, text));
    add(new RenameAttachmentResponse(119, error));
    add(new SetAttachmentFileChecksumRequest(120, 713, bytes));
    add(new SetAttachmentFileChecksumResponse(121, error));
    add(new AttachmentChangedEvent(attachment));
    add(new AttachmentThumbnailRequest(122, 714));
    add(new AttachmentThumbnailResponse(123, error, 715, bytes));
    add(new SetAttachmentThumbnailRequest(124, 716, bytes));
    add(new SetAttachmentThumbnailResponse(125, error));
    add(new MoveAttachmentToAnotherTextMessageRequest(126, 717, 13));
    add(new MoveAttachmentToAnotherTextMessageResponse(127, error));
    // Copies of the list share the same message objects. A new message class has to be added above
    // by hand, because nothing here notices one that is absent.
    return messages;
}

} // namespace attachment_samples
