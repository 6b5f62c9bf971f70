#pragma once

#include "RequestHandler.h"
#include "TextMessageSet.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"

namespace network_message_processor_impl {

// Answers a window of one level of a room (its top level or one discussion) after (direction 1) or before
// (any other direction) a boundary id, with attachments and comment counts: at most 1000 messages, and of
// those the nearest to the boundary that fit one frame.
//
// A caller that writes the page in a form of its own, bounded by bytes, may bound the texts as well
// (setTextUnitBound): the window is then read from the store in pieces, nearest to the boundary first,
// and reading ends at the first message that the bound turns away, so a page of a few large messages
// reads no more than those.
class TextMessagesInRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TextMessagesInRoomRequest;

    explicit TextMessagesInRoomRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

    // See TextMessageResponseBudget::setTextUnitBound; negative (the default): no such bound,
    // and the window is read whole.
    void setTextUnitBound(qint64 units) { m_textUnitBound = units; }
    // How many messages have been read from the store so far, those turned away included.
    qsizetype readCount() const { return m_readCount; }

private:
    // The next piece of the window past the boundary, in ascending id order.
    TextMessageSet readPiece(qint64 boundaryTextMessageId, int limit) const;

    RequestType m_request;
    qint64 m_textUnitBound = -1;
    qsizetype m_readCount = 0;
};

} // namespace network_message_processor_impl
