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

    // The least bytes any written form of a message takes beside its text: its fixed keys
    // alone take more.
    static constexpr qint64 MinimumFormBytes = 128;
    // What one element adds beside its own bytes inside the response's set forms: its kind
    // and length (counted generously).
    static constexpr qint64 ElementOverhead = 16;

    // Also ends the answer at its texts, for a caller that writes the messages in a form of its
    // own bounded by bytes: past the first message counted in, a message is not counted in when
    // its text's UTF-16 units and MinimumFormBytes would take those of the messages counted
    // past this bound (every unit is at least one byte of any UTF-8 form of the text, escaped
    // or not). This check comes before the message is measured, so a message it turns away
    // costs nothing; and a message it lets through is counted at the most its form can take
    // without its text being written out, as long as that fits (such a caller's pages end long
    // before the frame would be full). Negative: no such bound, every message measured by its
    // form as written (the default).
    void setTextUnitBound(qint64 units) { m_textUnitBound = units; }
    qint64 textUnitBound() const { return m_textUnitBound; }
    // Whether the bound on the texts leaves no room for any further message.
    bool isTextBoundReached() const
    {
        return m_textUnitBound >= 0 && m_count > 0 && m_usedTextUnits + MinimumFormBytes > m_textUnitBound;
    }

    qint64 usedBytes() const { return m_usedBytes; }
    // The texts' units of the messages counted in, with MinimumFormBytes for each.
    qint64 usedTextUnits() const { return m_usedTextUnits; }
    // How many messages have been counted in.
    qsizetype count() const { return m_count; }

private:
    qint64 m_usedBytes = 0;
    qint64 m_textUnitBound = -1;
    qint64 m_usedTextUnits = 0;
    qsizetype m_count = 0;
};

} // namespace network_message_processor_impl
