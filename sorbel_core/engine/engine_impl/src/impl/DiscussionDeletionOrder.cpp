/*
 * Walks a discussion in post-order without recursion: a message gets a frame when first met, and
 * its id joins the order only when its last comment is done.
 */
#include "DiscussionDeletionOrder.h"

#include "FlatSet.h"

namespace engine_impl {

void appendDiscussionDeletionOrder(
    const DiscussionChart &chart, qint64 rootId, QSet<qint64> *visited, QList<qint64> *order)
{
    if (visited->contains(rootId))
        return;
    visited->insert(rootId);
    struct Frame
    {
        qint64 textMessageId;
        FlatSet<qint64> commentIds;
        // Index of the comment to look at next; the frame resumes here after a comment's own chain
        // is finished. With 1 answered by 2 and 3, and 3 by 4, the order becomes 2, 4, 3, 1.
        qsizetype next;
    };
    QList<Frame> stack;
    const auto push = [&chart, &stack](qint64 textMessageId) {
        stack.append(Frame {textMessageId,
            chart.hasDiscussion(textMessageId)
                ? chart.discussionTextMessageIdsByTopLevelTextMessageId(textMessageId)
                : FlatSet<qint64>(),
            0});
    };
    push(rootId);
    while (!stack.isEmpty()) {
        Frame &frame = stack.last();
        if (frame.next < frame.commentIds.size()) {
            // The index moves on before push, which may reallocate the stack and leave the frame
            // reference dangling.
            const qint64 commentId = frame.commentIds.at(frame.next++);
            if (!visited->contains(commentId)) {
                // Marked when pushed, not when finished, so a chain that leads back to an
                // unfinished message stops there.
                visited->insert(commentId);
                push(commentId);
            }
            continue;
        }
        order->append(frame.textMessageId);
        stack.removeLast();
    }
}

} // namespace engine_impl
