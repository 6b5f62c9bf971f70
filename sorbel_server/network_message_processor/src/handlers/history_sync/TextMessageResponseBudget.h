#pragma once

#include "AttachmentSet.h"
#include "TextMessage.h"

#include <QString>
#include <QtGlobal>

namespace network_message_processor_impl {

// Keeps the answers of the history requests inside one frame: client-chosen limits are
// brought to at most MaxTextMessages, and messages are taken with their attachments only
// while their bytes stay within the response budget (0.9 of the frame payload limit).
class TextMessageResponseBudget
{
public:
    // The most messages one answer holds.
    static constexpr int MaxTextMessages = 1000;
    // The most ids one request may name.
    static constexpr qsizetype MaxIds = 10000;

    // A limit above MaxTextMessages or below 0 becomes MaxTextMessages; 0 stays 0.
    static int clampedLimit(qint32 limit);
    // "Too many ids: <count>; at most 10000".
    static QString tooManyIdsText(qsizetype count);

    // Counts the message and its attachments in when they still fit the budget; false, and
    // nothing counted, when they would pass it.
    bool tryAdd(const TextMessage &textMessage, const AttachmentSet &attachments);

    qint64 usedBytes() const { return m_usedBytes; }

private:
    qint64 m_usedBytes = 0;
};

} // namespace network_message_processor_impl
