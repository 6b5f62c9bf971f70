#pragma once

#include "AttachmentSet.h"
#include "TextMessage.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QtGlobal>

namespace http_request_processor_impl {

// The indented JSON document of one listing page of text messages, {"httpStatusCode": 200,
// "messages": [...], "roomId": ...} (with "parentMessageId" for a comment listing), written
// byte for byte as QJsonDocument writes it.
//
// The page is bounded by the bytes as they are written, escapes included: messages are taken
// from the boundary side (the oldest first when the listing goes forward, the newest first
// when it goes backward) while the whole document stays within MaxDocumentBytes; the first
// message is always taken, so that a client following the cursor gets past any message. The
// messages that are taken are written in ascending id order, as the protocol's page holds
// them. Pure work on its own copies: safe on any thread.
class TextMessageListingBody
{
public:
    // The most bytes of a page document that holds more than one message.
    static constexpr qint64 MaxDocumentBytes = 1048576;

    enum class Direction {
        // The page begins at the boundary and goes to newer messages.
        Forward,
        // The page ends at the boundary and goes to older messages.
        Backward,
    };
    enum class Kind {
        // {"httpStatusCode", "messages", "roomId"}
        RoomListing,
        // {"httpStatusCode", "messages", "parentMessageId", "roomId"}
        CommentListing,
    };

    // The messages in ascending id order, all of them of the level being listed.
    TextMessageListingBody(Kind kind, qint64 roomId, qint64 parentMessageId,
        const QList<TextMessage> &textMessages, const AttachmentSet &attachments,
        const QMap<qint64, qint32> &commentCountByMessageId);

    struct Page
    {
        QByteArray document;
        // How many of the messages the document holds.
        qsizetype messageCount = 0;
    };

    // Builds the page; maxDocumentBytes bounds it as described above.
    Page build(Direction direction, qint64 maxDocumentBytes = MaxDocumentBytes) const;

private:
    Kind m_kind;
    qint64 m_roomId = 0;
    qint64 m_parentMessageId = 0;
    QList<TextMessage> m_textMessages;
    AttachmentSet m_attachments;
    QMap<qint64, qint32> m_commentCountByMessageId;
};

} // namespace http_request_processor_impl
