#pragma once

#include "RequestHandler.h"
#include "TextMessageAdmission.h"
#include "handlers/history_sync/TextMessagesInRoomPage.h"
#include "tasks/PageBuildSlots.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"

#include <QList>

#include <functional>

namespace network_message_processor_impl {

// Answers a window of one level of a room (its top level or one discussion) after (direction 1) or before
// (any other direction) a boundary id, with attachments and comment counts: at most 1000 messages, and of
// those the nearest to the boundary that fit one frame.
//
// The window is stepped through in one read of the store, nearest to the boundary first, and reading
// ends at the first message that the answer turns away. A caller that writes the page in a form of its
// own, bounded by bytes, may bound the texts as well (setTextUnitBound): reading then also ends once that
// bound is reached, so a page of a few large messages reads no more than those and the next one.
//
// A frame connection takes its answer encoded: the page counts in the connection's output ledger
// as a reserved page from the request on until it has been sent; the messages of the window are
// read here in slices, one slice per main-thread turn (no more than the page can take, and one):
// a first slice without a page build slot, which stops before a message that would take it past
// a small page's messages or bytes (PageBuildSlots::SmallPageRows, SmallPageBytes), and, when the
// window goes on past it, further slices once a slot is free (PageBuildSlots::SliceRows messages
// and about PageBuildSlots::SliceBytes at most); the page is measured, built and encoded on the
// thread pool. Each slice goes on from the id of the last message read (the window's order is
// that of the ids), so no message is read twice or passed over; a message written between two
// slices is in the page when its id is still ahead of the read, as it would be in a page read
// after it.
class TextMessagesInRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TextMessagesInRoomRequest;

    explicit TextMessagesInRoomRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

    // See TextMessageResponseBudget::setTextUnitBound; negative (the default): no such bound.
    void setTextUnitBound(qint64 units) { m_textUnitBound = units; }
    // How many messages have been read from the store so far, those turned away included.
    qsizetype readCount() const { return m_readCount; }
    // In how many slices they were read.
    int readSliceCount() const { return m_readSliceCount; }

private:
    // The window's messages past the boundary (an id), nearest to it first, at most limit of
    // them, to the visitor while it returns true; with admit, each is first shown to it unread
    // (see TextMessageEngine::visitAdmittedDiscussionTextMessages).
    void visitWindow(qint64 boundaryTextMessageId, int limit,
        const std::function<bool(const TextMessagesInRoomPage::Candidate &)> &visitor,
        const TextMessageAdmission &admit = {});
    // Reads the next slice of a frame connection's window into m_candidates.
    PageReadProgress readSlice(PageSlice slice);

    RequestType m_request;
    qint64 m_textUnitBound = -1;
    qsizetype m_readCount = 0;
    int m_readSliceCount = 0;
    // A frame connection's read so far: the messages read, their least bytes, and the id the
    // next slice goes on from.
    QList<TextMessagesInRoomPage::Candidate> m_candidates;
    qint64 m_candidatesLeastBytes = 0;
    qint64 m_readBoundaryTextMessageId = 0;
};

} // namespace network_message_processor_impl
