#pragma once

#include "AttachmentSet.h"
#include "TextMessage.h"
#include "TextMessageSet.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"

#include <QList>
#include <QtGlobal>

#include <utility>

namespace network_message_processor_impl {

// The messages of a latest-messages or bundle answer as they are put together: offered in the
// order the answer takes them, each with its attachments, they are taken while the answer holds
// fewer than TextMessageResponseBudget::MaxTextMessages and the response budget lets them in;
// the first turned away ends the page. Built the same way on the main thread or on a pool
// thread, from the same messages it is the same page to the byte.
class TextMessagesWithAttachmentsPage
{
public:
    // A message read for the page, with its attachments.
    struct Candidate
    {
        TextMessage textMessage;
        AttachmentSet attachments;
    };

    // What a reader of the store collects for a page: every message the page can take, in the
    // order offered, and at most one more. Reading may end once isFull.
    class Reading
    {
    public:
        void append(Candidate candidate);
        bool isFull() const;
        const QList<Candidate> &candidates() const { return m_candidates; }
        QList<Candidate> takeCandidates() { return std::exchange(m_candidates, {}); }

    private:
        QList<Candidate> m_candidates;
        qint64 m_leastBytes = 0;
    };

    // Takes the message in when the page has room for it; false when the page ends here.
    bool offer(const Candidate &candidate);
    // Offers the candidates in order until the first turned away.
    void offerAll(const QList<Candidate> &candidates);

    const TextMessageSet &textMessages() const { return m_textMessages; }
    const AttachmentSet &attachments() const { return m_attachments; }

private:
    TextMessageResponseBudget m_budget;
    TextMessageSet m_textMessages;
    AttachmentSet m_attachments;
};

} // namespace network_message_processor_impl
